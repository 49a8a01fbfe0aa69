// Two comment movers at once, and a file that another writer changes while the mover reads
// it. One run is held just before a read of its input (in its first pass, or in its second,
// when its temporary file exists) while the other runs to its end: every input ends
// unchanged or with its own complete result, and a run that cannot put its result in
// place says so.

#include "tests/e2e/fault_matrix.h"

namespace {

class MoveOverlap : public FaultMatrix {
protected:
  std::string Temp() const { return C("work/atend.$$$"); }
  const std::string Progress = "Reading C:\\WORK\\ATEND.EPS\r\nRewriting C:\\WORK\\ATEND.EPS\r\n";

  // In the first pass: the third read, before the temporary file is made.
  std::function<bool(int)> FirstPass() const {
    return [this](int Reads) { return Reads >= 3 && !HostFileExists(Temp()); };
  }
  // In the second pass: the first read once the temporary file is there.
  std::function<bool(int)> SecondPass() const {
    return [this](int) { return HostFileExists(Temp()); };
  }
  // Runs the held mover on C:\WORK\ATEND.EPS with Other run while it waits; false where
  // no process can be traced (the test is then skipped, in CI failed).
  bool Overlap(const std::function<bool(int)>& When, const std::function<void()>& Other) {
    Status = RunHoldingAt({"atend", "/s"}, C("work/atend.eps"), When, Other);
    return Status != -1;
  }
  int Status = -1;
};

#define NEED_TRACING(Ran)                                                                          \
  if (!(Ran))                                                                                      \
  SKIP_TEST("no process can be traced here")

TEST_F(MoveOverlap, TwoRunsOnOneFile) {
  const std::string InUse =
      "VOKT: cannot rewrite C:\\WORK\\ATEND.EPS: C:\\WORK\\ATEND.$$$ is in use by another run\r\n";
  {
    SCOPED_TRACE("the second run comes while the first writes its result");
    RunResult Second;
    NEED_TRACING(Overlap(SecondPass(), [&] { Second = Vokt({"atend", "/s"}); }));
    EXPECT_EQ(Second.Out, Banner() + Progress);
    EXPECT_EQ(Second.Err, InUse);
    EXPECT_EQ(Second.Status, 2);
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(Err(), "");
    EXPECT_TRUE(Get(C("work/atend.eps")) == AtEndOut) << "not the first run's result";
    EXPECT_FALSE(HostFileExists(Temp()));
  }
  Put(C("work/atend.eps"), AtEndIn);
  {
    SCOPED_TRACE("the second run ends while the first reads");
    RunResult Second;
    NEED_TRACING(Overlap(FirstPass(), [&] { Second = Vokt({"atend", "/s"}); }));
    EXPECT_EQ(Second.Err, "");
    EXPECT_EQ(Second.Status, 0);
    EXPECT_EQ(Status, 2);
    EXPECT_EQ(Out(), Banner() + Progress);
    EXPECT_EQ(Err(), "VOKT: cannot rewrite C:\\WORK\\ATEND.EPS: it changed while being read\r\n");
    EXPECT_TRUE(Get(C("work/atend.eps")) == AtEndOut) << "not the second run's result";
    EXPECT_FALSE(HostFileExists(Temp()));
  }
}

// ATEND.EPS and ATEND.PS both make ATEND.$$$.
TEST_F(MoveOverlap, TwoFilesThatShareATemporaryName) {
  std::string OtherIn, OtherOut;
  DeferredText(300000, OtherIn, OtherOut);
  ASSERT_NE(OtherIn, AtEndIn);
  for (const bool Writing : {true, false}) {
    SCOPED_TRACE(Writing ? "the other file comes while the first writes its result"
                         : "the other file is done while the first reads");
    Put(C("work/atend.eps"), AtEndIn);
    Put(C("work/atend.ps"), OtherIn);
    RunResult Second;
    NEED_TRACING(Overlap(Writing ? SecondPass() : FirstPass(), [&] {
      Second = Vokt({"atend.ps", "/s"});
    }));
    EXPECT_EQ(Status, 0);
    EXPECT_EQ(Err(), "");
    EXPECT_TRUE(Get(C("work/atend.eps")) == AtEndOut) << "not its own result";
    EXPECT_EQ(Second.Status, Writing ? 2 : 0);
    if (Writing) {
      EXPECT_EQ(Second.Err, "VOKT: cannot rewrite C:\\WORK\\ATEND.PS: C:\\WORK\\ATEND.$$$ is in "
                            "use by another run\r\n");
      EXPECT_TRUE(Get(C("work/atend.ps")) == OtherIn) << "changed";
    } else {
      EXPECT_EQ(Second.Err, "");
      EXPECT_TRUE(Get(C("work/atend.ps")) == OtherOut) << "not its own result";
    }
    EXPECT_FALSE(HostFileExists(Temp()));
  }
}

// While the mover reads ATEND.EPS, a build writes a new ATEND.EPS: the build's file stays.
TEST_F(MoveOverlap, AFileRebuiltBetweenThePasses) {
  std::string Built;
  RunResult Build;
  NEED_TRACING(Overlap(FirstPass(), [&] {
    Build = Vokt({"atend", "/b", "/esrc", "/tsrc"});
    Built = Get(C("work/atend.eps"));
  }));
  EXPECT_EQ(Build.Err, "");
  ASSERT_EQ(Built.substr(0, 4), "\xC5\xD0\xD3\xC6");
  EXPECT_EQ(Status, 2);
  EXPECT_EQ(Err(), "VOKT: cannot rewrite C:\\WORK\\ATEND.EPS: it changed while being read\r\n");
  EXPECT_TRUE(Get(C("work/atend.eps")) == Built) << "the build's result is lost";
  EXPECT_FALSE(HostFileExists(Temp()));
}

// Someone else removes the temporary file while the mover writes it and puts another file
// under its name: the mover finds it out before the rename, and neither file is touched.
TEST_F(MoveOverlap, ATemporaryFileReplacedWhileItIsWritten) {
  NEED_TRACING(Overlap(SecondPass(), [&] {
    std::filesystem::remove(Temp());
    Put(Temp(), "someone else's");
  }));
  EXPECT_EQ(Status, 2);
  EXPECT_EQ(Err(), "VOKT: cannot rewrite C:\\WORK\\ATEND.EPS: C:\\WORK\\ATEND.$$$ was replaced "
                   "while being written\r\n");
  EXPECT_TRUE(Get(C("work/atend.eps")) == AtEndIn) << "the input changed";
  EXPECT_EQ(Get(Temp()), "someone else's");
}

} // namespace
