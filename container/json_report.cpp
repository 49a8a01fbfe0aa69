#include "container/json_report.h"

#include "command/batch.h"
#include "container/dsc_comments.h"
#include "container/tiff_preview.h"
#include "dos/runtime.h"
#include "eps/eps_layout.h"
#include "support/json.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

// How much of a file is read at first: its binary header, or the whole of a small text.
constexpr std::int32_t Window = 65536;

struct Windows {
  std::unique_ptr<char[]> Head{new char[Window]};
};

Windows& Buffers() {
  static Windows W;
  return W;
}

std::int32_t ReadAt(File& F, std::int64_t At, char* Buf, std::int64_t Count) {
  Seek(F, static_cast<std::int32_t>(At));
  std::int32_t Got = 0;
  BlockRead(F, Buf, static_cast<std::int32_t>(Count), Got);
  return Got;
}

// The comments of a PostScript text of Length bytes at At. The file's first Got bytes are
// in the head window: a text among them is read there, with no read of the file.
DscModel ReadComments(File& F, std::int64_t At, std::int64_t Length, std::int32_t Got) {
  if (At + Length > Got)
    return ReadDsc(F, At, Length, ReportPolicy);
  File Held;
  AssignBytes(Held, std::string_view(Buffers().Head.get(), static_cast<std::size_t>(Got)));
  Reset(Held, Access::ReadOnly);
  (void)IOResult(); // bytes in memory always open
  DscModel M = ReadDsc(Held, At, Length, ReportPolicy);
  Close(Held);
  return M;
}

std::uint16_t Word(const unsigned char* B) {
  return static_cast<std::uint16_t>(B[0] | (B[1] << 8));
}

// The checksum of a header: its first 14 little-endian words XORed.
std::uint16_t HeaderChecksum(const unsigned char* B) {
  std::uint16_t X = 0;
  for (std::size_t I = 0; I < 28; I += 2)
    X = static_cast<std::uint16_t>(X ^ Word(B + I));
  return X;
}

void AppendSection(std::string& Out, std::int32_t Offset, std::int32_t Length, std::int64_t Size) {
  if (Length == 0) {
    Out += "null";
    return;
  }
  Out += "{\"offset\":";
  AppendJsonNumber(Out, std::int64_t{Offset});
  Out += ",\"size\":";
  AppendJsonNumber(Out, std::int64_t{Length});
  Out += SectionCorrupted(Offset, Length, Size) ? ",\"corrupted\":true}" : ",\"corrupted\":false}";
}

// A placeable metafile begins with the key 9AC6CDD7 and gives its box in logical units
// and how many of them make an inch; a plain one tells neither.
void AppendWMF(std::string& Out, File& F, EPSSection S) {
  if (S.Length == 0) {
    Out += "{\"error\":\"the section does not lie in the file\"}";
    return;
  }
  std::array<unsigned char, 22> B{};
  const std::int32_t Got =
      ReadAt(F, S.Offset, reinterpret_cast<char*>(B.data()), std::min<std::int64_t>(S.Length, 22));
  const bool Placeable = Got == 22 && Word(B.data()) == 0xCDD7 && Word(B.data() + 2) == 0x9AC6;
  if (!Placeable) {
    Out += "{\"placeable\":false,\"bounding_box\":null,\"units_per_inch\":null}";
    return;
  }
  Out += "{\"placeable\":true,\"bounding_box\":[";
  for (std::size_t I = 0; I < 4; ++I) {
    if (I > 0)
      Out += ',';
    AppendJsonNumber(Out, std::int64_t{static_cast<std::int16_t>(Word(B.data() + 6 + 2 * I))});
  }
  Out += "],\"units_per_inch\":";
  AppendJsonNumber(Out, std::int64_t{Word(B.data() + 14)});
  Out += '}';
}

// The keys of a file that could not be read after "name" and "path": null, and the error.
void AppendError(std::string& Out, std::string_view Why) {
  Out += ",\"size\":null,\"kind\":null,\"checksum\":null,\"checksum_ok\":null,"
         "\"sections\":null,\"dsc\":null,\"tiff\":null,\"wmf\":null,\"error\":";
  AppendJsonString(Out, Why);
  Out += '}';
}

// Wild cards that match nothing give one object: the pattern, and why.
void NoMatchJson(std::string_view Pattern, std::string_view Why) {
  NoMatchMessage(Pattern, Why);
  std::string Out = "{\"name\":";
  AppendJsonString(Out, Pattern);
  Out += ",\"path\":null";
  AppendError(Out, Why);
  Out += '\n';
  Write(StdOutput, Out);
}

