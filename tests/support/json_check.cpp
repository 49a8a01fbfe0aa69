/*
 * Checks a JSON text by recursive descent, without building values. The readers share the position
 * I, which moves forward only: a reader that fails may leave it anywhere, since the failure is
 * passed up and ends the whole check. Value picks a reader by the next character, and Object and
 * Array call Value again for what they hold.
 */
#include "tests/support/json_check.h"

#include <cstddef>

namespace {

struct Reader {
  std::string_view T;
  std::size_t I = 0;
  int Depth = 0;

  bool More() const { return I < T.size(); }
  // The end of the text reads as character 0, which no rule accepts, so callers need no check of
  // their own.
  char Peek() const { return More() ? T[I] : '\0'; }
  void Space() {
    while (More() && (T[I] == ' ' || T[I] == '\t' || T[I] == '\n' || T[I] == '\r'))
      ++I;
  }
  bool Take(char C) {
    if (Peek() != C)
      return false;
    ++I;
    return true;
  }
  bool Literal(std::string_view L) {
    if (T.substr(I, L.size()) != L)
      return false;
    I += L.size();
    return true;
  }
  bool Digits() {
    std::size_t From = I;
    while (More() && T[I] >= '0' && T[I] <= '9')
      ++I;
    return I > From;
  }
  // A leading 0 ends the whole part: "01" is read as 0, and the 1 left over makes the caller fail.
  bool Number() {
    Take('-');
    if (Take('0')) {
    } else if (Peek() >= '1' && Peek() <= '9') {
      Digits();
    } else {
      return false;
    }
    if (Take('.') && !Digits())
      return false;
    if (Peek() == 'e' || Peek() == 'E') {
      ++I;
      if (!Take('+'))
        Take('-');
      if (!Digits())
        return false;
    }
    return true;
  }
  static bool Hex(char C) {
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
  }
  // One UTF-8 sequence of a string (RFC 3629), or false.
  bool Utf8() {
    auto B = [&](std::size_t K) { return static_cast<unsigned char>(T[I + K]); };
    auto Cont = [&](std::size_t K) { return I + K < T.size() && (B(K) & 0xC0) == 0x80; };
    const unsigned char C = B(0);
    std::size_t N = 0;
    if (C < 0x80)
      N = 1;
    else if (C >= 0xC2 && C <= 0xDF)
      N = 2;
    else if (C >= 0xE0 && C <= 0xEF)
      N = 3;
    else if (C >= 0xF0 && C <= 0xF4)
      N = 4;
    else
      return false;
    // Cont checks the bounds first, so a sequence cut off by the end of the text fails here,
    // before B(1) is read below.
    for (std::size_t K = 1; K < N; ++K)
      if (!Cont(K))
        return false;
    // The second byte has tighter limits after four lead bytes: they shut out overlong forms (E0,
    // F0), surrogates (ED) and values above U+10FFFF (F4). ED A0 80, for one, would be U+D800.
    if ((C == 0xE0 && B(1) < 0xA0) || (C == 0xED && B(1) > 0x9F) || (C == 0xF0 && B(1) < 0x90) ||
        (C == 0xF4 && B(1) > 0x8F))
      return false;
    I += N;
    return true;
  }
  bool String() {
    if (!Take('"'))
      return false;
    while (More()) {
      const auto C = static_cast<unsigned char>(T[I]);
      if (C == '"') {
        ++I;
        return true;
      }
      if (C < 0x20)
        return false;
      if (C == '\\') {
        ++I;
        const char E = Peek();
        ++I;
        if (E == 'u') {
          for (int K = 0; K < 4; ++K, ++I)
            if (!More() || !Hex(T[I]))
              return false;
        } else if (std::string_view("\"\\/bfnrt").find(E) == std::string_view::npos || E == 0) {
          return false;
        }
        continue;
      }
      if (!Utf8())
        return false;
    }
    return false;
  }
  bool Value() {
    // Bounds the recursion: 64 nested arrays pass, a 65th fails. Depth is not restored on that
    // path, as the failure ends the check.
    if (++Depth > 64)
      return false;
    Space();
    bool Ok = false;
    switch (Peek()) {
    case '{':
      Ok = Object();
      break;
    case '[':
      Ok = Array();
      break;
    case '"':
      Ok = String();
      break;
    case 't':
      Ok = Literal("true");
      break;
    case 'f':
      Ok = Literal("false");
      break;
    case 'n':
      Ok = Literal("null");
      break;
    default:
      Ok = Number();
    }
    --Depth;
    Space();
    return Ok;
  }
  bool Object() {
    Take('{');
    Space();
    if (Take('}'))
      return true;
    do {
      Space();
      if (!String())
        return false;
      Space();
      // Value skips the blanks on both sides of itself, so the comma or brace must come next.
      // After a comma a new key is required, so {"a":1,} fails.
      if (!Take(':') || !Value())
        return false;
    } while (Take(','));
    return Take('}');
  }
  bool Array() {
    Take('[');
    Space();
    if (Take(']'))
      return true;
    do {
      if (!Value())
        return false;
    } while (Take(','));
    return Take(']');
  }
};

} // namespace

bool ValidJson(std::string_view Text) {
  Reader R{Text};
  // Value has skipped trailing blanks, so anything left is a second value or garbage.
  return R.Value() && !R.More();
}
