#include "postscript/exact_box.h"

#include "command/batch.h"
#include "command/command_line.h"
#include "command/in_place.h"
#include "dos/runtime.h"
#include "eps/eps_header.h"
#include "postscript/gs_messages.h"
#include "render/bbox.h"
#include "render/box_comments.h"
#include "render/box_edits.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Where the PostScript text lies in the file, and the previews of an EPS with binary part.
struct Layout {
  bool Binary = false;
  EPSHeader Header;
  std::int32_t From = 0;
  std::int32_t Length = 0;
};

// Reads the layout of the open file. Reports and returns true when a section lies outside it.
[[nodiscard]] bool ReadLayout(File& F, std::string_view Name, Layout& L) {
  const std::int32_t Size = FileSize(F);
  L.Length = Size;
  if (Size < EPSHeaderSize)
    return false;
  HeaderBytes Bytes{};
  Seek(F, 0);
  BlockRead(F, Bytes.data(), EPSHeaderSize);
  const EPSHeader H = DecodeHeader(Bytes);
  if (H.Marker != EPSMarker)
    return false;
  L.Binary = true;
  L.Header = H;
  if (H.PSLen <= 0 || SectionCorrupted(H.PSOffset, H.PSLen, Size) ||
      (H.TIFFLen != 0 && SectionCorrupted(H.TIFFOffset, H.TIFFLen, Size)) ||
      (H.WMFLen != 0 && SectionCorrupted(H.WMFOffset, H.WMFLen, Size))) {
    Message(Name, ": input file corrupted: bounding box not changed");
    return true;
  }
  L.From = H.PSOffset;
  L.Length = H.PSLen;
  return false;
}

// The section and its previews, in the order PostScript, TIFF, WMF, under a new header.
void WriteBinary(InPlace& R, const Layout& L, const std::vector<Edit>& E) {
  EPSHeader H = ProvisionalHeader();
  WriteHeader(R.Out, H);
  H.PSOffset = FilePos(R.Out);
  WriteEdited(R.In, R.Out, L.From, static_cast<std::int64_t>(L.From) + L.Length, E);
  H.PSLen = FilePos(R.Out) - H.PSOffset;
  if (L.Header.TIFFLen != 0) {
    H.TIFFOffset = FilePos(R.Out);
    CopyRange(R.In, R.Out, L.Header.TIFFOffset,
              static_cast<std::int64_t>(L.Header.TIFFOffset) + L.Header.TIFFLen);
    H.TIFFLen = L.Header.TIFFLen;
  }
  if (L.Header.WMFLen != 0) {
    H.WMFOffset = FilePos(R.Out);
    CopyRange(R.In, R.Out, L.Header.WMFOffset,
              static_cast<std::int64_t>(L.Header.WMFOffset) + L.Header.WMFLen);
    H.WMFLen = L.Header.WMFLen;
  }
  Seek(R.Out, 0);
  WriteHeader(R.Out, H);
}

// What the new file's size would be; the 32-bit fields must hold it.
bool TooLarge(const Layout& L, std::int64_t Grow) {
  std::int64_t Size = static_cast<std::int64_t>(L.Length) + Grow;
  if (L.Binary)
    Size += EPSHeaderSize + static_cast<std::int64_t>(L.Header.TIFFLen) + L.Header.WMFLen;
  return Size > INT32_MAX;
}

} // namespace

void ExactBox(std::string_view FileName) {
  InPlace R;
  if (OpenInPlace(R, FileName))
    return;
  StartMeasureAhead();
  Layout L;
  if (ReadLayout(R.In, FileName, L))
    return;
  BoxComments C;
  ReadBoxComments(R.In, L.From, L.Length, C);
  if (!C.PostScript) {
    Message(FileName, " is not a PostScript file");
    return;
  }
  if (L.Binary && !C.Plates.empty()) {
    Message(FileName, ": plates in an EPS with binary part: bounding box not changed");
    return;
  }
  const auto MainLength = static_cast<std::int32_t>(C.MainEnd - L.From);
  const Measured M = MeasureBox(R.In, L.From, MainLength, false);
  // What is left is writing, mostly waiting for the disk.
  ReleaseWorkSlot();
  if (MeasureRefused(M, FileName, "bounding box not changed"))
    return;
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
  WriteLn(StdOutput, "Rewriting ", FileName);
  if (CreateInPlace(R))
    return;
  if (L.Binary)
    WriteBinary(R, L, E);
  else
    WriteEdited(R.In, R.Out, 0, L.Length, E);
  if (FinishInPlace(R))
    return;
  const std::string Old = C.Box.At >= 0 ? C.Box.Value : std::string("(none)");
  WriteLn(StdOutput, "  %%BoundingBox: ", Old, " becomes ", BoxText(M.Box));
  if (L.Binary)
    WriteLn(StdOutput, FileName, ": the previews still show the old box; rebuild them with /B /R");
}

void FixBoxes() {
  if (CheckMainFile())
    return;
  // gs is checked before any file is written, while the first files are read; up to one gs
  // per processor runs at once, the output in the order of the files.
  BeginGhostscriptFor(MainFN.View());
  if (HasWildCards(MainFN))
    StartMeasurePool();
  ForEachMatchSideBySide(MainFN, ExactBox, RequireGhostscript);
  RequireGhostscript(); // a run that never needed gs still says when there is none
}
