#include "eps/dsc_model.h"

#include "eps/comment_blocks.h"
#include "eps/dsc_number.h"
#include "eps/line_walk.h"
#include "support/stringt.h"

#include <algorithm>

namespace {

constexpr std::string_view KeyNames[DscKeyCount] = {
    "BoundingBox",  "HiResBoundingBox", "Creator", "Title",
    "CreationDate", "LanguageLevel",    "Pages"};
constexpr std::string_view AtEnd = "(atend)";
// How much of a line's text is kept for its value; the line itself is read whole.
constexpr std::size_t TextLimit = 65536;
// A trailer that repeats a keyword keeps its last lines of it, no more than these.
constexpr std::size_t TrailerLimit = 256;

// Lines of the text [.., End) of F, read in blocks.
struct LineSource {
  LineSource(File& In, std::int64_t Stop, std::int64_t Size = 65536)
      : F(In), End(Stop), Block(Size) {}
  File& F;
  std::int64_t End;
  std::int64_t Block; // how much one read asks for
  std::string Buf;
  std::int64_t BufAt = 0;
};

// The bytes from At on are in the buffer (as many as there are, up to a block): false at End.
bool Load(LineSource& S, std::int64_t At) {
  const std::int64_t Held = S.BufAt + static_cast<std::int64_t>(S.Buf.size());
  if (At >= S.BufAt && At < Held)
    return true;
  if (At >= S.End)
    return false;
  S.Buf.resize(static_cast<std::size_t>(std::min(S.Block, S.End - At)));
  Seek64(S.F, At);
  std::int32_t Got = 0;
  BlockRead(S.F, S.Buf.data(), static_cast<std::int32_t>(S.Buf.size()), Got);
  S.Buf.resize(static_cast<std::size_t>(std::max(Got, 0)));
  S.BufAt = At;
  return Got > 0;
}

// The line that begins at At: its place, its text (the first TextLimit characters) and where
// the next line begins. False when nothing is left.
bool LineAt(LineSource& S, std::int64_t At, DscLine& L, std::string& Text, std::int64_t& Next) {
  L = DscLine();
  Text.clear();
  if (!Load(S, At))
    return false;
  L.At = At;
  std::int64_t P = At;
  for (;;) {
    if (!Load(S, P)) {
      L.Length = P - At; // the text ends without a line end
      Next = P;
      return true;
    }
    const char* B = S.Buf.data() + (P - S.BufAt);
    const std::size_t N = S.Buf.size() - static_cast<std::size_t>(P - S.BufAt);
    const char* Found = std::find_if(B, B + N, [](char C) { return C == '\r' || C == '\n'; });
    const char* E = Found == B + N ? nullptr : Found;
    const std::size_t Count = E == nullptr ? N : static_cast<std::size_t>(E - B);
    Text.append(B, std::min(Count, TextLimit - std::min(TextLimit, Text.size())));
    P += static_cast<std::int64_t>(Count);
    if (E == nullptr)
      continue;
    L.Length = P - At;
    if (*E == '\r' && Load(S, P + 1) && S.Buf[static_cast<std::size_t>(P + 1 - S.BufAt)] == '\n')
      L.LineEnd = "\r\n";
    else
      L.LineEnd = std::string(1, *E);
    Next = P + static_cast<std::int64_t>(L.LineEnd.size());
    return true;
  }
}

// LineAt for a line that a walk has reached: the file is read on from where it was.
bool Reread(LineSource& S, std::int64_t At, DscLine& L, std::string& Text, std::int64_t& Next) {
  const std::int64_t Walking = FilePos64(S.F);
  const bool Read = LineAt(S, At, L, Text, Next);
  Seek64(S.F, Walking);
  return Read;
}

// The keyword of a "%%Keyword: value" line, and its value; false for other lines.
bool SplitComment(std::string_view Text, std::string_view& Keyword, std::string_view& Value) {
  if (Text.substr(0, 2) != "%%")
    return false;
  const std::size_t Colon = Text.find(':');
  if (Colon == std::string_view::npos)
    return false;
  Keyword = Text.substr(2, Colon - 2);
  Value = TrimBlanks(Text.substr(Colon + 1));
  return true;
}

std::optional<DscKey> KeyOf(std::string_view Keyword) {
  for (std::size_t I = 0; I < DscKeyCount; ++I)
    if (KeyNames[I] == Keyword)
      return static_cast<DscKey>(I);
  return std::nullopt;
}

std::string_view NextWord(std::string_view& S) {
  S = TrimBlanks(S);
  std::size_t I = 0;
  while (I < S.size() && S[I] != ' ' && S[I] != '\t')
    ++I;
  const std::string_view Word = S.substr(0, I);
  S = TrimBlanks(S.substr(I));
  return Word;
}

// A count of bytes: digits only, as many as an offset in the file may have.
std::optional<std::int64_t> Count(std::string_view W) {
  if (W.empty() || W.size() > 15 || W.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::int64_t V = 0;
  for (char C : W)
    V = V * 10 + (C - '0');
  return V;
}

constexpr std::string_view PlateColors[] = {"Cyan", "Magenta", "Yellow", "Black"};

// A plate comment of a DCS main file; false for any other comment.
bool ReadPlate(std::string_view Keyword, std::string_view Value, const DscLine& L,
               std::string_view Text, DscPlate& P) {
  for (std::string_view Color : PlateColors)
    if (Keyword.size() == Color.size() + 5 && Keyword.substr(0, Color.size()) == Color &&
        Keyword.substr(Color.size()) == "Plate") {
      P.Color = Color;
      P.File = std::string(Value);
      P.Line = L;
      P.Text = Text;
      return true;
    }
  if (Keyword != "PlateFile")
    return false;
  std::string_view V = Value;
  if (!V.empty() && V.front() == '(') {
    const std::size_t Close = V.find(')');
    P.Color = V.substr(1, Close == std::string_view::npos ? V.npos : Close - 1);
    V = Close == std::string_view::npos ? std::string_view() : TrimBlanks(V.substr(Close + 1));
  } else {
    P.Color = NextWord(V);
  }
  std::string_view Rest = V;
  if (NextWord(Rest) == "EPS")
    V = Rest;
  P.Line = L;
  P.Text = Text;
  if (!V.empty() && V.front() == '#') {
    std::string_view Place = V.substr(1);
    const std::string_view OffsetWord = NextWord(Place);
    P.Offset = Count(OffsetWord);
    P.Size = Count(NextWord(Place));
    if (P.Offset) {
      P.DigitsAt = static_cast<std::size_t>(OffsetWord.data() - Text.data());
      P.OffsetDigits = static_cast<int>(OffsetWord.size());
    }
  } else {
    Rest = V;
    if (NextWord(Rest) == "Local")
      V = Rest;
    P.File = std::string(V);
  }
  return true;
}

// One line of the header, after the first.
void TakeHeaderLine(DscModel& M, const DscLine& L, std::string_view Text) {
  std::string_view Keyword, Value;
  if (!SplitComment(Text, Keyword, Value))
    return;
  DscPlate P;
  DscLine Line = L;
  Line.Value = Value;
  Line.Text = Text;
  if (ReadPlate(Keyword, Value, Line, Text, P)) {
    M.Plates.push_back(std::move(P));
    return;
  }
  if (Value == AtEnd &&
      std::find(M.Deferred.begin(), M.Deferred.end(), Keyword) == M.Deferred.end())
    M.Deferred.emplace_back(Keyword);
  if (std::optional<DscKey> K = KeyOf(Keyword)) {
    DscEntry& E = M.Keys[static_cast<std::size_t>(*K)];
    if (!E.Header.Given())
      E.Header = std::move(Line);
  }
}

// A line that begins another part of the document, which no header comment follows: a file
// without "%%EndComments" whose prolog, setup, page or trailer follows its header at once.
bool BeginsAPart(std::string_view Text) {
  for (std::string_view Part : {"%%BeginProlog", "%%BeginSetup", "%%Page:", "%%Trailer"})
    if (Text.substr(0, Part.size()) == Part)
      return true;
  return false;
}

void ReadHeader(DscModel& M, LineSource& S) {
  DscLine L;
  std::string Text;
  std::int64_t Next = M.From;
  M.HeaderEnd = M.From;
  if (!LineAt(S, M.From, L, Text, Next))
    return;
  M.PostScript = Text.substr(0, 2) == "%!";
  M.FirstLine = Text.substr(0, 255);
  M.First = L;
  M.HeaderEnd = Next;
  if (!M.PostScript)
    return;
  std::int64_t At = Next;
  while (LineAt(S, At, L, Text, Next)) {
    if (Text.empty() || Text.front() != '%' || BeginsAPart(Text))
      break;
    At = Next;
    if (Text.substr(0, 13) == "%%EndComments")
      break;
    TakeHeaderLine(M, L, Text);
  }
  M.HeaderEnd = At;
}

bool WantsTrailer(const DscModel& M) {
  if (M.Policy.HeaderAlone)
    return false;
  if (M.Policy.ReadTrailer || M.Policy.CountPages || !M.Deferred.empty())
    return true;
  if (M.Policy.TrailerFillsMissing)
    for (const DscEntry& E : M.Keys)
      if (!E.Header.Given())
        return true;
  return false;
}

// A trailer line kept, the last ones when there are too many.
void Keep(std::vector<DscLine>& T, const DscLine& L) {
  if (T.size() == TrailerLimit)
    T.erase(T.begin());
  T.push_back(L);
}

bool IsTrailer(std::string_view Head) {
  return Head.substr(0, 9) == "%%Trailer" && TrimBlanks(Head.substr(9)).empty();
}

bool IsContinuation(std::string_view Head) {
  return Head.substr(0, 3) == "%%+";
}

// One "%%" line after the header, outside blocks, at At: a "%%Page:" is counted when asked
// for; a "%%Trailer" begins the trailer anew; in the trailer, a line of a keyword that is used or
// deferred is kept, read whole from S, and the "%%+" lines right after it go with it.
void TakeTrailerLine(DscModel& M, LineSource& S, std::int64_t At, std::string_view H) {
  DscLine L;
  std::string Text;
  std::int64_t Next = 0;
  if (IsContinuation(H) && At == M.KeptEnd) {
    if (!Reread(S, At, L, Text, Next))
      return;
    M.KeptEnd = Next;
    for (DscLine* Kept :
         {M.KeptKey >= 0 ? &M.Keys[static_cast<std::size_t>(M.KeptKey)].Trailer.back() : nullptr,
          M.KeptDeferred >= 0 ? &M.DeferredTrailer[static_cast<std::size_t>(M.KeptDeferred)].back()
                              : nullptr})
      if (Kept != nullptr) {
        Kept->ContinuedTo = Next;
        Kept->ContinuedEnded = !L.LineEnd.empty();
      }
    return;
  }
  M.KeptEnd = -1;
  M.KeptKey = M.KeptDeferred = -1;
  if (M.Policy.CountPages && H.substr(0, 7) == "%%Page:")
    ++M.PageEntries;
  if (IsTrailer(H)) {
    M.TrailerAt = At;
    for (DscEntry& E : M.Keys)
      E.Trailer.clear();
    for (std::vector<DscLine>& T : M.DeferredTrailer)
      T.clear();
    return;
  }
  std::string_view Keyword, Value;
  if (M.TrailerAt < 0 || !SplitComment(H, Keyword, Value))
    return;
  const std::optional<DscKey> K = KeyOf(Keyword);
  const auto Deferred = std::find(M.Deferred.begin(), M.Deferred.end(), Keyword);
  if ((!K && Deferred == M.Deferred.end()) || !Reread(S, At, L, Text, Next))
    return;
  // The line again, whole: the walk sees its first 255 characters.
  std::string_view Ignored;
  SplitComment(Text, Ignored, Value);
  L.Value = Value;
  L.Text = Text;
  M.KeptEnd = Next;
  if (K) {
    M.KeptKey = static_cast<int>(*K);
    Keep(M.Keys[static_cast<std::size_t>(*K)].Trailer, L);
  }
  if (Deferred != M.Deferred.end()) {
    M.KeptDeferred = static_cast<int>(Deferred - M.Deferred.begin());
    Keep(M.DeferredTrailer[static_cast<std::size_t>(M.KeptDeferred)], L);
  }
}

// A main document that the header's read holds whole, and in which no line could be the
// trailer's (or, with CountPages, a page's): the walk would find nothing. Small files are
// thus read with one read.
bool NothingToWalk(const DscModel& M, const LineSource& S) {
  if (M.HeaderEnd < S.BufAt || M.MainEnd > S.BufAt + static_cast<std::int64_t>(S.Buf.size()))
    return false;
  const std::string_view Rest =
      std::string_view(S.Buf).substr(static_cast<std::size_t>(M.HeaderEnd - S.BufAt),
                                     static_cast<std::size_t>(M.MainEnd - M.HeaderEnd));
  return Rest.find("%%Trailer") == std::string_view::npos &&
         (!M.Policy.CountPages || Rest.find("%%Page:") == std::string_view::npos);
}

// The lines of the keywords after the last "%%Trailer" of the main document, outside
// included documents and data blocks (and, with CountPages, the "%%Page:" lines before it
// and after).
void ReadTrailer(DscModel& M, LineSource& S) {
  const std::int64_t Back = FilePos64(S.F);
  Seek64(S.F, M.HeaderEnd);
  LineWalk W(S.F, nullptr);
  W.Stop = M.MainEnd;
  Blocks B;
  Str255 Head;
  while (NextLine(W, Head)) {
    if (CopyBlock(W, B, Head.View()))
      continue;
    TakeTrailerLine(M, S, LineOffset(W), Head.View());
    CopyLine(W);
  }
  Seek64(S.F, Back);
}

} // namespace

std::string_view DscKeyName(DscKey K) {
  return KeyNames[static_cast<std::size_t>(K)];
}

DscModel ReadDsc(File& F, std::int64_t From, std::int64_t Length, DscPolicy Policy) {
  DscModel M;
  M.Policy = Policy;
  M.From = From;
  M.End = From + std::max<std::int64_t>(Length, 0);
  M.MainEnd = M.End;
  const std::int64_t Back = FilePos64(F);
  LineSource S(F, M.End);
  ReadHeader(M, S);
  if (M.PostScript) {
    for (const DscPlate& P : M.Plates)
      if (P.Offset && *P.Offset >= M.HeaderEnd - From && *P.Offset < M.MainEnd - From)
        M.MainEnd = From + *P.Offset;
    M.DeferredTrailer.resize(M.Deferred.size());
    // The trailer's lines end with the main document, where a plate may begin mid-line.
    LineSource Main(F, M.MainEnd);
    if (WantsTrailer(M) && !NothingToWalk(M, S))
      ReadTrailer(M, Main);
  }
  Seek64(F, Back);
  return M;
}

bool DscDeferred(const DscModel& M, DscKey K) {
  const DscLine& H = M[K].Header;
  return H.Given() && H.Value == AtEnd;
}

const DscLine* DscValueLine(const DscModel& M, DscKey K) {
  const DscEntry& E = M[K];
  const bool Deferred = DscDeferred(M, K);
  if (E.Header.Given() && !Deferred)
    return &E.Header;
  if (!Deferred && !M.Policy.TrailerFillsMissing)
    return nullptr;
  for (auto It = E.Trailer.rbegin(); It != E.Trailer.rend(); ++It)
    if (It->Value != AtEnd)
      return &*It;
  return nullptr;
}

void DscTrailerLine(DscModel& M, File& F, std::int64_t At, std::string_view Head) {
  if (At < M.HeaderEnd || At >= M.MainEnd)
    return;
  LineSource S(F, M.MainEnd, 512);
  TakeTrailerLine(M, S, At, Head);
}

const DscLine* DscDeferredValue(const DscModel& M, std::string_view Keyword) {
  const auto It = std::find(M.Deferred.begin(), M.Deferred.end(), Keyword);
  if (It == M.Deferred.end())
    return nullptr;
  const std::vector<DscLine>& T =
      M.DeferredTrailer[static_cast<std::size_t>(It - M.Deferred.begin())];
  for (auto L = T.rbegin(); L != T.rend(); ++L)
    if (L->Value != AtEnd)
      return &*L;
  return nullptr;
}

std::vector<const DscLine*> DscValueLines(const DscModel& M, DscKey K) {
  std::vector<const DscLine*> Lines;
  const DscEntry& E = M[K];
  if (E.Header.Given() && !DscDeferred(M, K))
    Lines.push_back(&E.Header);
  for (const DscLine& L : E.Trailer)
    if (L.Value != AtEnd)
      Lines.push_back(&L);
  return Lines;
}

bool ReadDscBox(std::string_view Value, DscBox& Box) {
  for (double& V : Box)
    if (!ReadDscNumber(NextWord(Value), V))
      return false;
  return Value.empty();
}

std::optional<DscBox> DscBoxOf(const DscModel& M, DscKey K) {
  const DscLine* L = DscValueLine(M, K);
  DscBox Box{};
  if (L == nullptr || !ReadDscBox(L->Value, Box))
    return std::nullopt;
  return Box;
}

std::string PlateLine(const DscPlate& P, std::int64_t Offset) {
  std::string Digits = std::to_string(Offset);
  if (static_cast<int>(Digits.size()) < P.OffsetDigits)
    Digits.insert(0, static_cast<std::size_t>(P.OffsetDigits) - Digits.size(), '0');
  return P.Text.substr(0, P.DigitsAt) + Digits +
         P.Text.substr(P.DigitsAt + static_cast<std::size_t>(P.OffsetDigits));
}
