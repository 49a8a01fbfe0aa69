/*
 * Lets libtiff read a TIFF that is embedded in a larger file and turns its main tags into JSON.
 * ReadTIFFPreview describes the byte range in a Section and opens it with callbacks that libtiff
 * calls for each read, seek and size query. The tag helpers then fetch values from the open
 * handle, and AppendTIFFJson writes the result. The Section carries the position between
 * callbacks, so it must outlive the handle.
 */
#include "container/tiff_preview.h"

#include "render/libtiff.h"
#include "support/json.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

// The section as libtiff sees a file: offsets from the section's first byte.
struct Section {
  File* F;
  // Pos counts from Start, not from the start of the file, and may lie past Length after a seek.
  std::int64_t Start, Length, Pos;
  const char* Bytes; // the section's bytes when they have been read already, else null
};

tmsize_t ReadSection(thandle_t H, void* Buf, tmsize_t Count) {
  auto* S = static_cast<Section*>(H);
  // At or past the end this returns 0, which also keeps the subtraction below positive.
  if (Count <= 0 || S->Pos >= S->Length)
    return 0;
  const std::int64_t Want = std::min<std::int64_t>(Count, S->Length - S->Pos);
  if (S->Bytes != nullptr) {
    std::copy_n(S->Bytes + S->Pos, Want, static_cast<char*>(Buf));
    S->Pos += Want;
    return Want;
  }
  // Each read seeks first, so nothing depends on where the file was left. The cast keeps the
  // value, as Start + Pos is below the file size, itself a 32-bit number.
  Seek(*S->F, static_cast<std::int32_t>(S->Start + S->Pos));
  std::int32_t Got = 0;
  BlockRead(*S->F, Buf, static_cast<std::int32_t>(Want), Got);
  S->Pos += Got;
  return Got;
}

tmsize_t WriteSection(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SeekSection(thandle_t H, toff_t Off, int Whence) {
  auto* S = static_cast<Section*>(H);
  std::int64_t Base = Whence == SEEK_CUR ? S->Pos : Whence == SEEK_END ? S->Length : 0;
  // libtiff passes negative moves as large unsigned values.
  std::int64_t To = Base + static_cast<std::int64_t>(Off);
  if (To < 0)
    return static_cast<toff_t>(-1);
  S->Pos = To;
  return static_cast<toff_t>(To);
}

// The file belongs to the caller of ReadTIFFPreview, so closing the TIFF handle leaves it open.
int CloseSection(thandle_t) {
  return 0;
}

toff_t SectionSize(thandle_t H) {
  return static_cast<toff_t>(static_cast<Section*>(H)->Length);
}

int MapNothing(thandle_t, void**, toff_t*) {
  return 0;
}

void UnmapNothing(thandle_t, void*, toff_t) {}

std::string CompressionName(std::uint16_t C) {
  switch (C) {
  case COMPRESSION_NONE:
    return "none";
  case COMPRESSION_CCITTRLE:
    return "ccittrle";
  case COMPRESSION_CCITTFAX3:
    return "ccittfax3";
  case COMPRESSION_CCITTFAX4:
    return "ccittfax4";
  case COMPRESSION_LZW:
    return "lzw";
  case COMPRESSION_OJPEG:
    return "ojpeg";
  case COMPRESSION_JPEG:
    return "jpeg";
  // Two code numbers stand for the same method, so both get one name.
  case COMPRESSION_ADOBE_DEFLATE:
  case COMPRESSION_DEFLATE:
    return "deflate";
  case COMPRESSION_PACKBITS:
    return "packbits";
  default:
    // A code without a name here is given as its decimal digits.
    return std::to_string(C);
  }
}

// GetField stores through an untyped pointer, so the variable's width must match the tag's type:
// 32 bits here, 16 bits in Unsigned16.
std::optional<std::int64_t> Unsigned32(TIFF* T, ttag_t Tag) {
  std::uint32_t V = 0;
  if (Tiff().GetField(T, Tag, &V) != 1)
    return std::nullopt;
  return V;
}

// A tag that TIFF gives a default (bits and samples 1, no compression, inches) reads as
// that default when the file leaves it out, as readers of the image take it.
std::optional<std::int64_t> Unsigned16(TIFF* T, ttag_t Tag) {
  std::uint16_t V = 0;
  if (Tiff().GetFieldDefaulted(T, Tag, &V) != 1)
    return std::nullopt;
  return V;
}

// A resolution that the file leaves out stays empty, since plain GetField supplies no default.
std::optional<double> Resolution(TIFF* T, ttag_t Tag) {
  float V = 0;
  if (Tiff().GetField(T, Tag, &V) != 1)
    return std::nullopt;
  // The float's shortest text, so that 72.1 is not written 72.09999847412109.
  char Buf[32];
  double D = 0;
  std::from_chars(Buf, std::to_chars(Buf, Buf + sizeof Buf, V).ptr, D);
  return D;
}

void AppendOptional(std::string& Out, const std::optional<std::int64_t>& V) {
  if (V)
    AppendJsonNumber(Out, *V);
  else
    Out += "null";
}

void AppendOptional(std::string& Out, const std::optional<double>& V) {
  if (V)
    AppendJsonNumber(Out, *V);
  else
    Out += "null";
}

void AppendOptional(std::string& Out, const std::optional<std::string>& V) {
  if (V)
    AppendJsonString(Out, *V);
  else
    Out += "null";
}

} // namespace

