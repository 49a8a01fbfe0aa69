#pragma once

#include "dos/runtime.h"

#include <cstdint>
#include <string_view>

// The block of every byte copy: one star is drawn for each. The bytes themselves move in
// larger transfers inside the run-time services (BlockCopy).
inline constexpr std::int32_t BufferSize = 4096;

// Appends the whole file FileName at the output's current position, with a "Reading" line
// and one star per block. SecOffset receives the position where the section starts and
// SecLen its length; when the file cannot be opened both stay as the caller had them.
void ConcatFile(File& Out, std::string_view FileName, std::int32_t& SecOffset, std::int32_t& SecLen,
                std::string_view SecName);
