// A rendered build onto a symbolic link: one that leads to no file yet, and one that leads to
// a file. A build that fails or is interrupted leaves the link and whatever it names as they
// were; one that succeeds writes the file the link names, and the link stays a link.

#include "tests/e2e/render_support.h"
#include "tests/support/e2e.h"

#include <csignal>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

const std::string Head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n";
const std::string Old = "the file that the link names";

class BuildLinks : public E2E {
protected:
  void SetUp() override {
    E2E::SetUp();
    fs::create_directories(C("work/sub"));
    Put(C("work/good.eps"), Head + "1 1 5 5 rectfill\n");
    Put(C("work/bad.eps"), Head + "foo\n");
    Put(C("work/loop.eps"), Head + "{ } loop\n");
  }

  // DEST.EPS as a link to SUB/Target.EPS, which holds Old or is not there.
  void MakeLink(bool ToAFile) {
    fs::remove(C("work/dest.eps"));
    fs::remove(C("work/sub/Target.EPS"));
    fs::create_symlink("sub/Target.EPS", C("work/dest.eps"));
    if (ToAFile)
      Put(C("work/sub/Target.EPS"), Old);
  }

  // The link still leads where it led, and the file it names is as it was.
  void ExpectAsItWas(bool ToAFile) {
    ASSERT_TRUE(fs::is_symlink(C("work/dest.eps"))) << "the link is gone";
    EXPECT_EQ(fs::read_symlink(C("work/dest.eps")), "sub/Target.EPS");
    if (ToAFile)
      EXPECT_EQ(Get(C("work/sub/Target.EPS")), Old);
    else
      EXPECT_FALSE(fs::exists(fs::symlink_status(C("work/sub/Target.EPS")))) << "a half-made file";
    std::vector<std::string> Left;
    for (const auto& E : fs::directory_iterator(C("work/sub")))
      if (E.path().filename() != "Target.EPS")
        Left.push_back(E.path().filename());
    EXPECT_EQ(Left, std::vector<std::string>{}) << "a temporary file is left";
  }
};

TEST_F(BuildLinks, AFailedBuildLeavesTheLinkAndItsFile) {
  NEED_TOOLS("gs");
  for (const bool ToAFile : {false, true}) {
    SCOPED_TRACE(ToAFile ? "a link to a file" : "a link that leads nowhere");
    MakeLink(ToAFile);
    RunResult R = Vokt({"dest", "/b", "/ebad", "/r"});
    EXPECT_EQ(R.Err, "VOKT: Ghostscript error in C:\\WORK\\BAD.EPS: /undefined in foo\r\n");
    EXPECT_EQ(R.Status, 2);
    ExpectAsItWas(ToAFile);
    // And one that succeeds writes what the link names.
    R = Vokt({"dest", "/b", "/egood", "/r"});
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
    ASSERT_TRUE(fs::is_symlink(C("work/dest.eps")));
    EXPECT_EQ(fs::read_symlink(C("work/dest.eps")), "sub/Target.EPS");
    EXPECT_EQ(Get(C("work/sub/Target.EPS")).substr(0, 4), "\xC5\xD0\xD3\xC6");
  }
}

TEST_F(BuildLinks, AnInterruptedBuildLeavesTheLinkAndItsFile) {
  NEED_TOOLS("gs");
  for (const bool ToAFile : {false, true}) {
    for (int Signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(ToAFile ? "a link to a file" : "a link that leads nowhere") +
                   ", signal " + std::to_string(Signal));
      MakeLink(ToAFile);
      Process P(VoktLaunch({"dest", "/b", "/eloop", "/r"}));
      // Mid-render: gs is busy with the loop.
      ASSERT_TRUE(WaitUntil(
          [&] {
            for (pid_t Gs : ProcessesOf(Env["VOKT_DRIVE_C"]))
              if (DescendsFrom(Gs, P.Pid()) && CpuTicks(Gs) > 20)
                return true;
            return false;
          },
          20));
      kill(P.Pid(), Signal);
      const RunResult R = P.Finish();
      EXPECT_EQ(R.Status, Signal == SIGINT || Signal == SIGTERM ? 255 : 128 + Signal);
      ExpectAsItWas(ToAFile);
      EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(Env["VOKT_DRIVE_C"]).empty(); }, 10))
          << "gs runs on";
    }
  }
}

} // namespace
