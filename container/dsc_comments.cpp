/*
 * Turns the structuring comments of a PostScript text into the fields of a DscComments and writes
 * these as one JSON object. ReadDscHeader goes first: it takes the header's lines and sets
 * PostScript, without which ReadDscTrailer does nothing. The trailer reader then fills only fields
 * that the header left without a value. Both cut their window into lines with NextLine, split a
 * line at its colon and pass the value through KeyOf and Store, while plate lines go to Plate and
 * come from the header alone. AppendDscJson reads the finished record and changes nothing in it.
 */
#include "container/dsc_comments.h"
#include "support/stringt.h"

#include "support/json.h"

#include <charconv>

namespace {

// The next line of Text from Pos, without its line end (CR, LF or CR LF). False at the
// end, and for a last line without line end unless Text is the whole text.
bool NextLine(std::string_view Text, bool Whole, std::size_t& Pos, std::string_view& Line) {
  // A text that ends with a line end gives no extra empty line: after "a\n" Pos is 2, the size,
  // and the next call returns false.
  if (Pos >= Text.size())
    return false;
  std::size_t End = Pos;
  while (End < Text.size() && Text[End] != '\r' && Text[End] != '\n')
    ++End;
  if (End == Text.size()) {
    // The window may have cut this line, and half a value such as "61" of "612" would still parse.
    // Pos stays where it was.
    if (!Whole)
      return false;
    Line = Text.substr(Pos);
    Pos = Text.size();
    return true;
  }
  Line = Text.substr(Pos, End - Pos);
  // CR LF is stepped over as one end; taken as two it would give an empty line, which ends the
  // header in ReadDscHeader.
  Pos = End + (Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n' ? 2 : 1);
  return true;
}

bool Blank(char C) {
  return C == ' ' || C == '\t';
}

// Cuts the next blank-delimited word off the front of S.
std::string_view NextWord(std::string_view& S) {
  // When nothing is left the word is empty, which Number and Integer both refuse, so callers need
  // no check of their own for a missing word.
  S = TrimBlanks(S);
  std::size_t I = 0;
  while (I < S.size() && !Blank(S[I]))
    ++I;
  std::string_view Word = S.substr(0, I);
  S = TrimBlanks(S.substr(I));
  return Word;
}

// A PostScript number as the comments write it: sign, digits with or without a point,
// exponent. Anything else (names, hexadecimal, "inf", a value past the double range) is no
// number.
std::optional<double> Number(std::string_view W) {
  std::size_t I = 0, Digits = 0;
  if (I < W.size() && (W[I] == '+' || W[I] == '-'))
    ++I;
  // std::from_chars takes no leading '+', so the sign is left out here and applied at the return:
  // "-.5e1" is parsed as ".5e1", giving 5, and returned as -5.
  const std::size_t MantissaAt = I;
  while (I < W.size() && W[I] >= '0' && W[I] <= '9')
    ++I, ++Digits;
  if (I < W.size() && W[I] == '.')
    for (++I; I < W.size() && W[I] >= '0' && W[I] <= '9'; ++I)
      ++Digits;
  // Refuses a lone sign or point and the empty word; from here on W[0] exists.
  if (Digits == 0)
    return std::nullopt;
  if (I < W.size() && (W[I] == 'e' || W[I] == 'E')) {
    ++I;
    if (I < W.size() && (W[I] == '+' || W[I] == '-'))
      ++I;
    std::size_t ExpDigits = 0;
    while (I < W.size() && W[I] >= '0' && W[I] <= '9')
      ++I, ++ExpDigits;
    if (ExpDigits == 0)
      return std::nullopt;
  }
  if (I != W.size())
    return std::nullopt;
  double V = 0;
  auto R = std::from_chars(W.data() + MantissaAt, W.data() + W.size(), V);
  if (R.ec != std::errc() || R.ptr != W.data() + W.size())
    return std::nullopt;
  return W[0] == '-' ? -V : V;
}

// The whole word must be a decimal integer within 64 bits: "3.0" stops at the point and gives
// none, as does a value out of range. The '+' is removed because std::from_chars does not accept
// it.
std::optional<std::int64_t> Integer(std::string_view W) {
  std::int64_t V = 0;
  if (!W.empty() && W[0] == '+')
    W.remove_prefix(1);
  auto R = std::from_chars(W.data(), W.data() + W.size(), V);
  if (W.empty() || R.ec != std::errc() || R.ptr != W.data() + W.size())
    return std::nullopt;
  return V;
}

// Four numbers, or none.
std::optional<DscBox> Box(std::string_view Value) {
  DscBox B{};
  for (double& V : B) {
    std::optional<double> N = Number(NextWord(Value));
    // A box is never half filled: three numbers give none. Words after the fourth number are not
    // looked at.
    if (!N)
      return std::nullopt;
    V = *N;
  }
  return B;
}

// A text comment as written, without the parentheses around it.
std::string Text(std::string_view Value) {
  if (Value.size() >= 2 && Value.front() == '(' && Value.back() == ')')
    Value = Value.substr(1, Value.size() - 2);
  return std::string(Value);
}

// Both views point into the text being read, so a Comment must not outlive it; what is kept is
// copied into strings.
struct Comment {
  std::string_view Keyword; // between "%%" and ":"
  std::string_view Value;   // after ":", without blanks around it
};

// A "%%Keyword: value" line.
std::optional<Comment> Split(std::string_view Line) {
  if (Line.substr(0, 2) != "%%")
    return std::nullopt;
  // The first colon divides, so a value such as "10:30" keeps its own. A line without a colon is
  // no Comment.
  std::size_t Colon = Line.find(':');
  if (Colon == std::string_view::npos)
    return std::nullopt;
  return Comment{Line.substr(2, Colon - 2), TrimBlanks(Line.substr(Colon + 1))};
}

// The comments that become fields, each taken once: from the header, or when the header
// defers it or gives no value for it, from the trailer.
enum class Key {
  BoundingBox,
  HiResBoundingBox,
  Creator,
  Title,
  CreationDate,
  LanguageLevel,
  Pages,
  Count
};
// In the order of Key, since KeyOf turns the index found here into the enumerator. A new key needs
// its name at the same place, and a case in Store and Given.
constexpr std::string_view KeyNames[] = {"BoundingBox",  "HiResBoundingBox", "Creator", "Title",
                                         "CreationDate", "LanguageLevel",    "Pages"};

std::optional<Key> KeyOf(std::string_view Keyword) {
  for (std::size_t I = 0; I < static_cast<std::size_t>(Key::Count); ++I)
    if (KeyNames[I] == Keyword)
      return static_cast<Key>(I);
  return std::nullopt;
}

// Overwrites the field, also with none when a box or number does not parse. Integers come from the
// first word only, so "3 1" stores 3.
void Store(DscComments& D, Key K, std::string_view Value) {
  switch (K) {
  case Key::BoundingBox:
    D.BoundingBox = Box(Value);
    break;
  case Key::HiResBoundingBox:
    D.HiResBoundingBox = Box(Value);
    break;
  case Key::Creator:
    D.Creator = Text(Value);
    break;
  case Key::Title:
    D.Title = Text(Value);
    break;
  case Key::CreationDate:
    D.CreationDate = Text(Value);
    break;
  case Key::LanguageLevel:
    D.LanguageLevel = Integer(NextWord(Value));
    break;
  case Key::Pages:
    D.Pages = Integer(NextWord(Value));
    break;
  case Key::Count:
    break;
  }
}

// Whether the field of K holds a value.
bool Given(const DscComments& D, Key K) {
  // An empty text still counts as given, because the optional holds a string; a box or number that
  // did not parse does not.
  switch (K) {
  case Key::BoundingBox:
    return D.BoundingBox.has_value();
  case Key::HiResBoundingBox:
    return D.HiResBoundingBox.has_value();
  case Key::Creator:
    return D.Creator.has_value();
  case Key::Title:
    return D.Title.has_value();
  case Key::CreationDate:
    return D.CreationDate.has_value();
  case Key::LanguageLevel:
    return D.LanguageLevel.has_value();
  case Key::Pages:
    return D.Pages.has_value();
  case Key::Count:
    break;
  }
  return false;
}

constexpr std::string_view PlateColors[] = {"Cyan", "Magenta", "Yellow", "Black"};

// "%%CyanPlate: file" and the other three of a DCS 1 main file; "%%PlateFile: (Color) EPS
// Local file" or "... EPS #offset length" of DCS 2.
bool Plate(const Comment& C, DscComments& D) {
  // "Plate" has 5 letters, so "CyanPlate" must be 4 + 5 = 9 long. The length is tested first
  // because substr throws when it starts past the end of a shorter keyword.
  for (std::string_view Color : PlateColors)
    if (C.Keyword.size() == Color.size() + 5 && C.Keyword.substr(0, Color.size()) == Color &&
        C.Keyword.substr(Color.size()) == "Plate") {
      D.Plates.push_back({std::string(Color), std::string(C.Value), std::nullopt, std::nullopt});
      return true;
    }
  if (C.Keyword != "PlateFile")
    return false;
  std::string_view V = C.Value;
  DscPlate P;
  // Parentheses allow blanks in a colour. For "(Cyan) EPS #100 50" Close is 5, the colour is the 4
  // characters from 1, and V becomes "EPS #100 50". Without a closing parenthesis all the rest is
  // colour and V is empty.
  if (!V.empty() && V.front() == '(') {
    std::size_t Close = V.find(')');
    P.Color = V.substr(1, Close == std::string_view::npos ? V.npos : Close - 1);
    V = Close == std::string_view::npos ? std::string_view() : TrimBlanks(V.substr(Close + 1));
  } else {
    P.Color = NextWord(V);
  }
  // Rest is a trial copy: V moves on only when the word is the expected one, so a file name that
  // stands there instead is kept whole.
  std::string_view Rest = V;
  if (NextWord(Rest) == "EPS")
    V = Rest;
  if (!V.empty() && V.front() == '#') {
    std::string_view Place = V.substr(1);
    // A missing or malformed number leaves its field empty; the plate is listed all the same.
    P.Offset = Integer(NextWord(Place));
    P.Size = Integer(NextWord(Place));
  } else {
    Rest = V;
    if (NextWord(Rest) == "Local")
      V = Rest;
    P.File = std::string(V);
  }
  D.Plates.push_back(std::move(P));
  return true;
}

void AppendText(std::string& Out, const std::optional<std::string>& S) {
  if (S)
    AppendJsonString(Out, *S);
  else
    Out += "null";
}

void AppendInteger(std::string& Out, const std::optional<std::int64_t>& V) {
  if (V)
    AppendJsonNumber(Out, *V);
  else
    Out += "null";
}

void AppendBox(std::string& Out, const std::optional<DscBox>& B) {
  if (!B) {
    Out += "null";
    return;
  }
  Out += '[';
  for (std::size_t I = 0; I < B->size(); ++I) {
    if (I > 0)
      Out += ',';
    AppendJsonNumber(Out, (*B)[I]);
  }
  Out += ']';
}

} // namespace

DscComments ReadDscHeader(std::string_view Head, bool Whole) {
  DscComments D;
  std::size_t Pos = 0;
  std::string_view Line;
  if (!NextLine(Head, Whole, Pos, Line) || Line.substr(0, 2) != "%!")
    return D;
  D.PostScript = true;
  std::string_view First = Line.substr(2);
  // For "%!PS-Adobe-3.0 EPSF-3.0" Word is "PS-Adobe-3.0" and First keeps "EPSF-3.0".
  std::string_view Word = NextWord(First);
  if (Word.substr(0, 9) == "PS-Adobe-")
    D.Version = std::string(Word);
  if (First.substr(0, 4) == "EPSF")
    D.Epsf = std::string(First);
  bool Seen[static_cast<std::size_t>(Key::Count)] = {};
  while (NextLine(Head, Whole, Pos, Line)) {
    // The header also ends at the first line that is empty or does not start with '%'. A line with
    // a single '%' does not end it; Split passes it over.
    if (Line.empty() || Line[0] != '%' || Line.substr(0, 13) == "%%EndComments")
      break;
    std::optional<Comment> C = Split(Line);
    if (!C || Plate(*C, D))
      continue;
    const bool Deferred = C->Value == "(atend)";
    // Keywords without a field of their own are listed too, each once.
    if (Deferred) {
      bool Listed = false;
      for (const std::string& K : D.Deferred)
        Listed = Listed || K == C->Keyword;
      if (!Listed)
        D.Deferred.emplace_back(C->Keyword);
    }
    std::optional<Key> K = KeyOf(C->Keyword);
    if (!K || Seen[static_cast<std::size_t>(*K)])
      continue;
    // Marked even when the value is deferred or does not parse, so a later header line with the
    // same keyword is ignored and the field stays open for the trailer.
    Seen[static_cast<std::size_t>(*K)] = true;
    if (!Deferred)
      Store(D, *K, C->Value);
  }
  return D;
}

void ReadDscTrailer(std::string_view Tail, bool Whole, DscComments& D) {
  if (!D.PostScript)
    return;
  bool Open[static_cast<std::size_t>(Key::Count)];
  // Fixed before the trailer is read: header values are kept, while of several trailer lines for
  // one open field the last one counts.
  for (std::size_t I = 0; I < static_cast<std::size_t>(Key::Count); ++I)
    Open[I] = !Given(D, static_cast<Key>(I));
  std::size_t Pos = 0, TrailerAt = std::string_view::npos;
  std::string_view Line;
  if (!Whole)
    NextLine(Tail, true, Pos, Line); // cut where the window begins
  // Runs to the end so that the last trailer line wins, since an embedded document may bring its
  // own. Pos is already past the line, so TrailerAt is where the following one starts. The tail's
  // last line is taken even without a line end.
  while (NextLine(Tail, true, Pos, Line))
    if (Line.substr(0, 9) == "%%Trailer" && TrimBlanks(Line.substr(9)).empty())
      TrailerAt = Pos;
  if (TrailerAt == std::string_view::npos)
    return;
  Pos = TrailerAt;
  while (NextLine(Tail, true, Pos, Line)) {
    std::optional<Comment> C = Split(Line);
    // A deferral here has no later place to point to; stored, it would become the text "atend" in
    // a field such as Title.
    if (!C || C->Value == "(atend)")
      continue;
    if (std::optional<Key> K = KeyOf(C->Keyword); K && Open[static_cast<std::size_t>(*K)])
      Store(D, *K, C->Value);
  }
}

// Fields without a value are written as null and empty lists as [], so the members are the same
// for every record.
void AppendDscJson(std::string& Out, const DscComments& D) {
  Out += "{\"version\":";
  AppendText(Out, D.Version);
  Out += ",\"epsf\":";
  AppendText(Out, D.Epsf);
  Out += ",\"bounding_box\":";
  AppendBox(Out, D.BoundingBox);
  Out += ",\"hires_bounding_box\":";
  AppendBox(Out, D.HiResBoundingBox);
  Out += ",\"deferred\":[";
  for (std::size_t I = 0; I < D.Deferred.size(); ++I) {
    if (I > 0)
      Out += ',';
    AppendJsonString(Out, D.Deferred[I]);
  }
  Out += "],\"creator\":";
  AppendText(Out, D.Creator);
  Out += ",\"title\":";
  AppendText(Out, D.Title);
  Out += ",\"creation_date\":";
  AppendText(Out, D.CreationDate);
  Out += ",\"language_level\":";
  AppendInteger(Out, D.LanguageLevel);
  Out += ",\"pages\":";
  AppendInteger(Out, D.Pages);
  Out += ",\"plates\":[";
  for (std::size_t I = 0; I < D.Plates.size(); ++I) {
    const DscPlate& P = D.Plates[I];
    Out += I > 0 ? ",{\"color\":" : "{\"color\":";
    AppendJsonString(Out, P.Color);
    Out += ",\"file\":";
    AppendText(Out, P.File);
    Out += ",\"offset\":";
    AppendInteger(Out, P.Offset);
    Out += ",\"size\":";
    AppendInteger(Out, P.Size);
    Out += '}';
  }
  Out += "]}";
}
