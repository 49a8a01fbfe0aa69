/*
 * Feeds a preview's rows to libtiff, whose file calls land in the section through the callbacks
 * here. StartTiff opens the image and sets its tags, TiffRow hands over one scanline per call, and
 * FinishTiff flushes and closes. The SectionOut must stay alive until the handle is gone, since
 * the callbacks and FinishTiff reach it by pointer.
 */
#include "render/tiff_preview.h"

#include "render/libtiff.h"

#include <cstdio>
#include <cstring>
#include <vector>

struct TiffPreview {
  SectionOut* S = nullptr;
  TIFF* T = nullptr;
  std::uint32_t Next = 0;
  std::vector<unsigned char> Row; // libtiff may change the row it is given
};

namespace {

tsize_t ReadProc(thandle_t H, tdata_t Data, tsize_t Count) {
  auto* S = static_cast<SectionOut*>(H);
  return static_cast<tsize_t>(SectionRead(*S, Data, static_cast<std::size_t>(Count)));
}

tsize_t WriteProc(thandle_t H, tdata_t Data, tsize_t Count) {
  auto* S = static_cast<SectionOut*>(H);
  if (!SectionWrite(*S, Data, static_cast<std::size_t>(Count)))
    return -1;
  return Count;
}

toff_t SeekProc(thandle_t H, toff_t Off, int Whence) {
  auto* S = static_cast<SectionOut*>(H);
  auto O = static_cast<std::int64_t>(Off);
  // Positions count from the section's start, so libtiff's offset 0 is byte Base of the output.
  if (Whence == SEEK_CUR)
    O += S->Pos;
  else if (Whence == SEEK_END)
    O += S->End;
  SectionSeek(*S, O);
  return static_cast<toff_t>(S->Pos);
}

// Closing does nothing here: RenderInto still seeks in the output once the image is finished.
int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t H) {
  return static_cast<toff_t>(static_cast<SectionOut*>(H)->End);
}

// Returning 0 refuses the mapping, so libtiff reads through ReadProc.
int MapProc(thandle_t, tdata_t*, toff_t*) {
  return 0;
}

void UnmapProc(thandle_t, tdata_t, toff_t) {}

} // namespace

void TiffDeleter::operator()(TiffPreview* P) const {
  if (P->T != nullptr)
    Tiff().Cleanup(P->T);
  delete P;
}

TiffHandle StartTiff(SectionOut& S, PreviewKind Kind, std::int64_t Width, std::int64_t Height,
                     int Dpi) {
  const Libtiff& L = Tiff();
  TiffHandle P(new TiffPreview);
  P->S = &S;
  P->T = L.ClientOpen("preview", "wl", &S, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                      MapProc, UnmapProc);
  if (P->T == nullptr)
    return nullptr;
  TIFF* T = P->T;
  bool Rgb = Kind != PreviewKind::Tiff4;
  std::size_t RowBytes = static_cast<std::size_t>(Rgb ? Width * 3 : (Width + 7) / 8);
  P->Row.resize(RowBytes);
  // As many whole rows as fit in 8192 bytes: 600 RGB pixels take 1800 bytes, so a strip has 4
  // rows; a row longer than 8192 gives 0, raised to 1.
  auto Rows = static_cast<std::uint32_t>(std::min<std::int64_t>(
      Height, static_cast<std::int64_t>(std::max<std::size_t>(1, 8192 / RowBytes))));
  L.SetField(T, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(Width));
  L.SetField(T, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(Height));
  L.SetField(T, TIFFTAG_BITSPERSAMPLE, Rgb ? 8 : 1);
  L.SetField(T, TIFFTAG_SAMPLESPERPIXEL, Rgb ? 3 : 1);
  L.SetField(T, TIFFTAG_PHOTOMETRIC, Rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
  L.SetField(T, TIFFTAG_COMPRESSION,
             Kind == PreviewKind::Tiff6Packbits ? COMPRESSION_PACKBITS : COMPRESSION_NONE);
  L.SetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  L.SetField(T, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  L.SetField(T, TIFFTAG_ROWSPERSTRIP, Rows);
  L.SetField(T, TIFFTAG_XRESOLUTION, static_cast<float>(Dpi));
  L.SetField(T, TIFFTAG_YRESOLUTION, static_cast<float>(Dpi));
  L.SetField(T, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  return P;
}

bool TiffRow(TiffPreview& P, const unsigned char* Row) {
  std::memcpy(P.Row.data(), Row, P.Row.size());
  return Tiff().WriteScanline(P.T, P.Row.data(), P.Next++, 0) == 1;
}

bool FinishTiff(TiffHandle P) {
  const Libtiff& L = Tiff();
  // Close returns no result, so failure is learnt from Flush before it.
  bool Ok = L.Flush(P->T) == 1;
  L.Close(P->T);
  // Close has freed the libtiff handle; a null T keeps the deleter from freeing it again.
  P->T = nullptr;
  return Ok && !P->S->TooLarge;
}
