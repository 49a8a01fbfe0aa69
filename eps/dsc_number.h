#pragma once

#include <string_view>

// Reads a whole word as a number of the structuring comments: an optional sign, a mantissa
// (digits with an optional point and more digits, or a point and digits; a lone point is 0)
// and an optional exponent ("E" or "e", an optional sign, digits). The value is the double
// nearest to the decimal text, and zero is always positive zero. Nothing here follows the
// locale. False when the word does not match, its exponent part lies outside -63..63, or its
// magnitude exceeds 2^127, the largest that a box value may have.
[[nodiscard]] bool ReadDscNumber(std::string_view Word, double& Value);
