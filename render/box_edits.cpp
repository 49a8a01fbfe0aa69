#include "render/box_edits.h"

#include <algorithm>

std::string BoxText(const DrawnBox& B) {
  return std::to_string(FloorPoints(B.Llx)) + " " + std::to_string(FloorPoints(B.Lly)) + " " +
         std::to_string(CeilPoints(B.Urx)) + " " + std::to_string(CeilPoints(B.Ury));
}

namespace {

std::string HiResText(const DrawnBox& B) {
  return MilliText(B.Llx) + " " + MilliText(B.Lly) + " " + MilliText(B.Urx) + " " +
         MilliText(B.Ury);
}

} // namespace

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
namespace {

std::vector<Edit> LineEdits(const BoxComments& C, const DrawnBox& B) {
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

} // namespace

std::int64_t Growth(const std::vector<Edit>& E) {
  std::int64_t G = 0;
  for (const Edit& X : E)
    G += static_cast<std::int64_t>(X.Text.size()) - X.Remove;
  return G;
}

namespace {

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
      const std::int64_t Offset = P.Offset + (P.Offset >= C.MainEnd - C.From ? Shift : 0);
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

} // namespace

bool BoxEdits(const BoxComments& C, const DrawnBox& B, std::vector<Edit>& E) {
  E = LineEdits(C, B);
  return PlateEdits(C, E);
}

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
