#pragma once

#include <cstdint>

inline std::int16_t Min(std::int16_t A, std::int16_t B) {
  return A <= B ? A : B;
}
inline std::int16_t Max(std::int16_t A, std::int16_t B) {
  return A >= B ? A : B;
}
inline std::int32_t LongMin(std::int32_t A, std::int32_t B) {
  return B < A ? B : A;
}

// True when Value lies outside Low..High (both included); always true when Low > High.
inline bool LongOutRange(std::int32_t Value, std::int32_t Low, std::int32_t High) {
  return Value < Low || Value > High;
}
