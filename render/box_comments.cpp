#include "render/box_comments.h"
#include "support/stringt.h"

#include "eps/comment_blocks.h"
#include "eps/line_walk.h"

#include <algorithm>
#include <string_view>

namespace {

// How much of the text's start is read for its header comments. A header longer than this
// ends here, as far as the box is concerned.
constexpr std::int64_t HeaderWindow = 262144;

constexpr std::string_view BoxKey = "%%BoundingBox:";
constexpr std::string_view HiResKey = "%%HiResBoundingBox:";
constexpr std::string_view PlateKey = "%%PlateFile:";
constexpr std::string_view AtEnd = "(atend)";

// The line of Text that begins at I: its length and its line end.
CommentLine LineIn(std::string_view Text, std::size_t I, std::int64_t Base, std::string_view Key) {
  CommentLine L;
  L.At = Base + static_cast<std::int64_t>(I);
  std::size_t E = Text.find_first_of("\r\n", I);
  if (E == std::string_view::npos)
    E = Text.size();
  L.Length = static_cast<std::int64_t>(E - I);
  std::size_t After = E;
  if (After < Text.size())
    After += Text[After] == '\r' && After + 1 < Text.size() && Text[After + 1] == '\n' ? 2U : 1U;
  L.LineEnd = std::string(Text.substr(E, After - E));
  L.Value = std::string(TrimBlanks(Text.substr(I + Key.size(), E - I - Key.size())));
  return L;
}

std::string ReadAt(File& F, std::int64_t At, std::int64_t Count) {
  std::string S(static_cast<std::size_t>(Count), '\0');
  Seek64(F, At);
  std::int32_t Got = 0;
  BlockRead(F, S.data(), static_cast<std::int32_t>(Count), Got);
  S.resize(static_cast<std::size_t>(std::max(Got, 0)));
  return S;
}

// The line at the walk's current position, read again whole from the file: up to its line
// end, or to Stop. None (At -1) when it is longer than LineLimit: no box line is.
constexpr std::size_t LineLimit = 65536;
CommentLine LineAtWalk(File& F, std::int64_t At, std::int64_t Stop, std::string_view Key) {
  const std::int64_t Back = FilePos64(F);
  std::string Text;
  // Whole when its line end, and what follows that (the LF of a CR LF), have been read.
  auto Whole = [&] {
    const std::size_t E = Text.find_first_of("\r\n");
    return E != std::string::npos && E + 1 < Text.size();
  };
  while (!Whole() && At + static_cast<std::int64_t>(Text.size()) < Stop &&
         Text.size() <= LineLimit) {
    const std::int64_t Next = At + static_cast<std::int64_t>(Text.size());
    Text += ReadAt(F, Next, std::min<std::int64_t>(4096, Stop - Next));
    if (At + static_cast<std::int64_t>(Text.size()) == Next)
      break; // the file is shorter than it was
  }
  Seek64(F, Back);
  CommentLine L = LineIn(Text, 0, At, Key);
  if (static_cast<std::size_t>(L.Length) > LineLimit)
    return {};
  return L;
}

bool ReadNumber(std::string_view& S, std::int64_t& V, int& Digits) {
  std::size_t N = 0;
  V = 0;
  while (N < S.size() && S[N] >= '0' && S[N] <= '9' && N < 12)
    V = V * 10 + (S[N++] - '0');
  Digits = static_cast<int>(N);
  S.remove_prefix(N);
  return N > 0;
}

// "(Cyan) EPS #0000030839 0000008305": a plate inside this file, at that offset.
bool ReadPlate(const CommentLine& L, PlateRef& P) {
  std::string_view V = L.Value;
  if (V.empty() || V.front() != '(')
    return false;
  const std::size_t Close = V.find(')');
  if (Close == std::string_view::npos)
    return false;
  P.Colour = std::string(V.substr(1, Close - 1));
  V = TrimBlanks(V.substr(Close + 1));
  if (V.substr(0, 3) != "EPS")
    return false;
  V = TrimBlanks(V.substr(3));
  if (V.empty() || V.front() != '#')
    return false;
  V.remove_prefix(1);
  if (!ReadNumber(V, P.Offset, P.OffsetDigits))
    return false;
  V = TrimBlanks(V);
  if (!ReadNumber(V, P.Length, P.LengthDigits) || !TrimBlanks(V).empty())
    return false;
  P.Line = L;
  return true;
}

// The header: from the first line to "%%EndComments", or to the first line that does not
// begin with "%".
void ReadHeaderLines(File& F, std::int64_t From, std::int64_t Length, BoxComments& C,
                     std::int64_t& HeaderEnd) {
  const std::string Text = ReadAt(F, From, std::min(Length, HeaderWindow));
  std::string_view T = Text;
  std::size_t I = 0;
  bool FirstLine = true;
  const bool Cut = static_cast<std::int64_t>(T.size()) < Length;
  while (I < T.size()) {
    // A line that runs past a window cut short is not the header's to give.
    const std::size_t E = T.find_first_of("\r\n", I);
    if (Cut && (E == std::string_view::npos || E + 1 >= T.size()))
      break;
    CommentLine L = LineIn(T, I, From, "");
    const std::string_view Line = T.substr(I, static_cast<std::size_t>(L.Length));
    const std::size_t Next = I + static_cast<std::size_t>(L.Length) + L.LineEnd.size();
    if (FirstLine) {
      FirstLine = false;
      C.PostScript = Line.substr(0, 2) == "%!";
      C.FirstLine = std::string(Line.substr(0, 255));
      C.First = L;
      I = Next;
      continue;
    }
    if (Line.empty() || Line.front() != '%')
      break;
    if (Line.substr(0, BoxKey.size()) == BoxKey && C.Box.At < 0)
      C.Box = LineIn(T, I, From, BoxKey);
    else if (Line.substr(0, HiResKey.size()) == HiResKey && C.HiRes.At < 0)
      C.HiRes = LineIn(T, I, From, HiResKey);
    else if (Line.substr(0, PlateKey.size()) == PlateKey) {
      PlateRef P;
      if (ReadPlate(LineIn(T, I, From, PlateKey), P)) {
        P.Text = std::string(Line);
        P.DigitsAt = P.Text.find('#', P.Text.find(')')) + 1;
        C.Plates.push_back(P);
      }
    }
    I = Next;
    if (Line.substr(0, 13) == "%%EndComments")
      break;
  }
  HeaderEnd = From + static_cast<std::int64_t>(std::min(I, T.size()));
}

// The trailer's values: the last lines of those keywords in the main document, outside
// included documents and data blocks, that say something other than "(atend)".
void ReadTrailer(File& F, std::int64_t HeaderEnd, std::int64_t End, bool WantBox, bool WantHiRes,
                 BoxComments& C) {
  Seek64(F, HeaderEnd);
  LineWalk W(F, nullptr);
  W.Stop = End;
  Blocks B;
  Str255 Head;
  while (NextLine(W, Head)) {
    if (CopyBlock(W, B, Head.View()))
      continue;
    const std::string_view H = Head.View();
    const bool IsBox = WantBox && H.substr(0, BoxKey.size()) == BoxKey;
    const bool IsHiRes = WantHiRes && H.substr(0, HiResKey.size()) == HiResKey;
    if ((IsBox || IsHiRes) && H.find(AtEnd) == std::string_view::npos) {
      CommentLine L = LineAtWalk(F, LineOffset(W), End, IsBox ? BoxKey : HiResKey);
      if (L.At >= 0)
        (IsBox ? C.Box : C.HiRes) = L;
    }
    CopyLine(W);
  }
}

} // namespace

