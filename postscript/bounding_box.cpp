#include "postscript/bounding_box.h"

#include "command/batch.h"
#include "eps/eps_header.h"
#include "eps/line_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// A number is the double nearest to its decimal text (to nearest, ties to even); one whose
// magnitude comes out above 2^127, the largest that a box value may have, is no number.
constexpr double RealMax = 1.7014118346046923e38; // 2^127
// The exponent part of a number, taken by itself, must lie within this range.
constexpr int MaxExponent = 63;

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

std::size_t SkipDigits(std::string_view W, std::size_t I) {
  while (I < W.size() && IsDigit(W[I]))
    ++I;
  return I;
}

// Converts a whole word: an optional sign, a mantissa (digits with an optional point and
// more digits, or a point and digits), and an optional exponent ("E" or "e", an optional
// sign, digits). False when the word does not match, its exponent part lies outside
// -63..63 or its value exceeds RealMax.
bool ConvertNumber(std::string_view W, double& Value) {
  std::size_t I = 0;
  bool Negative = false;
  if (I < W.size() && (W[I] == '+' || W[I] == '-'))
    Negative = W[I++] == '-';
  const std::size_t IntStart = I;
  I = SkipDigits(W, I);
  std::string_view IntDigits = W.substr(IntStart, I - IntStart);
  std::string_view Fraction;
  if (I < W.size() && W[I] == '.') {
    const std::size_t FracStart = ++I;
    I = SkipDigits(W, I);
    Fraction = W.substr(FracStart, I - FracStart);
  } else if (IntDigits.empty()) {
    return false; // no mantissa at all
  }
  int Exponent = 0;
  if (I < W.size() && (W[I] == 'E' || W[I] == 'e')) {
    ++I;
    bool NegativeExp = false;
    if (I < W.size() && (W[I] == '+' || W[I] == '-'))
      NegativeExp = W[I++] == '-';
    const std::size_t ExpStart = I;
    for (; I < W.size() && IsDigit(W[I]); ++I) {
      Exponent = Exponent * 10 + (W[I] - '0');
      if (Exponent > MaxExponent)
        return false;
    }
    if (I == ExpStart)
      return false;
    if (NegativeExp)
      Exponent = -Exponent;
  }
  if (I != W.size())
    return false;
  if (SkipDigits(IntDigits, 0) == 0 && Fraction.empty()) {
    Value = 0; // a lone point
    return true;
  }

  // The digits and exponent as a plain decimal text, which converts with correct rounding.
  std::string Text(IntDigits.empty() ? "0" : IntDigits);
  Text += '.';
  Text += Fraction;
  Text += 'e';
  Text += std::to_string(Exponent);
  double Magnitude = 0;
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Magnitude);
  if (Error == std::errc::result_out_of_range) {
    // Underflow becomes zero; overflow is beyond RealMax anyway.
    std::size_t FirstDigit = Text.find_first_not_of("0.");
    std::size_t Point = Text.find('.');
    if (FirstDigit < Point)
      return false;
    Magnitude = 0;
  } else if (Error != std::errc() || End != Text.data() + Text.size()) {
    return false;
  }
  if (Magnitude > RealMax)
    return false;
  // Zero is always positive zero.
  Value = Magnitude == 0 ? 0.0 : (Negative ? -Magnitude : Magnitude);
  return true;
}

} // namespace

double NextNumber(Str255& S) {
  std::string_view V = S.View();
  std::size_t I = V.find(' ');
  if (I == std::string_view::npos)
    I = V.size();
  double Value = 0;
  if (!ConvertNumber(V.substr(0, I), Value))
    Value = NumErr;
  while (I < V.size() && V[I] == ' ')
    ++I;
  S.Delete(1, I);
  return Value;
}

bool EndOfComments(File& F, Str255& Line) {
  ReadLine(F, Line);
  std::string_view V = Line.View();
  return V.size() < 2 || V.substr(0, 2) != "%%" || V.substr(0, 13) == "%%EndComments";
}

