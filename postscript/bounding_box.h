#pragma once

#include "dos/runtime.h"
#include "support/stringt.h"

#include <array>

// The four numbers of a "%%BoundingBox" comment, in its order: lower-left x and y,
// upper-right x and y.
struct BBox {
  std::array<double, 4> Values{};
};

// What a PostScript file without a bounding-box comment among its header comments gets.
inline constexpr BBox DefaultBox = {{0, 0, 72, 72}};

// Reads the box of the file's first header "%%BoundingBox" comment, behind a binary header
// if it has one, or the default box when there is none; a deferred box, "(atend)", from
// the document's trailer, and when the trailer gives none, the four values NumErr. When
// the file cannot be opened, is not a regular file, is too large for 32-bit positions or
// is not PostScript (a file shorter than a binary header is not), reports it, leaves Box
// as it was and returns true.
[[nodiscard]] bool ReadBoundingBox(const Path& Name, BBox& Box);

// Reads the next line into Line; true when it ends the header comments.
[[nodiscard]] bool EndOfComments(File& F, Str255& Line);

// Takes the first blank-delimited word off the front of S and returns its value, or
// NumErr when it is not a number; S keeps what follows, without leading blanks.
double NextNumber(Str255& S);
