/*
 * Appends arbitrary bytes and numbers to a caller's string as JSON text. The string writer walks
 * its input once, and each step escapes one byte, copies one whole UTF-8 sequence or re-encodes
 * one stray byte, so it always moves forward. The number writers format into a local buffer and
 * append just the characters produced.
 */
#include "support/json.h"

#include <charconv>
#include <cmath>

namespace {

// The length of the well-formed UTF-8 sequence at the start of B, or 0 when its first
// byte does not begin one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8Length(std::string_view B) {
  auto At = [&](std::size_t I) { return static_cast<unsigned char>(B[I]); };
  // Checks the bound before reading, so a sequence cut off by the end of B gives 0 instead of a
  // read past it.
  auto Tail = [&](std::size_t I) { return I < B.size() && (At(I) & 0xC0) == 0x80; };
  // B must not be empty; the caller's loop condition sees to that.
  const unsigned char C = At(0);
  if (C < 0x80)
    return 1;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so the range starts at 0xC2.
  if (C >= 0xC2 && C <= 0xDF)
    return Tail(1) ? 2 : 0;
  if (C >= 0xE0 && C <= 0xEF) {
    if (!Tail(1) || !Tail(2))
      return 0;
    const unsigned char D = At(1);
    if ((C == 0xE0 && D < 0xA0) || (C == 0xED && D > 0x9F))
      return 0;
    return 3;
  }
  if (C >= 0xF0 && C <= 0xF4) {
    if (!Tail(1) || !Tail(2) || !Tail(3))
      return 0;
    const unsigned char D = At(1);
    if ((C == 0xF0 && D < 0x90) || (C == 0xF4 && D > 0x8F))
      return 0;
    return 4;
  }
  return 0;
}

void AppendEscape(std::string& Out, unsigned char C) {
  static constexpr char Hex[] = "0123456789abcdef";
  switch (C) {
  case '\b':
    Out += "\\b";
    return;
  case '\f':
    Out += "\\f";
    return;
  case '\n':
    Out += "\\n";
    return;
  case '\r':
    Out += "\\r";
    return;
  case '\t':
    Out += "\\t";
    return;
  default:
    Out += "\\u00";
    Out += Hex[C >> 4];
    Out += Hex[C & 15];
  }
}

} // namespace

void AppendJsonString(std::string& Out, std::string_view Bytes) {
  Out += '"';
  std::size_t I = 0;
  while (I < Bytes.size()) {
    const auto C = static_cast<unsigned char>(Bytes[I]);
    if (C < 0x20 || C == 0x7F) {
      AppendEscape(Out, C);
      ++I;
    } else if (C == '"' || C == '\\') {
      Out += '\\';
      Out += static_cast<char>(C);
      ++I;
    } else if (std::size_t N = Utf8Length(Bytes.substr(I)); N > 0) {
      Out.append(Bytes.substr(I, N));
      I += N;
    } else {
      // A Latin-1 byte from 0x80 to 0xFF, as UTF-8.
      Out += static_cast<char>(0xC0 | (C >> 6));
      // 0xE9 becomes 0xC3 0xA9.
      Out += static_cast<char>(0x80 | (C & 0x3F));
      ++I;
    }
  }
  Out += '"';
}

void AppendJsonNumber(std::string& Out, double V) {
  // JSON has no notation for infinities or NaN.
  if (!std::isfinite(V)) {
    Out += "null";
    return;
  }
  if (V == 0)
    V = 0; // -0 as 0
  char Buf[32];
  auto R = std::to_chars(Buf, Buf + sizeof Buf, V);
  Out.append(Buf, R.ptr);
}

void AppendJsonNumber(std::string& Out, std::int64_t V) {
  char Buf[24];
  auto R = std::to_chars(Buf, Buf + sizeof Buf, V);
  Out.append(Buf, R.ptr);
}
