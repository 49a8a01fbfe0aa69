#include "eps/line_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

Str255 Avanzo;

namespace {

bool IsLineEnd(char C) {
  return C == '\r' || C == '\n';
}

// Index (0-based) of the first CR or LF of S from From on; its length when there is none.
std::size_t FindLineEnd(const Str255& S, std::size_t From) {
  const std::size_t Len = S.Length();
  if (From >= Len)
    return Len;
  const void* Start = S.Data() + From;
  const auto* Cr = static_cast<const char*>(std::memchr(Start, '\r', Len - From));
  const auto* Lf = static_cast<const char*>(std::memchr(Start, '\n', Len - From));
  const char* First = Cr == nullptr || (Lf != nullptr && Lf < Cr) ? Lf : Cr;
  return First == nullptr ? Len : static_cast<std::size_t>(First - S.Data());
}

// Keeps the characters of S from From on (0-based).
void CopyTail(const Str255& S, std::size_t From, Str255& To) {
  const std::size_t Count = From < S.Length() ? S.Length() - From : 0;
  std::memcpy(To.Data(), S.Data() + From, Count);
  To.SetLength(Count);
}

} // namespace

void ReadLine(File& F, Str255& S) {
  CopyTail(Avanzo, 0, S);
  std::size_t I = FindLineEnd(S, 0);
  if (I == S.Length()) {
    // The refill goes straight into the free tail of S: no buffer besides S and Avanzo.
    const bool WasEmpty = S.Empty();
    const std::size_t Held = S.Length();
    std::int32_t Got = 0;
    BlockRead(F, S.Data() + Held, static_cast<std::int32_t>(Str255::Capacity() - Held), Got);
    S.SetLength(Held + static_cast<std::size_t>(Got));
    if (WasEmpty) {
      // The previous call ended on line ends, so the rest of that run starts this refill.
      std::size_t Lead = 0;
      while (Lead < S.Length() && IsLineEnd(S.Data()[Lead]))
        ++Lead;
      S.Delete(1, Lead);
      I = 0;
      // What the line ends took from the refill is read once more, so that a line is
      // filled up to 255 characters wherever the refill began.
      const std::size_t Kept = S.Length();
      if (Lead > 0 && Kept > 0 && Kept < Str255::Capacity() && FindLineEnd(S, 0) == Kept &&
          !Eof(F)) {
        BlockRead(F, S.Data() + Kept, static_cast<std::int32_t>(Str255::Capacity() - Kept), Got);
        S.SetLength(Kept + static_cast<std::size_t>(Got));
      }
    }
    I = FindLineEnd(S, I);
  }
  // The whole run of line ends behind the line, in any mix and number, is consumed.
  std::size_t J = I;
  while (J < S.Length() && IsLineEnd(S.Data()[J]))
    ++J;
  CopyTail(S, J, Avanzo);
  S.Truncate(I);
}
