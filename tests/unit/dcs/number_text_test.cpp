// The texts of the DCS main file: bounding-box numbers and the directory part of a name.

#include "dcs/build_dcs.h"

#include <gtest/gtest.h>

namespace {

// Ties such as 1.2345 have no exact double, so the expected 1.235 follows the decimal as written
// and not the side on which the stored value falls. A negative value keeps its sign when its
// digits round away: -0.0004 gives -0, while 0.0004 gives 0.
TEST(NumberText, ThreeDecimalsRoundedHalfAwayFromZeroWithoutTrailingZeros) {
  struct Case {
    double Value;
    const char* Text;
  } const Cases[] = {
      {72, "72"},
      {0.5, "0.5"},
      {612.25, "612.25"},
      {0, "0"},
      {100, "100"},
      {-32767, "-32767"},
      {-1.5, "-1.5"},
      {1.234, "1.234"},
      {1.2344, "1.234"},
      {1.2345, "1.235"},
      {1.0005, "1.001"},
      {2.4445, "2.445"},
      {0.0004, "0"},
      {0.0005, "0.001"},
      {-0.0005, "-0.001"},
      {-0.0004, "-0"},
      {-0.0001, "-0"},
      {0.9995, "1"},
      {9.9996, "10"},
      {-9.9995, "-10"},
      {999.9999, "1000"},
      {1e-30, "0"},
      // Longer than 12 characters with three decimals: written in full.
      {99999999.9999, "100000000"},
      {1e8, "100000000"},
      {123456789.125, "123456789.125"},
      {1e11, "100000000000"},
      {-1e7, "-10000000"},
      {-12345678.5, "-12345678.5"},
      {1.7e38, "170000000000000000000000000000000000000"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(NumberText(C.Value), C.Text);
  }
}

// The separator itself is dropped, so D:IMG.EPS gives D while C:\IMAGE_C.EPS gives C:. A slash
// does not separate here, and a file in the root gives the same empty text as a bare name.
TEST(DirPart, IsTheNameBeforeItsLastColonOrBackslash) {
  struct Case {
    const char* Name;
    const char* Dir;
  } const Cases[] = {
      {"C:\\WORK\\IMAGE_C.EPS", "C:\\WORK"},
      {"C:\\IMAGE_C.EPS", "C:"},
      {"D:IMG.EPS", "D"},
      {"\\IMG.EPS", ""},
      {"IMG.EPS", ""},
      {"A/B", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(DirPart(C.Name).Str(), C.Dir);
  }
}

} // namespace
