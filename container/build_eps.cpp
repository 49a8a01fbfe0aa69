#include "container/build_eps.h"

#include "command/batch.h"
#include "command/command_line.h"
#include "container/append.h"
#include "container/output_names.h"
#include "dos/runtime.h"
#include "eps/eps_header.h"

#include <cstdint>
#include <string>

namespace {

// The header's offsets and lengths are signed 32-bit numbers: every section must end by the
// largest of them.
constexpr std::int64_t LastEnd = INT32_MAX;

// What a build checks of its inputs before it creates the destination: that each section
// would end where the header can say, and that the PostScript source is not itself an
// EPS file with binary part, whose header and previews would otherwise be taken for its
// PostScript. An input that cannot be opened is left to the append, which reports it.
// True when an input is refused, after its message.
bool SourcesRefused(std::string_view SourceName, const Path* TIFFName, const Path* WMFName) {
  std::int64_t End = EPSHeaderSize;
  const std::string_view Names[] = {SourceName, TIFFName != nullptr ? TIFFName->View() : "",
                                    WMFName != nullptr ? WMFName->View() : ""};
  for (std::size_t I = 0; I < 3; ++I) {
    if (I > 0 && Names[I].empty())
      continue;
    File In;
    Assign(In, Names[I]);
    Reset(In, Access::ReadOnly);
    if (IOResult() != 0)
      continue;
    std::int32_t Size = FileSize(In);
    End += Size;
    bool Binary = false;
    if (I == 0 && Size >= 4) {
      HeaderBytes B{};
      std::int32_t Got = 0;
      BlockRead(In, B.data(), 4, Got);
      Binary = Got == 4 && DecodeHeader(B).Marker == EPSMarker;
    }
    Close(In);
    if (Binary) {
      Message(Names[I], " is an EPS file with binary part: extract its PostScript with /e first");
      return true;
    }
    // A file of 2 GiB or more has the size 2147483647 here, so it never fits.
    if (End > LastEnd) {
      Message(Names[I], " is too large: an EPS file with binary part ends by byte ", LastEnd);
      return true;
    }
  }
  return false;
}

} // namespace

void BuildOneEPS(std::string_view SourceName) {
  // A destination typed as a drive or a directory receives the source's own name there;
  // anything else is the destination itself (BuildEPS has made sure there is one).
  Path Base = SourceName;
  NoDir(Base);
  Path Dest = DestinationName(MainFN, Path(), Base, "EPS");
  bool WithTIFF = Asserted[cmdExtractTIFF];
  bool WithWMF = Asserted[cmdExtractWMF];
  Path TIFFName, WMFName;
  if (WithTIFF)
    TIFFName = PreviewName(CmdPars[cmdExtractTIFF], SourceName, "TIF");
  if (WithWMF)
    WMFName = PreviewName(CmdPars[cmdExtractWMF], SourceName, "WMF");

  // Refused before the destination is created, so no input is ever emptied.
  if (IsInput(Dest, SourceName) || (WithTIFF && IsInput(Dest, TIFFName)) ||
      (WithWMF && IsInput(Dest, WMFName))) {
    Message("output file ", Dest, " is also input file");
    return;
  }
  if (SourcesRefused(SourceName, WithTIFF ? &TIFFName : nullptr, WithWMF ? &WMFName : nullptr))
    return;
  File Out;
  if (CreateOrReport(Out, Dest))
    return;
  WriteLn(StdOutput, "Building ", Dest);

  // The provisional header names no section, so a build that ends early leaves a file
  // that readers see as holding none.
  EPSHeader H = ProvisionalHeader();
  WriteHeader(Out, H);
  ConcatFile(Out, SourceName, H.PSOffset, H.PSLen, "PostScript");
  if (WithTIFF)
    ConcatFile(Out, TIFFName, H.TIFFOffset, H.TIFFLen, "TIFF");
  if (WithWMF)
    ConcatFile(Out, WMFName, H.WMFOffset, H.WMFLen, "WMF");
  Seek(Out, 0);
  WriteHeader(Out, H);
  Close(Out);
}

void BuildEPS() {
  if (!Asserted[cmdExtractPS] || CmdPars[cmdExtractPS].Empty()) {
    Message("you must specify an ASCII EPS file to build an EPS with binary part");
    return;
  }
  if (!Asserted[cmdExtractTIFF] && !Asserted[cmdExtractWMF]) {
    Message("you must specify a TIFF or a WMF file to build an EPS with binary part");
    return;
  }
  if (MainFN.Empty()) {
    Message("you must specify a destination path name");
    return;
  }
  Path Source = FExpand(CmdPars[cmdExtractPS]);
  PutExt(Source, "EPS");
  ForEachMatch(Source, BuildOneEPS);
}
