// Files that other programs change while VOKT reads them.

#include "dos/runtime.h"
#include "tests/unit/dos/runtime_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ChangingFiles : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    StartServices();
  }
};

// The size taken at the open promised more than is there: the at-end test must find the
// new end, or every loop that reads until it (the line reader's callers do) never ends.
TEST_F(ChangingFiles, AFileThatGetsShorterEndsWhereItNowEnds) {
  constexpr std::int32_t Before = 4 << 20; // larger than any read-ahead
  for (std::int32_t Cut : {0, 1000, Before / 2}) {
    SCOPED_TRACE(Cut);
    WriteHostFile(C("work/big"), std::string(static_cast<std::size_t>(Before), 'x'));
    File F;
    Assign(F, "BIG");
    Reset(F, Access::ReadOnly);
    ASSERT_EQ(IOResult(), 0);
    char Buf[4096];
    BlockRead(F, Buf, 10);
    std::filesystem::resize_file(C("work/big"), static_cast<std::uintmax_t>(Cut));
    std::int32_t Got = 0, Total = 10;
    while (!Eof(F) && Total < Before) {
      BlockRead(F, Buf, sizeof Buf, Got);
      Total += Got;
      if (Got == 0)
        break;
    }
    // What was read ahead before the cut is still delivered; then the file ends.
    EXPECT_TRUE(Eof(F));
    EXPECT_LT(Total, Before);
    EXPECT_GE(FilePos(F), Cut);
    EXPECT_EQ(FileSize(F), Cut);
    Close(F);
  }
}

} // namespace
