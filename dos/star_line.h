#pragma once

// The line of stars that shows a section's bytes going by on StdOutput: one star per 4096
// bytes up to 64, and for a larger section 64 stars spread evenly over it, so that the line
// never passes one row of a screen. On a terminal the stars come as the bytes do; into a
// file or a pipe the line is written once, whole, when the section ends.

#include <cstdint>

inline constexpr std::int64_t BytesPerStar = 4096;
inline constexpr int MostStars = 64;

// How many stars stand for the first Done bytes of a section of Total bytes (a star is due
// as soon as its first byte is).
int StarsFor(std::int64_t Done, std::int64_t Total);

struct StarLine {
  std::int64_t Total = -1;          // unknown until the section ends when negative
  std::int64_t Unit = BytesPerStar; // the bytes a star stands for on a line of unknown size
  int Due = 0;                      // the stars that the bytes so far stand for
  int Drawn = 0;                    // the stars on the terminal
  bool Live = false;                // StdOutput is seen as it is written
};

// Starts the line of a section of Total bytes, or of a size learnt only at its end.
void StartStars(StarLine& S, std::int64_t Total = -1);
// The first Done bytes of the section are going by. A line of unknown size whose stars
// would pass the limit is drawn again, in place, with each star standing for twice as much.
void AdvanceStars(StarLine& S, std::int64_t Done);
// The section ended at Done bytes: the line gets its last stars (a line of unknown size
// those of a section of Done bytes, drawn again in place when they differ) and its end.
void EndStars(StarLine& S, std::int64_t Done);
