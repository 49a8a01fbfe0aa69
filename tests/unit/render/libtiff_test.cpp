// libtiff, loaded when first needed: the table of the library the program was built
// against, and the message and status of a run that cannot load it.

#include "render/libtiff.h"
#include "render/libtiff_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Libtiff, TheBuiltAgainstLibraryLoadsWhole) {
  const Libtiff& L = Tiff();
  EXPECT_EQ(std::string(L.GetVersion()).rfind("LIBTIFF", 0), 0U);
  // Its handlers are this program's: an error is kept, not written.
  EXPECT_EQ(L.ClientOpen("probe", "q", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
            nullptr);
  EXPECT_NE(TakeLibtiffError(), "");
  EXPECT_EQ(TakeLibtiffError(), "");
}

TEST(Libtiff, ARunThatCannotLoadItEndsWithItsNameAndStatus2) {
  struct Case {
    const char* Name;
    const char* Why; // a regular expression of the message
  };
  const Case Cases[] = {
      {"libvokt-absent.so.0", "VOKT: libtiff cannot be loaded \\(TIFF previews need it\\): "
                              "libvokt-absent\\.so\\.0: cannot open shared object file"},
      // A library that loads but is no libtiff.
      {"libz.so.1", "VOKT: libtiff cannot be loaded \\(TIFF previews need it\\): "
                    "libz\\.so\\.1 has no TIFFClientOpen"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EXIT(
        {
          SetLibtiffName(C.Name);
          (void)Tiff();
        },
        ::testing::ExitedWithCode(2), C.Why);
  }
}

} // namespace
