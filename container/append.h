#pragma once

#include "dos/runtime.h"

#include <cstdint>
#include <string_view>

// The block of every byte copy: one star is drawn for each. The bytes themselves move in
// larger transfers inside the run-time services (BlockCopy).
inline constexpr std::int32_t BufferSize = 4096;

// How a copy learns that its input ends before the count it was given.
enum class InputEnd : std::uint8_t {
  EmptyRead, // a read that brings nothing (its star is drawn before the read)
  Eof,       // and, before each block, the input at its end (no star for it)
};

// Copies Count bytes from In's position to Out's, a block of at most BufferSize at a time,
// drawing one star on StdOutput for each; returns how many bytes were not copied because
// the input ended first.
std::int32_t CopyBlocks(File& In, File& Out, std::int32_t Count, InputEnd End);

// Appends the whole file FileName at the output's current position, with a "Reading" line
// and one star per block. SecOffset receives the position where the section starts and
// SecLen its length; when the file cannot be opened both stay as the caller had them.
void ConcatFile(File& Out, std::string_view FileName, std::int32_t& SecOffset, std::int32_t& SecLen,
                std::string_view SecName);
