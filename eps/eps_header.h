#pragma once

#include "dos/runtime.h"

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr std::int32_t EPSMarker = static_cast<std::int32_t>(0xC6D3D0C5u);
inline constexpr std::int32_t EPSHeaderSize = 30;

// The 30-byte DOS EPS binary header, at offset 0, little-endian.
struct EPSHeader {
  std::int32_t Marker = 0;
  std::int32_t PSOffset = 0;
  std::int32_t PSLen = 0;
  std::int32_t WMFOffset = 0;
  std::int32_t WMFLen = 0;
  std::int32_t TIFFOffset = 0;
  std::int32_t TIFFLen = 0;
  std::uint16_t Checksum = 0;
};

using HeaderBytes = std::array<unsigned char, EPSHeaderSize>;

EPSHeader DecodeHeader(const HeaderBytes& Bytes);
HeaderBytes EncodeHeader(const EPSHeader& H);

// A header for a file about to be written: marker, checksum 0xFFFF, sections absent.
EPSHeader ProvisionalHeader();

// Writes the 30 header bytes at the file's current position.
void WriteHeader(File& F, const EPSHeader& H);

// The test by which the report calls a section (offset, length) of a file of Size bytes
// corrupted, and extraction warns of it: the offset lies outside 30 to Size - 1, or the
// end outside 30 to Size. The fields are the header's signed 32-bit values; the file may be
// larger than they reach.
bool SectionCorrupted(std::int32_t Offset, std::int32_t Length, std::int64_t Size);

// What a file without a binary header is to the caller: a file it cannot take (a failure of
// the run), or what its report finds the file to be.
enum class NoBinaryPart { Refusal, Finding };

// Reads the header of an open file positioned at 0. False when it has a binary header
// (the file stays open at offset 30); true otherwise, after one message and closing it.
[[nodiscard]] bool ReadHeader(std::string_view FileName, File& F, EPSHeader& H,
                              NoBinaryPart Without = NoBinaryPart::Refusal);
