// The number parser of the structuring comments over the words of arbitrary text, and the
// three-decimal text of the DCS main file over the values it returns (and over raw doubles up to
// 2^127, the box values' range, for inputs that begin with the byte 255). Each number is compared
// with the C library's conversion, and each text with a rounding of the value's shortest
// fixed-point digits done here.

#include "dcs/build_dcs.h"
#include "eps/dsc_number.h"
#include "fuzz/fuzz_drive.h"
#include "support/stringt.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr double RealMax = 1.7014118346046923e38;

const std::regex NumberWord(R"(^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]*)([eE]([+-]?)([0-9]+))?$)");

// What the word should read as: NumErr unless it is a number up to 2^127 in magnitude
// whose exponent part lies within -63..63.
double Expected(const std::string& Word, bool& Tiny) {
  Tiny = false;
  std::smatch M;
  if (!std::regex_match(Word, M, NumberWord))
    return NumErr;
  if (M[5].matched) {
    std::string Digits = M[5].str();
    std::size_t First = Digits.find_first_not_of('0');
    if (First != std::string::npos && (Digits.size() - First > 2 || std::stoi(Digits) > 63))
      return NumErr;
  }
  const std::string Mantissa = M[1].str();
  if (Mantissa.find_first_of("0123456789") == std::string::npos)
    return 0; // a lone point
  double V = std::strtod(Word.c_str(), nullptr);
  if (std::fabs(V) > RealMax)
    return NumErr;
  Tiny = std::fabs(V) < 1e-300;
  return V == 0 ? 0.0 : V;
}

// The text's blank-separated words, each read as a number.
std::vector<std::string> Words(std::string_view Text) {
  std::vector<std::string> W;
  std::size_t I = 0;
  while (I <= Text.size()) {
    const std::size_t E = std::min(Text.find(' ', I), Text.size());
    W.emplace_back(Text.substr(I, E - I));
    I = E + 1;
  }
  return W;
}

double Read(const std::string& Word) {
  double V = NumErr;
  if (!ReadDscNumber(Word, V))
    return NumErr;
  return V;
}

void CheckNumbers(std::string_view Text) {
  for (const std::string& Word : Words(Text)) {
    const double V = Read(Word);
    bool Tiny = false;
    const double Want = Expected(Word, Tiny);
    Expect(V == Want || (Tiny && V == 0), "the number's value");
    Expect(!std::signbit(V) || V != 0, "a zero with a sign");
  }
}

// Rounds the shortest fixed-point digits of V (below 2^53) half away from zero to three
// decimals and drops the trailing zeros and point.
std::string ThreeDecimals(double V) {
  char Buf[400];
  auto R = std::to_chars(Buf, Buf + sizeof Buf, std::fabs(V), std::chars_format::fixed);
  std::string T(Buf, R.ptr);
  std::size_t Point = T.find('.');
  if (Point == std::string::npos) {
    Point = T.size();
    T += '.';
  }
  T.resize(std::max(T.size(), Point + 5), '0');
  const bool Up = T[Point + 4] >= '5';
  std::string Digits = T.substr(0, Point) + T.substr(Point + 1, 3);
  for (std::size_t K = Digits.size(); Up && K-- > 0;) {
    if (Digits[K] != '9') {
      ++Digits[K];
      break;
    }
    Digits[K] = '0';
    if (K == 0)
      Digits.insert(0, 1, '1');
  }
  std::string Out = (V < 0 ? "-" : "") + Digits.substr(0, Digits.size() - 3) + "." +
                    Digits.substr(Digits.size() - 3);
  while (Out.back() == '0')
    Out.pop_back();
  if (Out.back() == '.')
    Out.pop_back();
  return Out;
}

const std::regex TextForm(R"(^-?(0|[1-9][0-9]*)(\.[0-9]{0,2}[1-9])?$)");

void CheckText(double V) {
  if (!std::isfinite(V) || std::fabs(V) > RealMax || (V == 0 && std::signbit(V)))
    return; // not a value that a box may hold
  const std::string T = NumberText(V);
  Expect(std::regex_match(T, TextForm), "the form of a number text");
  Expect((T[0] == '-') == (V < 0), "the sign of a number text");
  const double Back = std::strtod(T.c_str(), nullptr);
  Expect(std::fabs(Back - V) <= 0.0005 + std::fabs(V) * 0x1p-50, "a number text's value");
  // From 2^53 on, the fixed-point text is the exact binary value, not the shortest digits.
  if (std::fabs(V) < 0x1p53)
    Expect(T == ThreeDecimals(V), "a number text's rounding");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view B = Bytes(Data, Size);
  if (!B.empty() && static_cast<unsigned char>(B[0]) == 255) {
    for (std::size_t At = 1; At + 8 <= B.size(); At += 8) {
      double V;
      std::memcpy(&V, B.data() + At, 8);
      CheckText(V);
    }
    return 0;
  }
  CheckNumbers(B);
  // The values of the words, as the DCS builder writes a plate's box.
  for (const std::string& Word : Words(B))
    CheckText(Read(Word));
  return 0;
}
