#include "eps/line_walk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A comment line's head and the CR LF behind it are always in the buffer together.
constexpr std::size_t Lookahead = Str255::Capacity() + 2;

bool IsLineEnd(char C) {
  return C == '\r' || C == '\n';
}

void Put(File& F, const char* Data, std::size_t Count) {
  BlockWrite(F, Data, static_cast<std::int32_t>(Count));
}

// What is due for the output up to the current position goes there.
void Flush(LineWalk& W) {
  if (W.Out != nullptr && W.Pos > W.Keep)
    Put(*W.Out, W.Buf.get() + W.Keep, W.Pos - W.Keep);
  W.Keep = W.Pos;
}

// Makes at least Need bytes from Pos on available, unless the file ends before: what is
// due goes to the output, the rest moves to the front and the buffer is filled up.
void Fill(LineWalk& W, std::size_t Need) {
  if (W.End - W.Pos >= Need || W.Drained)
    return;
  Flush(W);
  const std::size_t Left = W.End - W.Pos;
  std::memmove(W.Buf.get(), W.Buf.get() + W.Pos, Left);
  W.Base += static_cast<std::int64_t>(W.Pos);
  W.Pos = W.Keep = 0;
  W.End = Left;
  W.Searched = false;
  while (W.End - W.Pos < Need && !W.Drained) {
    const std::int64_t Room =
        std::min<std::int64_t>(static_cast<std::int64_t>(W.Capacity - W.End),
                               W.Stop - W.Base - static_cast<std::int64_t>(W.End));
    std::int32_t Got = 0;
    if (Room > 0)
      BlockRead(W.In, W.Buf.get() + W.End, static_cast<std::int32_t>(Room), Got);
    W.End += static_cast<std::size_t>(Got);
    W.Drained = Got == 0 || Eof(W.In) || W.Base + static_cast<std::int64_t>(W.End) >= W.Stop;
  }
}

std::size_t Next(const LineWalk& W, char C, std::size_t From) {
  const void* Found = std::memchr(W.Buf.get() + From, C, W.End - From);
  return Found == nullptr ? W.End
                          : static_cast<std::size_t>(static_cast<const char*>(Found) - W.Buf.get());
}

// The first CR or LF at or after From, End when the buffer holds none. Each character is
// searched for again only once the walk has passed its last find, so that a file with one
// kind of line end costs one search per line.
std::size_t LineEndFrom(LineWalk& W, std::size_t From) {
  if (!W.Searched || W.CrAt < From)
    W.CrAt = Next(W, '\r', From);
  if (!W.Searched || W.LfAt < From)
    W.LfAt = Next(W, '\n', From);
  W.Searched = true;
  return W.CrAt < W.LfAt ? W.CrAt : W.LfAt;
}

// Moves Pos over the rest of the line's text, to its line end or the end of the file;
// unless Copy, what it passes is not due for the output.
void PassText(LineWalk& W, bool Copy) {
  if (!Copy)
    Flush(W);
  for (;;) {
    std::size_t E = LineEndFrom(W, W.Pos);
    W.Pos = E;
    if (!Copy)
      W.Keep = W.Pos;
    if (E < W.End || W.Drained)
      return;
    Fill(W, Lookahead);
    if (W.Pos == W.End)
      return;
  }
}

// Moves Pos over the line end at Pos, if any: CR LF, CR or LF.
void PassLineEnd(LineWalk& W, bool Copy) {
  W.EndedLine = W.Pos < W.End;
  if (W.Pos == W.End)
    return;
  if (W.Buf[W.Pos] == '\r' && W.Pos + 1 == W.End)
    Fill(W, 2);
  const bool CrLf = W.Buf[W.Pos] == '\r' && W.Pos + 1 < W.End && W.Buf[W.Pos + 1] == '\n';
  W.Pos += CrLf ? 2 : 1;
  if (!Copy)
    W.Keep = W.Pos;
  W.AtLineStart = true;
}

} // namespace

LineWalk::LineWalk(File& F, File* Target, std::size_t Size)
    : In(F), Out(Target), Capacity(Size), Buf(new char[Size]), Base(FilePos64(F)) {}

