#include "postscript/exact_box.h"

#include "command/batch.h"
#include "command/command_line.h"
#include "command/in_place.h"
#include "dos/runtime.h"
#include "eps/eps_header.h"
#include "postscript/box_comments.h"
#include "postscript/gs_messages.h"
#include "render/bbox.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// One change to the text: Remove bytes at At give way to Text.
struct Edit {
  std::int64_t At = 0;
  std::int64_t Remove = 0;
  std::string Text;
};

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

std::string BoxText(const DrawnBox& B) {
  return std::to_string(FloorPoints(B.Llx)) + " " + std::to_string(FloorPoints(B.Lly)) + " " +
         std::to_string(CeilPoints(B.Urx)) + " " + std::to_string(CeilPoints(B.Ury));
}

std::string HiResText(const DrawnBox& B) {
  return MilliText(B.Llx) + " " + MilliText(B.Lly) + " " + MilliText(B.Urx) + " " +
         MilliText(B.Ury);
}

// Both lines are there and say what /A would write.
bool AlreadyExact(const BoxComments& C, const DrawnBox& B) {
  if (C.Box.At < 0 || C.HiRes.At < 0)
    return false;
  Milli Box[4], HiRes[4];
  if (!ReadFourMilli(C.Box.Value, Box) || !ReadFourMilli(C.HiRes.Value, HiRes))
    return false;
  const Milli Want[4] = {B.Llx, B.Lly, B.Urx, B.Ury};
  for (int I = 0; I < 4; ++I) {
    const std::int64_t Whole = I < 2 ? FloorPoints(Want[I]) : CeilPoints(Want[I]);
    if (Box[I] != Whole * 1000 || HiRes[I] != Want[I])
      return false;
  }
  return true;
}

// The box lines' changes: the line that carries each value is rewritten; a missing exact
// box follows the box line with that line's line end; without a box line both follow the
// first line.
std::vector<Edit> BoxEdits(const BoxComments& C, const DrawnBox& B) {
  const std::string Box = "%%BoundingBox: " + BoxText(B);
  const std::string HiRes = "%%HiResBoundingBox: " + HiResText(B);
  std::vector<Edit> E;
  auto After = [](const CommentLine& L, const std::string& Text) {
    const std::string End = L.LineEnd.empty() ? std::string("\n") : L.LineEnd;
    // A last line without a line end gets one before the new line, which then has none.
    return L.LineEnd.empty()
               ? Edit{L.At + L.Length, 0, End + Text}
               : Edit{L.At + L.Length + static_cast<std::int64_t>(End.size()), 0, Text + End};
  };
  if (C.Box.At >= 0)
    E.push_back({C.Box.At, C.Box.Length, Box});
  else
    E.push_back(After(C.First, Box));
  if (C.HiRes.At >= 0)
    E.push_back({C.HiRes.At, C.HiRes.Length, HiRes});
  else if (C.Box.At >= 0)
    E.push_back(After(C.Box, HiRes));
  else
    E.push_back(After(C.First, HiRes));
  std::stable_sort(E.begin(), E.end(), [](const Edit& A, const Edit& Z) { return A.At < Z.At; });
  return E;
}

std::int64_t Growth(const std::vector<Edit>& E) {
  std::int64_t G = 0;
  for (const Edit& X : E)
    G += static_cast<std::int64_t>(X.Text.size()) - X.Remove;
  return G;
}

// The plates of a DCS 2 file lie after the main document, which grows by the box lines'
// change and by that of the plate lines themselves: their offsets are computed again until
// the lengths they give hold. False when they never do.
[[nodiscard]] bool PlateEdits(const BoxComments& C, std::vector<Edit>& E) {
  if (C.Plates.empty())
    return true;
  const std::int64_t Boxes = Growth(E);
  std::int64_t Shift = Boxes;
  for (int Round = 0; Round < 8; ++Round) {
    std::vector<Edit> Lines;
    for (const PlateRef& P : C.Plates) {
      const std::int64_t Offset = P.Offset + (P.Offset >= C.MainEnd ? Shift : 0);
      Lines.push_back({P.Line.At, P.Line.Length, PlateLine(P, Offset)});
    }
    const std::int64_t Next = Boxes + Growth(Lines);
    if (Next == Shift) {
      E.insert(E.end(), Lines.begin(), Lines.end());
      std::stable_sort(E.begin(), E.end(),
                       [](const Edit& A, const Edit& Z) { return A.At < Z.At; });
      return true;
    }
    Shift = Next;
  }
  return false;
}

// The text [From, To) of In with the edits made, to Out.
void WriteEdited(File& In, File& Out, std::int64_t From, std::int64_t To,
                 const std::vector<Edit>& E) {
  std::int64_t At = From;
  for (const Edit& X : E) {
    CopyRange(In, Out, At, X.At);
    BlockWrite(Out, X.Text.data(), static_cast<std::int32_t>(X.Text.size()));
    At = X.At + X.Remove;
  }
  CopyRange(In, Out, At, To);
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
  if (MeasureRefused(M, FileName, "bounding box not changed"))
    return;
  if (AlreadyExact(C, M.Box)) {
    WriteLn(StdOutput, FileName, ": the bounding box is already exact");
    return;
  }
  std::vector<Edit> E = BoxEdits(C, M.Box);
  if (!PlateEdits(C, E)) {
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
  // gs is checked before any file is touched; up to one gs per processor runs at once, the
  // output in the order of the files.
  RequireGhostscript();
  ForEachMatchSideBySide(MainFN, ExactBox);
}
