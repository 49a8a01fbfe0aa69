/*
 * Turns a word into a double in two stages: a scan by hand checks the syntax and cuts out digits
 * and exponent, then std::from_chars converts a text rebuilt from those pieces. The range error
 * handling after the conversion relies on the exponent limit that the scan enforces. Value is
 * assigned only on the paths that return true.
 */
#include "eps/dsc_number.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>

namespace {

constexpr double RealMax = 1.7014118346046923e38; // 2^127
constexpr int MaxExponent = 63;

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

std::size_t SkipDigits(std::string_view W, std::size_t I) {
  while (I < W.size() && IsDigit(W[I]))
    ++I;
  return I;
}

} // namespace

bool ReadDscNumber(std::string_view W, double& Value) {
  std::size_t I = 0;
  bool Negative = false;
  if (I < W.size() && (W[I] == '+' || W[I] == '-'))
    Negative = W[I++] == '-';
  const std::size_t IntStart = I;
  I = SkipDigits(W, I);
  const std::string_view IntDigits = W.substr(IntStart, I - IntStart);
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
      // Tested after each digit, so Exponent never passes 639 (63 * 10 + 9) and cannot overflow,
      // however long the digits run.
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
  if (IntDigits.empty() && Fraction.empty()) {
    Value = 0; // a lone point
    return true;
  }

  // The digits and exponent as a plain decimal text, which converts with correct rounding.
  std::string Text(IntDigits.empty() ? "0" : IntDigits);
  // The sign stays out and a point always goes in: -12.5E-2 becomes 12.5e-2, and 7 becomes 7.e0.
  Text += '.';
  Text += Fraction;
  Text += 'e';
  Text += std::to_string(Exponent);
  double Magnitude = 0;
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Magnitude);
  if (Error == std::errc::result_out_of_range) {
    // Underflow becomes zero; overflow is beyond RealMax anyway.
    const std::size_t FirstDigit = Text.find_first_not_of("0.");
    const std::size_t Point = Text.find('.');
    // With the exponent within 63 either way, a nonzero integer part cannot underflow and a value
    // below 1 cannot overflow, so the first nonzero digit's side of the point tells the two apart.
    if (FirstDigit < Point)
      return false;
    Magnitude = 0;
  } else if (Error != std::errc() || End != Text.data() + Text.size()) {
    return false;
  }
  if (Magnitude > RealMax)
    return false;
  Value = Magnitude == 0 ? 0.0 : (Negative ? -Magnitude : Magnitude);
  return true;
}