bool NextLine(LineWalk& W, Str255& Head) {
  Head = "";
  // Only a "%" behind a line end (or at the very start) can begin a comment line: the walk
  // goes from one "%" to the next and never looks at the lines in between.
  for (;;) {
    Fill(W, Lookahead);
    if (W.Pos == W.End)
      return false;
    const char* B = W.Buf.get();
    if (W.AtLineStart && W.Pos + 1 < W.End && B[W.Pos] == '%' && B[W.Pos + 1] == '%')
      break;
    // A "%" in the last byte waits for the byte after it, unless the file ends there.
    const std::size_t Limit = W.Drained ? W.End : W.End - 1;
    std::size_t Q = W.Pos + 1;
    for (; Q < Limit; ++Q) {
      const void* Found = std::memchr(B + Q, '%', Limit - Q);
      if (Found == nullptr) {
        Q = Limit;
        break;
      }
      Q = static_cast<std::size_t>(static_cast<const char*>(Found) - B);
      if (IsLineEnd(B[Q - 1]) && Q + 1 < W.End && B[Q + 1] == '%')
        break;
    }
    W.AtLineStart = IsLineEnd(B[Q - 1]);
    W.Pos = Q;
    if (Q < Limit) {
      // A line found far from where the search began may start close to the end of what
      // was read: its head is judged whole, never by the bytes left in the block.
      Fill(W, Lookahead);
      break;
    }
  }
  const std::size_t E = LineEndFrom(W, W.Pos);
  const std::size_t Len = E - W.Pos < Str255::Capacity() ? E - W.Pos : Str255::Capacity();
  Head = std::string_view(W.Buf.get() + W.Pos, Len);
  return true;
}

void CopyLine(LineWalk& W) {
  PassText(W, true);
  PassLineEnd(W, true);
}

void DropLine(LineWalk& W) {
  PassText(W, false);
  PassLineEnd(W, false);
}

void ReplaceLine(LineWalk& W, std::string_view Text) {
  Flush(W);
  if (W.Out != nullptr)
    Put(*W.Out, Text.data(), Text.size());
  PassText(W, false);
  PassLineEnd(W, true);
}

std::int64_t LineOffset(const LineWalk& W) {
  return W.Base + static_cast<std::int64_t>(W.Pos);
}

void CopyBytes(LineWalk& W, std::int64_t Count) {
  if (Count <= 0)
    return;
  while (Count > 0) {
    Fill(W, 1);
    if (W.Pos == W.End)
      break;
    const std::size_t Take = static_cast<std::size_t>(
        std::min<std::int64_t>(Count, static_cast<std::int64_t>(W.End - W.Pos)));
    W.Pos += Take;
    Count -= static_cast<std::int64_t>(Take);
  }
  // The data may end inside a line: what follows it is no line start.
  W.AtLineStart = W.Pos > 0 && IsLineEnd(W.Buf[W.Pos - 1]);
  W.Searched = false;
}

void CopyLines(LineWalk& W, std::int64_t Count) {
  for (; Count > 0; --Count) {
    Fill(W, 1);
    if (W.Pos == W.End)
      break;
    CopyLine(W);
  }
}

void InsertAfterLine(LineWalk& W, std::int64_t From, std::int64_t Count, bool AddLineEnd) {
  const std::string LineEnd(W.Buf.get() + W.Keep, W.Pos - W.Keep);
  Flush(W);
  if (W.Out == nullptr)
    return;
  const std::int64_t Back = FilePos64(W.In);
  Seek64(W.In, From);
  char Piece[4096];
  while (Count > 0) {
    const auto Want = static_cast<std::int32_t>(std::min<std::int64_t>(Count, sizeof Piece));
    BlockRead(W.In, Piece, Want);
    Put(*W.Out, Piece, static_cast<std::size_t>(Want));
    Count -= Want;
  }
  if (AddLineEnd)
    Put(*W.Out, LineEnd.data(), LineEnd.size());
  Seek64(W.In, Back);
}

void EndWalk(LineWalk& W) {
  Flush(W);
}