void ReadBoxComments(File& F, std::int64_t From, std::int64_t Length, BoxComments& C,
                     BoxReading What) {
  C = BoxComments();
  C.From = From;
  std::int64_t HeaderEnd = From;
  ReadHeaderLines(F, From, Length, C, HeaderEnd);
  C.MainEnd = From + Length;
  for (const PlateRef& P : C.Plates)
    if (P.Offset > HeaderEnd - From && P.Offset < C.MainEnd - From)
      C.MainEnd = From + P.Offset;
  const bool BoxAtEnd = C.Box.At >= 0 && C.Box.Value == AtEnd;
  // A header that defers its box and has no exact box may have one in the trailer beside it.
  const bool HiResAtEnd = C.HiRes.At >= 0 ? C.HiRes.Value == AtEnd : BoxAtEnd;
  const bool HiResBeside = C.HiRes.At < 0 && BoxAtEnd;
  if ((BoxAtEnd || HiResAtEnd) && What == BoxReading::WithTrailer)
    ReadTrailer(F, HeaderEnd, C.MainEnd, BoxAtEnd, HiResAtEnd, C);
  // Beside a deferred box, the trailer's exact box counts only when the trailer gives the box
  // too: the box then goes into the header, and so must its exact box, where it is read.
  if (HiResBeside && C.Box.Value == AtEnd)
    C.HiRes = CommentLine();
  C.BoxDeferred = C.Box.At >= 0 && C.Box.Value == AtEnd;
}

std::string PlateLine(const PlateRef& P, std::int64_t Offset) {
  std::string Digits = std::to_string(Offset);
  if (static_cast<int>(Digits.size()) < P.OffsetDigits)
    Digits.insert(0, static_cast<std::size_t>(P.OffsetDigits) - Digits.size(), '0');
  return P.Text.substr(0, P.DigitsAt) + Digits +
         P.Text.substr(P.DigitsAt + static_cast<std::size_t>(P.OffsetDigits));
}

bool ReadFourMilli(std::string_view Value, Milli (&V)[4]) {
  for (Milli& X : V) {
    Value = TrimBlanks(Value);
    const std::size_t E = Value.find_first_of(" \t");
    if (!ReadMilli(Value.substr(0, E), X))
      return false;
    Value = E == std::string_view::npos ? std::string_view() : Value.substr(E);
  }
  return TrimBlanks(Value).empty();
}
