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

// What a build checks of its inputs before it creates the destination (OpenSection), and
// that the PostScript source is not itself an EPS file with binary part, whose header and
// previews would otherwise be taken for its PostScript. The source must be there; a
// preview that cannot be opened is left to the append, which reports it and leaves it out.
// True when an input is refused, after its message.
bool SourcesRefused(std::string_view SourceName, const Path* TIFFName, const Path* WMFName) {
  std::int64_t End = EPSHeaderSize;
  const std::string_view Names[] = {SourceName, TIFFName != nullptr ? TIFFName->View() : "",
                                    WMFName != nullptr ? WMFName->View() : ""};
  for (std::size_t I = 0; I < 3; ++I) {
    if (I > 0 && Names[I].empty())
      continue;
    File In;
    SectionInput Got = OpenSection(In, Names[I], I == 0, End);
    if (Got == SectionInput::Refused)
      return true;
    if (Got == SectionInput::Missing)
      continue;
    bool Binary = false;
    if (I == 0 && FileSize(In) >= 4) {
      HeaderBytes B{};
      std::int32_t Read = 0;
      BlockRead(In, B.data(), 4, Read);
      Binary = Read == 4 && DecodeHeader(B).Marker == EPSMarker;
    }
    Close(In);
    if (Binary) {
      Message(Names[I], " is an EPS file with binary part: extract its PostScript with /e first");
      return true;
    }
  }
  return false;
}

} // namespace

void BuildOneEPS(std::string_view SourceName) {
  // A destination typed as a drive or a directory receives the source's own name there;
  // anything else is the destination itself (BuildEPS has made sure there is one).
  // A name too long to hold is refused rather than cut into the name of another file.
  Path Dest;
  if (DestinationName(MainFN, "", NameOf(SourceName), "EPS", Dest))
    return;
  bool WithTIFF = Asserted[cmdExtractTIFF];
  bool WithWMF = Asserted[cmdExtractWMF];
  Path TIFFName, WMFName;
  if (WithTIFF && PreviewName(CmdPars[cmdExtractTIFF], SourceName, "TIF", TIFFName))
    return;
  if (WithWMF && PreviewName(CmdPars[cmdExtractWMF], SourceName, "WMF", WMFName))
    return;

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
  Path Source;
  if (FullName(CmdPars[cmdExtractPS], "EPS", CmdPars[cmdExtractPS], Source))
    return;
  ForEachMatch(Source, BuildOneEPS);
}
