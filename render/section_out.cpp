/*
 * Maps a section's own positions onto the output file, so that a writer can seek back and patch
 * what it wrote. Pos is where the next read or write goes. End is the furthest byte written, so a
 * rewrite near the start leaves the size alone.
 */
#include "render/section_out.h"

#include <algorithm>
#include <climits>

void StartSection(SectionOut& S, File& Out) {
  S = SectionOut();
  S.Out = &Out;
  S.Base = FilePos(Out);
  StartStars(S.Stars);
}

void EndSection(SectionOut& S) {
  EndStars(S.Stars, S.End);
}

bool SectionWrite(SectionOut& S, const void* Data, std::size_t Count) {
  if (S.Base + S.Pos + static_cast<std::int64_t>(Count) > INT32_MAX) {
    S.TooLarge = true;
    return false;
  }
  Seek(*S.Out, static_cast<std::int32_t>(S.Base + S.Pos));
  BlockWrite(*S.Out, Data, static_cast<std::int32_t>(Count));
  S.Pos += static_cast<std::int64_t>(Count);
  S.End = std::max(S.End, S.Pos);
  AdvanceStars(S.Stars, S.End);
  return true;
}

void SectionSeek(SectionOut& S, std::int64_t Pos) {
  S.Pos = std::max<std::int64_t>(0, Pos);
}

std::size_t SectionRead(SectionOut& S, void* Data, std::size_t Count) {
  if (S.Pos >= S.End)
    return 0;
  // Clipped to End, so that bytes the output holds past the section are not read.
  auto N = static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(Count), S.End - S.Pos));
  Seek(*S.Out, static_cast<std::int32_t>(S.Base + S.Pos));
  std::int32_t Got = 0;
  BlockRead(*S.Out, Data, N, Got);
  S.Pos += Got;
  return static_cast<std::size_t>(Got);
}
