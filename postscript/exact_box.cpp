#include "postscript/exact_box.h"

#include "command/batch.h"
#include "command/command_line.h"
#include "command/in_place.h"
#include "dos/runtime.h"
#include "eps/eps_layout.h"
#include "render/bbox.h"
#include "render/box_edits.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The section and its previews, in the order PostScript, TIFF, WMF, under a new header.
void WriteBinary(InPlace& R, const EPSLayout& L, const std::vector<Edit>& E) {
  EPSHeader H;
  BeginBinaryEPS(R.Out, H);
  const EPSSection& PS = L.PostScript;
  BeginSection(R.Out, H.PSOffset);
  WriteEdited(R.In, R.Out, PS.Offset, static_cast<std::int64_t>(PS.Offset) + PS.Length, E);
  EndSection(R.Out, H.PSOffset, H.PSLen);
  if (L.Header.TIFFLen != 0) {
    BeginSection(R.Out, H.TIFFOffset);
    CopyRange(R.In, R.Out, L.Header.TIFFOffset,
              static_cast<std::int64_t>(L.Header.TIFFOffset) + L.Header.TIFFLen);
    EndSection(R.Out, H.TIFFOffset, H.TIFFLen);
  }
  if (L.Header.WMFLen != 0) {
    BeginSection(R.Out, H.WMFOffset);
    CopyRange(R.In, R.Out, L.Header.WMFOffset,
              static_cast<std::int64_t>(L.Header.WMFOffset) + L.Header.WMFLen);
    EndSection(R.Out, H.WMFOffset, H.WMFLen);
  }
  EndBinaryEPS(R.Out, H);
}

// What the new file's size would be; the 32-bit fields must hold it.
bool TooLarge(const EPSLayout& L, std::int64_t Grow) {
  std::int64_t Size = static_cast<std::int64_t>(L.PostScript.Length) + Grow;
  if (L.Binary)
    Size += EPSHeaderSize + static_cast<std::int64_t>(L.Header.TIFFLen) + L.Header.WMFLen;
  return Size > INT32_MAX;
}

// A box line's value as the change shows it: as written when it gives a box or defers it,
// "(none)" for a value that is no box (every reader takes it so), and at most a line's worth.
std::string OldValue(std::string_view Value) {
  DscBox Box{};
  if (Value != "(atend)" && !ReadDscBox(Value, Box))
    return "(none)";
  return std::string(Value.substr(0, 255));
}

} // namespace

void ExactBox(std::string_view FileName) {
  InPlace R;
  if (OpenInPlace(R, FileName))
    return;
  StartMeasureAhead(false);
  const EPSLayout L = ReadLayout(R.In);
  if (L.Binary && (L.PostScriptOutside || L.PreviewOutside)) {
    Message(FileName, ": input file corrupted: bounding box not changed");
    return;
  }
  const std::int32_t From = L.PostScript.Offset;
  const DscModel C = ReadDsc(R.In, From, L.PostScript.Length, EditPolicy);
  if (!C.PostScript) {
    Message(FileName, " is not a PostScript file");
    return;
  }
  if (L.Binary && !C.Plates.empty()) {
    Message(FileName, ": plates in an EPS with binary part: bounding box not changed");
    return;
  }
  const auto MainLength = static_cast<std::int32_t>(C.MainEnd - From);
  const Measured M = MeasureBox(R.In, From, MainLength, false);
  // What is left is writing, mostly waiting for the disk.
  ReleaseWorkSlot();
  if (M.End != GsOutcome::Done) {
    Message(DescribeOutcome(M.End, M.Result, FileName), ": bounding box not changed");
    return;
  }
  if (AlreadyExact(C, M.Box)) {
    WriteLn(StdOutput, FileName, ": the bounding box is already exact");
    return;
  }
  std::vector<Edit> E;
  if (!BoxEdits(C, M.Box, E)) {
    Message(FileName, ": the plates' offsets cannot be made to hold: bounding box not changed");
    return;
  }
  if (TooLarge(L, Growth(E))) {
    Message(FileName, " would end past byte 2147483647: bounding box not changed");
    return;
  }
  WriteLn(StdOutput, "Rewriting ", FileName, BatchPlace());
  if (CreateInPlace(R))
    return;
  if (L.Binary)
    WriteBinary(R, L, E);
  else
    WriteEdited(R.In, R.Out, 0, L.PostScript.Length, E);
  if (FinishInPlace(R))
    return;
  // What changed: the box line, or only the exact box line when the box was right.
  if (BoxLinesSay(C, M.Box)) {
    if (const DscLine* HiRes = DscValueLine(C, DscKey::HiResBoundingBox))
      WriteLn(StdOutput, "  %%HiResBoundingBox: ", OldValue(HiRes->Value), " becomes ",
              HiResText(M.Box));
    else
      WriteLn(StdOutput, "  adds %%HiResBoundingBox: ", HiResText(M.Box));
  } else {
    const DscLine* Given = DscValueLine(C, DscKey::BoundingBox);
    const DscLine& Header = C[DscKey::BoundingBox].Header;
    const std::string Old = Given != nullptr ? OldValue(Given->Value)
                            : Header.Given() ? OldValue(Header.Value)
                                             : std::string("(none)");
    WriteLn(StdOutput, "  %%BoundingBox: ", Old, " becomes ", BoxText(M.Box));
  }
  if (L.Binary && (L.Header.TIFFLen != 0 || L.Header.WMFLen != 0))
    WriteLn(StdOutput, FileName, ": the previews still show the old box; rebuild them with /B /R");
}

void FixBoxes(const CommandState& State) {
  Path MainFN = State.MainFN;
  if (CheckMainFile(MainFN))
    return;
  // gs is checked before any file is written, while the first files are read; up to one gs
  // per processor runs at once, the output in the order of the files.
  BeginGhostscriptFor(MainFN.View());
  if (HasWildCards(MainFN))
    StartMeasurePool(false);
  ForEachMatchSideBySide(MainFN, ExactBox, JudgeGhostscriptForWorks);
  EndMeasurePool();
  RequireGhostscript(); // a run that never needed gs still says when there is none
}
