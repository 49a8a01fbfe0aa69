#pragma once

#include "support/stringt.h"

#include <array>

// The four numbers of a "%%BoundingBox" comment, in its order: lower-left x and y,
// upper-right x and y.
struct BBox {
  std::array<double, 4> Values{};
};

// What a PostScript file without a bounding-box comment among its header comments gets.
inline constexpr BBox DefaultBox = {{0, 0, 72, 72}};
// What a box comment that gives no box reads as: one that does not hold four numbers, or a
// deferred one that the trailer does not give.
inline constexpr BBox NoBox = {{NumErr, NumErr, NumErr, NumErr}};

// Reads the box of a plate, from the comments of its PostScript (eps/dsc_model.h): the
// header's box, a deferred one from the trailer, the default box when the header has no box
// comment, NoBox when the comment gives none. When the file cannot be opened, is not a
// regular file, is too large for 32-bit positions or is not PostScript (a file shorter than
// a binary header is not), reports it, leaves Box as it was and returns true.
[[nodiscard]] bool ReadBoundingBox(const Path& Name, BBox& Box);