void AppendDsc(std::string& Out, const DscModel& M) {
  if (M.PostScript)
    AppendDscJson(Out, M);
  else
    Out += "null";
}

} // namespace

std::string StructureJson(std::string_view FileName) {
  std::string Out;
  Out.reserve(1024); // an object with a TIFF preview and a few comments fits
  Out += "{\"name\":";
  AppendJsonString(Out, FileName);
  Out += ",\"path\":";
  if (std::string Host = HostName(FileName); !Host.empty())
    AppendJsonString(Out, Host);
  else
    Out += "null";
  File Input;
  if (std::string Why; OpenOrReport(Input, FileName, Access::ReadOnly, &Why)) {
    AppendError(Out, Why);
    return Out;
  }
  // The file's own size, past 2 GiB too, for what the report says of it; the readers of the
  // header's 32-bit sections take it clamped.
  const std::int64_t FullSize = FileSize64(Input);
  const std::int32_t Size = FileSize(Input);
  Windows& W = Buffers();
  // The file's first bytes: the binary header, or the header comments of a pure EPS.
  std::int32_t Got = 0;
  BlockRead(Input, W.Head.get(), std::clamp<std::int32_t>(Size, EPSHeaderSize, Window), Got);
  const auto* Bytes = reinterpret_cast<const unsigned char*>(W.Head.get());
  HeaderBytes HB{};
  std::copy_n(Bytes, std::min<std::int32_t>(Got, EPSHeaderSize), HB.begin());
  const EPSHeader H = DecodeHeader(HB);
  const bool Binary = Got >= EPSHeaderSize && H.Marker == EPSMarker;
  const bool Pure = !Binary && Got >= 2 && Bytes[0] == '%' && Bytes[1] == '!';
  // The same lines as the plain report.
  if (Pure)
    Warning(FileName, " is an EPS file without binary part");
  else if (!Binary)
    Warning(FileName, " is not an EPS file");
  Out += ",\"size\":";
  AppendJsonNumber(Out, FullSize);
  Out += Binary ? ",\"kind\":\"eps-binary\"" : Pure ? ",\"kind\":\"eps\"" : ",\"kind\":\"other\"";
  if (!Binary) {
    Out += ",\"checksum\":null,\"checksum_ok\":null,\"sections\":null,\"dsc\":";
    if (Pure) {
      // Got < Size only when the file is longer than the window.
      AppendDsc(Out, ReadComments(Input, 0, std::max<std::int64_t>(FullSize, Got), Got));
    } else {
      Out += "null";
    }
    Out += ",\"tiff\":null,\"wmf\":null,\"error\":null}";
    Close(Input);
    return Out;
  }
  Out += ",\"checksum\":";
  AppendJsonNumber(Out, std::int64_t{H.Checksum});
  Out += ",\"checksum_ok\":";
  Out += H.Checksum == 0xFFFF ? "null" : H.Checksum == HeaderChecksum(Bytes) ? "true" : "false";
  Out += ",\"sections\":{\"postscript\":";
  AppendSection(Out, H.PSOffset, H.PSLen, FullSize);
  Out += ",\"tiff\":";
  AppendSection(Out, H.TIFFOffset, H.TIFFLen, FullSize);
  Out += ",\"wmf\":";
  AppendSection(Out, H.WMFOffset, H.WMFLen, FullSize);
  Out += "},\"dsc\":";
  // The file's first bytes are read once, into the head window: its header is decoded there.
  const EPSSection PS = LayoutOf(H, Size).PostScript;
  if (PS.Length > 0)
    AppendDsc(Out, ReadComments(Input, PS.Offset, PS.Length, Got));
  else
    Out += "null";
  Out += ",\"tiff\":";
  if (H.TIFFLen != 0)
    AppendTIFFJson(Out,
                   ReadTIFFPreview(Input, H.TIFFOffset, H.TIFFLen, Size,
                                   std::string_view(W.Head.get(), static_cast<std::size_t>(Got))));
  else
    Out += "null";
  Out += ",\"wmf\":";
  if (H.WMFLen != 0)
    AppendWMF(Out, Input, HeldPart(H.WMFOffset, H.WMFLen, Size));
  else
    Out += "null";
  Out += ",\"error\":null}";
  Close(Input);
  return Out;
}

void ShowStructureJson(std::string_view FileName) {
  std::string Line = StructureJson(FileName);
  Line += '\n';
  Write(StdOutput, Line);
}

void ShowInfoJson(const CommandState& State) {
  ForEachMainFile(State.MainFN, ShowStructureJson, NoMatchJson);
}
