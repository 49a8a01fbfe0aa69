#pragma once

#include "dos/runtime.h"

#include <cstdint>
#include <string_view>

// The header's offsets and lengths are signed 32-bit numbers: every section of an EPS file
// with binary part must end by the largest of them.
inline constexpr std::int64_t LastSectionEnd = INT32_MAX;

// The block of every byte copy. The bytes themselves move in larger transfers inside the
// run-time services (BlockCopy).
inline constexpr std::int32_t BufferSize = 4096;

// How a copy learns that its input ends before the count it was given.
enum class InputEnd : std::uint8_t {
  EmptyRead, // a read that brings nothing (its star is drawn before the read)
  Eof,       // and, before each block, the input at its end (no star for it)
};

// Copies Count bytes from In's position to Out's, a block of at most BufferSize at a time,
// with the line of stars of a section of Count bytes on StdOutput (dos/star_line.h), which
// it ends; returns how many bytes were not copied because the input ended first.
std::int32_t CopyBlocks(File& In, File& Out, std::int32_t Count, InputEnd End);

// Appends the whole file FileName at the output's current position, with a "Reading" line
// and its line of stars. SecOffset receives the position where the section starts and
// SecLen its length; when the file cannot be opened both stay as the caller had them.
void ConcatFile(File& Out, std::string_view FileName, std::int32_t& SecOffset, std::int32_t& SecLen,
                std::string_view SecName);

// How a file that is to become a section stands after OpenSection.
enum class SectionInput : std::uint8_t {
  Ready,   // open at its start
  Missing, // cannot be opened and may be left out: the append reports it
  Refused, // reported; closed
};

// Opens a file that a writer is to append whole as a section, before the writer creates its
// output, so that a build that could only give a file nobody can use leaves the output as
// it was. Refused, with a message: what is not a regular file (a folder, a pipe, a device),
// an empty file (a section of length 0 is none at all), a file whose section would end past
// what the header can say (End: where it begins, moved on by its size), and, when Needed,
// a file that cannot be opened. Only regular files are opened, so a pipe that nobody writes
// does not hold the run.
[[nodiscard]] SectionInput OpenSection(File& In, std::string_view Name, bool Needed,
                                       std::int64_t& End);