TIFFPreview ReadTIFFPreview(File& F, std::int32_t Offset, std::int32_t Length, std::int32_t Size,
                            std::string_view Start) {
  TIFFPreview P;
  if (Offset < 0 || Offset >= Size || Length <= 0) {
    P.Error = "the section does not lie in the file";
    return P;
  }
  // Cut to what the file holds: offset 900 and length 200 in a file of 1000 bytes leave 100.
  Section S{&F, Offset, std::min<std::int64_t>(Length, std::int64_t{Size} - Offset), 0, nullptr};
  // Only a section that lies wholly within Start is read from memory; one that runs past it is
  // read from the file throughout.
  if (S.Start + S.Length <= static_cast<std::int64_t>(Start.size()))
    S.Bytes = Start.data() + S.Start;
  const Libtiff& L = Tiff();
  (void)TakeLibtiffError(); // an older error is not this section's
  // "O": strip and tile offsets are loaded when asked for, and they never are; with the
  // allocation cap, no tag of a hostile preview makes libtiff take more than 1 MiB at once.
#if TIFFLIB_VERSION >= 20221213
  static TIFFOpenOptions* const Options = [&L] {
    TIFFOpenOptions* O = L.OpenOptionsAlloc();
    L.OpenOptionsSetMaxSingleMemAlloc(O, 1 << 20);
    return O;
  }();
  // "m" turns off memory mapping, so libtiff gets its data through ReadSection.
  TIFF* T = L.ClientOpenExt("TIFF section", "rmO", &S, ReadSection, WriteSection, SeekSection,
                            CloseSection, SectionSize, MapNothing, UnmapNothing, Options);
#else
  TIFF* T = L.ClientOpen("TIFF section", "rmO", &S, ReadSection, WriteSection, SeekSection,
                         CloseSection, SectionSize, MapNothing, UnmapNothing);
#endif
  if (T == nullptr) {
    const std::string Error = TakeLibtiffError();
    P.Error = Error.empty() ? "not a TIFF file" : Error;
    return P;
  }
  P.Width = Unsigned32(T, TIFFTAG_IMAGEWIDTH);
  P.Height = Unsigned32(T, TIFFTAG_IMAGELENGTH);
  P.BitsPerSample = Unsigned16(T, TIFFTAG_BITSPERSAMPLE);
  P.SamplesPerPixel = Unsigned16(T, TIFFTAG_SAMPLESPERPIXEL);
  if (std::optional<std::int64_t> C = Unsigned16(T, TIFFTAG_COMPRESSION))
    P.Compression = CompressionName(static_cast<std::uint16_t>(*C));
  P.XResolution = Resolution(T, TIFFTAG_XRESOLUTION);
  P.YResolution = Resolution(T, TIFFTAG_YRESOLUTION);
  // Any unit other than inch and centimeter, unknown values included, is given as "none".
  if (std::optional<std::int64_t> U = Unsigned16(T, TIFFTAG_RESOLUTIONUNIT))
    P.ResolutionUnit = *U == RESUNIT_INCH         ? "inch"
                       : *U == RESUNIT_CENTIMETER ? "centimeter"
                                                  : "none";
  // Must come before the return, as the handle still points at the local S.
  L.Close(T);
  return P;
}

// The object holds either the error alone or all eight keys, where a value that could not be read
// is null.
void AppendTIFFJson(std::string& Out, const TIFFPreview& P) {
  if (P.Error) {
    Out += "{\"error\":";
    AppendJsonString(Out, *P.Error);
    Out += '}';
    return;
  }
  Out += "{\"width\":";
  AppendOptional(Out, P.Width);
  Out += ",\"height\":";
  AppendOptional(Out, P.Height);
  Out += ",\"bits_per_sample\":";
  AppendOptional(Out, P.BitsPerSample);
  Out += ",\"samples_per_pixel\":";
  AppendOptional(Out, P.SamplesPerPixel);
  Out += ",\"compression\":";
  AppendOptional(Out, P.Compression);
  Out += ",\"x_resolution\":";
  AppendOptional(Out, P.XResolution);
  Out += ",\"y_resolution\":";
  AppendOptional(Out, P.YResolution);
  Out += ",\"resolution_unit\":";
  AppendOptional(Out, P.ResolutionUnit);
  Out += '}';
}
