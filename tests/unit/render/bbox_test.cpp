/*
 * Checks the conversion of decimal words to whole thousandths of a point, and from there to text
 * and to whole points.
 */
#include "render/bbox.h"

#include <gtest/gtest.h>

namespace {

// Numbers as gs and box comments write them, to thousandths away from zero, and the whole
// points around them.
TEST(BboxNumbers, RoundingAndWholePoints) {
  struct Case {
    const char* Word;
    const char* Text;
    std::int64_t Floor, Ceil;
  } const Cases[] = {
      {"287.999881", "288.000", 288, 288},
      {"-0.00011", "0.000", 0, 0},
      {"-0.0005", "-0.001", -1, 0},
      {"14.2915", "14.292", 14, 15},
      {"14.291890", "14.292", 14, 15},
      {"-20.3945", "-20.395", -21, -20},
      {"718.325868", "718.326", 718, 719},
      {"0", "0.000", 0, 0},
      {"+3", "3.000", 3, 3},
      {".5", "0.500", 0, 1},
      {"-0", "0.000", 0, 0},
      {"1.0004999", "1.000", 1, 1},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Word);
    // Starts at a value that no case expects, so a call that reports success without storing a
    // result fails.
    Milli V = 99;
    ASSERT_TRUE(ReadMilli(K.Word, V));
    EXPECT_EQ(MilliText(V), K.Text);
    // Rounding to thousandths comes first: 287.999881 becomes 288.000, whose floor is 288, not
    // 287.
    EXPECT_EQ(FloorPoints(V), K.Floor);
    EXPECT_EQ(CeilPoints(V), K.Ceil);
  }
  for (const char* Bad : {"", "-", ".", "1e3", "12a", "1.2.3", "(atend)", "99999999"}) {
    SCOPED_TRACE(Bad);
    Milli V = 0;
    EXPECT_FALSE(ReadMilli(Bad, V));
  }
}

} // namespace
