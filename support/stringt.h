#pragma once

#include "support/bounded_string.h"

#include <cstdint>
#include <string_view>

using Path = BoundedString<64>;
using Str255 = BoundedString<255>;
using FileExt = BoundedString<3>;

// The value of a number whose text does not convert.
inline constexpr std::int16_t NumErr = -32767;

// Deletes leading blanks (code 32 only).
template <std::size_t N> void LTrimm(BoundedString<N>& S) {
  std::size_t I = 0;
  while (I < S.Length() && S.At(I + 1) == ' ')
    ++I;
  S.Delete(1, I);
}

// Upper-cases a to z; every other byte stays.
template <std::size_t N> void CapS(BoundedString<N>& S) {
  for (std::size_t I = 1; I <= S.Length(); ++I)
    if (S.At(I) >= 'a' && S.At(I) <= 'z')
      S.At(I) = static_cast<char>(S.At(I) - 32);
}

// Adds "." and Ext unless the name holds a "." anywhere.
void PutExt(Path& Name, const FileExt& Ext);
// Strips everything up to the last ":" or "\".
void NoDir(Path& Name);
// Cuts the name before its first ".".
void NoExt(Path& Name);
// True when the name (its first 64 characters) holds "?" or "*".
bool HasWildCards(const Path& Name);
