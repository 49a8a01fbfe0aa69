#include "render/box_edits.h"

#include <algorithm>
#include <charconv>
#include <system_error>

std::string BoxText(const DrawnBox& B) {
  return std::to_string(FloorPoints(B.Llx)) + " " + std::to_string(FloorPoints(B.Lly)) + " " +
         std::to_string(CeilPoints(B.Urx)) + " " + std::to_string(CeilPoints(B.Ury));
}

std::string HiResText(const DrawnBox& B) {
  return MilliText(B.Llx) + " " + MilliText(B.Lly) + " " + MilliText(B.Urx) + " " +
         MilliText(B.Ury);
}

namespace {

// A value in thousandths, rounded from the decimal digits that it was written with (the
// shortest text that reads back as it).
bool ThousandthsOf(double V, Milli& M) {
  char Buf[400];
  const auto R = std::to_chars(Buf, Buf + sizeof Buf, V, std::chars_format::fixed);
  return R.ec == std::errc() &&
         ReadMilli(std::string_view(Buf, static_cast<std::size_t>(R.ptr - Buf)), M);
}

// There is a line, and each says Want, in thousandths.
bool AllSay(const std::vector<const DscLine*>& Lines, const Milli (&Want)[4]) {
  if (Lines.empty())
    return false;
  for (const DscLine* L : Lines) {
    DscBox V{};
    if (!ReadDscBox(L->Value, V))
      return false;
    for (std::size_t I = 0; I < 4; ++I) {
      Milli M = 0;
      if (!ThousandthsOf(V[I], M) || M != Want[I])
        return false;
    }
  }
  return true;
}

} // namespace

bool BoxLinesSay(const DscModel& M, const DrawnBox& B) {
  const Milli Whole[4] = {FloorPoints(B.Llx) * 1000, FloorPoints(B.Lly) * 1000,
                          CeilPoints(B.Urx) * 1000, CeilPoints(B.Ury) * 1000};
  return AllSay(DscValueLines(M, DscKey::BoundingBox), Whole);
}

bool AlreadyExact(const DscModel& M, const DrawnBox& B) {
  const Milli Exact[4] = {B.Llx, B.Lly, B.Urx, B.Ury};
  return BoxLinesSay(M, B) && AllSay(DscValueLines(M, DscKey::HiResBoundingBox), Exact);
}

namespace {

// The text that follows line L: a line end, then Text, before what came after L.
Edit After(const DscLine& L, const std::string& Text) {
  // A last line without a line end gets one before the new line, which then has none.
  if (L.LineEnd.empty())
    return {L.At + L.Length, 0, "\n" + Text};
  return {L.At + L.Length + static_cast<std::int64_t>(L.LineEnd.size()), 0, Text + L.LineEnd};
}

// The box lines' changes: every line that carries each value is rewritten, and so is a
// deferred header line that nothing in the trailer answers; a missing exact box follows the
// line that gives the box; without a box line both follow the first line.
std::vector<Edit> LineEdits(const DscModel& M, const DrawnBox& B) {
  const std::string Box = "%%BoundingBox: " + BoxText(B);
  const std::string HiRes = "%%HiResBoundingBox: " + HiResText(B);
  std::vector<Edit> E;
  E.reserve(M[DscKey::BoundingBox].Trailer.size() + M[DscKey::HiResBoundingBox].Trailer.size() + 2);
  const DscLine& BoxHeader = M[DscKey::BoundingBox].Header;
  const DscLine& HiResHeader = M[DscKey::HiResBoundingBox].Header;
  std::vector<const DscLine*> Boxes = DscValueLines(M, DscKey::BoundingBox);
  if (Boxes.empty() && BoxHeader.Given())
    Boxes.push_back(&BoxHeader);
  for (const DscLine* L : Boxes)
    E.push_back({L->At, L->Length, Box});
  if (Boxes.empty())
    E.push_back(After(M.First, Box));
  std::vector<const DscLine*> Exact = DscValueLines(M, DscKey::HiResBoundingBox);
  if (Exact.empty() && HiResHeader.Given())
    Exact.push_back(&HiResHeader);
  for (const DscLine* L : Exact)
    E.push_back({L->At, L->Length, HiRes});
  if (Exact.empty()) {
    const DscLine* Given = DscValueLine(M, DscKey::BoundingBox);
    E.push_back(After(Given != nullptr ? *Given : BoxHeader.Given() ? BoxHeader : M.First, HiRes));
  }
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
// the lengths they give hold. False when they never do, or when a plate begins inside the
// header after its first line: the header's change would move the header's end across it, in
// or out of the main document (an offset of 0, say, within the first line, stays as it is).
[[nodiscard]] bool PlateEdits(const DscModel& M, std::vector<Edit>& E) {
  const std::int64_t FirstEnd =
      M.First.At + M.First.Length + static_cast<std::int64_t>(M.First.LineEnd.size()) - M.From;
  for (const DscPlate& P : M.Plates)
    if (P.Offset && *P.Offset >= FirstEnd && *P.Offset < M.HeaderEnd - M.From)
      return false;
  const std::int64_t Boxes = Growth(E);
  std::int64_t Shift = Boxes;
  for (int Round = 0; Round < 8; ++Round) {
    std::vector<Edit> Lines;
    for (const DscPlate& P : M.Plates) {
      if (!P.Offset)
        continue;
      const std::int64_t Offset = *P.Offset + (*P.Offset >= M.MainEnd - M.From ? Shift : 0);
      Lines.push_back({P.Line.At, P.Line.Length, PlateLine(P, Offset)});
    }
    if (Lines.empty())
      return true;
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

bool BoxEdits(const DscModel& M, const DrawnBox& B, std::vector<Edit>& E) {
  E = LineEdits(M, B);
  return PlateEdits(M, E);
}

// At most 1 GiB a call, so that no count wraps past 2 GiB.
void CopyRange(File& In, File& Out, std::int64_t From, std::int64_t To) {
  Seek64(In, From);
  while (From < To) {
    std::int32_t Got = 0;
    BlockCopy(In, Out, static_cast<std::int32_t>(std::min<std::int64_t>(To - From, 1 << 30)), Got);
    if (Got <= 0)
      BlockRead(In, &Got, 1); // the input ended early: the short read is fatal
    From += Got;
  }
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