namespace {

// The box comment's value: what follows character 15 (in a well-formed comment the blank
// after the colon, which goes whatever it is), without leading blanks.
void ReadBoxValues(Str255& Line, BBox& Box) {
  Line.Delete(1, 15);
  LTrimm(Line);
  for (double& Value : Box.Values)
    Value = NextNumber(Line);
}

bool Deferred(const Str255& Line) {
  std::string_view Value = Line.View().substr(std::min<std::size_t>(14, Line.Length()));
  Value.remove_prefix(std::min(Value.find_first_not_of(' '), Value.size()));
  return Value.substr(0, 7) == "(atend)";
}

bool StartsWith(const Str255& Line, std::string_view Word) {
  return Line.View().substr(0, Word.size()) == Word;
}

// A deferred box is given after the document's last "%%Trailer", outside the documents
// that it includes, before the end of its PostScript section (End). Box keeps what it has
// when no trailer gives one.
void ReadTrailerBox(File& F, std::int64_t End, BBox& Box) {
  int Depth = 0;
  bool InTrailer = false;
  Str255 Line;
  for (;;) {
    if (FilePos(F) - static_cast<std::int64_t>(Avanzo.Length()) >= End ||
        (Eof(F) && Avanzo.Empty()))
      return;
    ReadLine(F, Line);
    if (StartsWith(Line, "%%BeginDocument")) {
      ++Depth;
    } else if (StartsWith(Line, "%%EndDocument")) {
      Depth = Depth > 0 ? Depth - 1 : 0;
    } else if (Depth == 0 && StartsWith(Line, "%%Trailer")) {
      InTrailer = true;
    } else if (Depth == 0 && InTrailer && StartsWith(Line, "%%BoundingBox:")) {
      ReadBoxValues(Line, Box);
    }
  }
}

} // namespace

bool ReadBoundingBox(const Path& Name, BBox& Box) {
  File F;
  if (OpenOrReport(F, Name, Access::ReadOnly))
    return true;
  // A pipe or a device would be read until someone writes or closes it; a file that the
  // 32-bit positions cannot reach to its end cannot be read to its trailer.
  if (!IsDiskFile(F)) {
    Message(Name, " is not a regular file");
    Close(F);
    return true;
  }
  if (FileSize(F) == INT32_MAX) {
    Message(Name, " is too large: an EPS file with binary part ends by byte ", INT32_MAX);
    Close(F);
    return true;
  }
  HeaderBytes Bytes{};
  std::int32_t Got = 0;
  BlockRead(F, Bytes.data(), EPSHeaderSize, Got);
  EPSHeader Header = DecodeHeader(Bytes);
  const bool Binary = Got == EPSHeaderSize && Header.Marker == EPSMarker;
  // Nothing but the marker and the PostScript offset counts for the header comments: the
  // scan is not bounded by the section's length (the trailer's is).
  if (Got == EPSHeaderSize)
    Seek(F, Binary ? Header.PSOffset : 0);

  Avanzo = "";
  Str255 Line;
  if (Got == EPSHeaderSize)
    ReadLine(F, Line);
  if (Line.View().substr(0, 2) != "%!") {
    Message(Name, " is not a PostScript file");
    Close(F);
    return true;
  }
  Box = DefaultBox;
  bool Found = false;
  bool AtEnd = false;
  // One line more is read after the comment used; it is not looked at.
  while (!EndOfComments(F, Line) && !Found) {
    if (Line.View().substr(2, 11) != "BoundingBox")
      continue;
    AtEnd = Deferred(Line);
    ReadBoxValues(Line, Box);
    Found = true;
  }
  if (AtEnd) {
    const std::int64_t End = Binary ? std::int64_t{Header.PSOffset} + Header.PSLen : INT64_MAX;
    ReadTrailerBox(F, End, Box);
  }
  Close(F);
  return false;
}
