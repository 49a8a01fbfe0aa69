#include "postscript/line_reader.h"

#include <cstddef>
#include <cstdint>

Str255 Avanzo;

namespace {

bool IsLineEnd(char C) {
  return C == '\r' || C == '\n';
}

// Position (1-based) of the first CR or LF of S from From on; its length + 1 when none.
std::size_t FindLineEnd(const Str255& S, std::size_t From) {
  std::size_t I = From;
  while (I <= S.Length() && !IsLineEnd(S.At(I)))
    ++I;
  return I;
}

} // namespace

void ReadLine(File& F, Str255& S) {
  S = Avanzo;
  std::size_t I = FindLineEnd(S, 1);
  const bool WasEmpty = S.Empty();
  if (I > S.Length()) {
    // The refill goes straight into the free tail of S: no buffer besides S and Avanzo.
    const std::size_t Held = S.Length();
    std::int32_t Got = 0;
    BlockRead(F, S.Data() + Held, static_cast<std::int32_t>(Str255::Capacity() - Held), Got);
    S.SetLength(Held + static_cast<std::size_t>(Got));
    if (WasEmpty) {
      // The previous call ended on line ends, so the rest of that run starts this refill.
      std::size_t Lead = 0;
      while (Lead < S.Length() && IsLineEnd(S.At(Lead + 1)))
        ++Lead;
      S.Delete(1, Lead);
      I = 1;
    }
    I = FindLineEnd(S, I);
  }
  std::size_t J = I;
  while (J <= S.Length() && IsLineEnd(S.At(J)))
    ++J;
  Avanzo = J <= S.Length() ? S.View().substr(J - 1) : std::string_view();
  S.Truncate(I - 1);
}
