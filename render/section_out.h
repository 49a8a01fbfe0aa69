#pragma once

// A preview section being written into the output from its current position on: positions
// are the section's own, and its line of stars on StdOutput grows with it (a section whose
// size is learnt only at its end: dos/star_line.h).

#include "dos/runtime.h"
#include "dos/star_line.h"

#include <cstddef>
#include <cstdint>

struct SectionOut {
  File* Out = nullptr;
  std::int32_t Base = 0; // where the section starts in the output
  std::int64_t Pos = 0;
  std::int64_t End = 0;
  StarLine Stars;
  bool TooLarge = false; // a write would have ended past the header's largest offset
};

void StartSection(SectionOut& S, File& Out);
// Ends the line of stars, at the section's size.
void EndSection(SectionOut& S);
// Writes at the section's position; false (nothing written) past byte 2147483647.
[[nodiscard]] bool SectionWrite(SectionOut& S, const void* Data, std::size_t Count);
void SectionSeek(SectionOut& S, std::int64_t Pos);
std::size_t SectionRead(SectionOut& S, void* Data, std::size_t Count);

// Little-endian fields, for the records that are built in memory before they are written.
struct LittleEndian {
  unsigned char* At;
  void U16(unsigned V) {
    *At++ = static_cast<unsigned char>(V & 0xFF);
    *At++ = static_cast<unsigned char>((V >> 8) & 0xFF);
  }
  void U32(std::uint32_t V) {
    U16(V & 0xFFFF);
    U16(V >> 16);
  }
};
