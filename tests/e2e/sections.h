#pragma once

// Fixtures shared by the tests of extraction and building: section bytes that differ
// from section to section, and the progress lines of a copy.

#include "tests/support/e2e.h"

#include <cstdint>
#include <string>

// Count bytes that depend on Seed and on their position, so that swapped, shifted or
// truncated sections never compare equal.
inline std::string Pattern(std::size_t Count, char Seed) {
  std::string S(Count, '\0');
  std::uint32_t X = static_cast<unsigned char>(Seed) * 2654435761u + 1;
  for (char& C : S) {
    X = X * 1103515245u + 12345u;
    C = static_cast<char>(X >> 24);
  }
  return S;
}

// One star per 4096 bytes up to 64, and 64 for a larger section, then the line end.
inline std::string Stars(std::size_t Bytes) {
  const std::size_t Count = Bytes <= 64 * 4096 ? (Bytes + 4095) / 4096 : 64;
  return std::string(Count, '*') + "\r\n";
}

// A DOS EPS with its sections in the order TIFF, PostScript, WMF (a preview first is common
// in real files); an empty section is absent from the header.
struct SectionFile {
  std::string PS, TIFF, WMF;

  int TIFFAt() const { return 30; }
  int PSAt() const { return TIFFAt() + static_cast<int>(TIFF.size()); }
  int WMFAt() const { return PSAt() + static_cast<int>(PS.size()); }
  std::string Bytes() const {
    auto Len = [](const std::string& S) { return static_cast<int>(S.size()); };
    return EpsHeader(PS.empty() ? 0 : PSAt(), Len(PS), WMF.empty() ? 0 : WMFAt(), Len(WMF),
                     TIFF.empty() ? 0 : TIFFAt(), Len(TIFF)) +
           TIFF + PS + WMF;
  }
};

// PostScript of three blocks, TIFF of one, WMF of two.
inline SectionFile ThreeSections() {
  return {Pattern(3 * 4096 - 5, 'P'), Pattern(100, 'T'), Pattern(4097, 'W')};
}
