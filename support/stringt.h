#pragma once

#include "support/bounded_string.h"

#include <cstdint>
#include <string>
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

// a to z upper-cased, A to Z lower-cased; every other byte as it is (DOS names know no
// other letters).
char UpCase(char C);
char LoCase(char C);
std::string UpperCase(std::string_view S);
std::string LowerCase(std::string_view S);

// Upper-cases a to z; every other byte stays.
template <std::size_t N> void CapS(BoundedString<N>& S) {
  for (std::size_t I = 1; I <= S.Length(); ++I)
    S.At(I) = UpCase(S.At(I));
}

// Adds "." and Ext unless the name holds a "." anywhere.
void PutExt(Path& Name, const FileExt& Ext);
// Strips everything up to the last ":" or "\".
void NoDir(Path& Name);
// Cuts the name before its first ".".
void NoExt(Path& Name);
// True when S holds "?" or "*" (a Path: its first 64 characters).
bool HasWildCards(std::string_view S);

// S without the blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view S);
