#pragma once

#include "dos/runtime.h"
#include "support/stringt.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// A file of bytes walked line by line, each line with its own line end (CR LF, a lone CR or
// a lone LF; LF CR is two), so that a line can be copied, replaced or left out to the byte
// and everything else reaches the output exactly as it was. A line is what lies between
// line ends, whatever its length; it is judged by its first 255 characters.
//
// The bytes before the current line that are to be copied collect in the buffer and go to
// Out in large blocks; without Out the walk only reads.
struct LineWalk {
  // A walk over a whole large file reads and writes in blocks of the larger size, which
  // the file services hand to the system directly, without a copy through their window.
  static constexpr std::size_t BufferSize = 65536;
  static constexpr std::size_t WholeFileSize = 1 << 20;

  LineWalk(File& In, File* Out, std::size_t Size = BufferSize);

  File& In;
  File* Out;
  std::size_t Capacity; // of Buf
  std::unique_ptr<char[]> Buf;
  std::int64_t Base = 0; // the file position of Buf[0]
  std::size_t Pos = 0;   // the start of the current line, or of what is left of it
  std::size_t End = 0;   // the end of the bytes read
  std::size_t Keep = 0;  // bytes from here to Pos still go to Out
  std::size_t CrAt = 0;  // the next CR at or after the last search, End for none
  std::size_t LfAt = 0;  // the same for LF
  bool Searched = false;
  bool AtLineStart = true; // Pos follows a line end, or is the file's start
  bool Drained = false;    // the file has nothing more to read
  bool EndedLine = true;   // the last line passed had a line end (the file's last may not)
  // The walk reads no further than this file position: the end of a section, or of the
  // main document in front of a DCS file's plates.
  std::int64_t Stop = INT64_MAX;
};

// Goes to the next line that begins with "%%" (the only lines that can change), copying the
// lines before it. Head receives its first 255 characters. False at the end of the file.
[[nodiscard]] bool NextLine(LineWalk& W, Str255& Head);
// The current line goes to the output unchanged, with its line end.
void CopyLine(LineWalk& W);
// The current line is left out, with its line end.
void DropLine(LineWalk& W);
// Text takes the place of the current line; its line end stays.
void ReplaceLine(LineWalk& W, std::string_view Text);
// The file position of the current line (after NextLine), or of the byte after the last line
// passed.
std::int64_t LineOffset(const LineWalk& W);
// Counted data: the next Count bytes, or the next Count lines with their line ends, go to
// the output as they stand, whatever they hold; fewer when the file ends first.
void CopyBytes(LineWalk& W, std::int64_t Count);
void CopyLines(LineWalk& W, std::int64_t Count);
// After ReplaceLine: Count bytes of the input from its position From follow the replaced
// line, then its line end once more when AddLineEnd (the bytes end without one). The walk
// goes on where it was.
void InsertAfterLine(LineWalk& W, std::int64_t From, std::int64_t Count, bool AddLineEnd);
// Hands what is left to copy to the output.
void EndWalk(LineWalk& W);
