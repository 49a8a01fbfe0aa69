/*
 * Prints, for each EPS file that the main file name stands for, the offset and length of its
 * PostScript, TIFF and WMF sections. ShowInfo hands ShowStructure to ForEachMainFile as the
 * callback, and ShowStructure opens one file, reads its header and calls ShowSection once per
 * section. When the open or the header read returns true, no report is printed for that file.
 */
#include "container/structure_report.h"

#include "command/batch.h"
#include "dos/runtime.h"
#include "eps/eps_header.h"

#include <cstdint>

namespace {

struct SectionLabels {
  std::string_view Offset; // ends where the offset number begins
  std::string_view Size;   // right-aligned so that both numbers share a column
  std::string_view Name;
};

constexpr SectionLabels PSLabels = {"  PostScript section starting at offset ",
                                    "                                   size ", "PostScript"};
constexpr SectionLabels TIFFLabels = {"  TIFF section starting at offset ",
                                      "                             size ", "TIFF"};
constexpr SectionLabels WMFLabels = {"  WMF section starting at offset ",
                                     "                            size ", "WMF"};

void ShowSection(const SectionLabels& L, std::int32_t Offset, std::int32_t Length,
                 std::int64_t Size) {
  // The length alone decides whether a section exists: with length 0 the offset is not shown,
  // whatever it holds.
  if (Length == 0) {
    WriteLn(StdOutput, "  no ", L.Name, " section");
  } else {
    WriteLn(StdOutput, L.Offset, Offset);
    WriteLn(StdOutput, L.Size, Length);
    // The numbers are printed first, so a corrupted section still shows the values that were
    // judged.
    if (SectionCorrupted(Offset, Length, Size))
      WriteLn(StdOutput, "  ", L.Name, " section corrupted");
  }
  WriteLn(StdOutput);
}

} // namespace

void ShowStructure(std::string_view FileName) {
  File Input;
  if (OpenOrReport(Input, FileName, Access::ReadOnly))
    return;
  EPSHeader H;
  // Of a file without binary part, the report tells what it is.
  if (ReadHeader(FileName, Input, H, NoBinaryPart::Finding))
    return;
  const std::int64_t Size = FileSize64(Input);
  WriteLn(StdOutput, "Structure of ", FileName, BatchPlace());
  WriteLn(StdOutput);
  ShowSection(PSLabels, H.PSOffset, H.PSLen, Size);
  ShowSection(TIFFLabels, H.TIFFOffset, H.TIFFLen, Size);
  ShowSection(WMFLabels, H.WMFOffset, H.WMFLen, Size);
  Close(Input);
}

void ShowInfo(const CommandState& State) {
  ForEachMainFile(State.MainFN, ShowStructure);
}
