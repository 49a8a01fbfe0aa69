// The move-comments command meeting a full disk, the interrupt key and a kill: the input
// is never lost, and after its erase the complete result waits in the "$$$" file.

#include "tests/support/e2e.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <regex>
#include <sys/mount.h>
#include <thread>

namespace {

const std::regex RunError101(R"(Runtime error 101 at [^\r\n]*\.\r\n$)");

// PostScript of about Bytes bytes with LF line ends, a deferred comment at the top and its
// value at the end, and the text it becomes.
struct Rewrite {
  std::string In, Out;
};
Rewrite LargeFile(std::size_t Bytes) {
  Rewrite R;
  R.In = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n";
  R.Out = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 2 3 4\n%%EndComments\n";
  for (std::size_t I = 0; R.In.size() < Bytes; ++I) {
    std::string Line = std::to_string(I) + " 0 moveto (line " + std::to_string(I) + ") show";
    R.In += Line + "\n";
    R.Out += Line + "\n";
  }
  R.In += "%%Trailer\n%%BoundingBox: 1 2 3 4\n%%EOF\n";
  R.Out += "%%Trailer\n%%EOF\n";
  return R;
}

using MoveFaults = E2E;

TEST_F(MoveFaults, AFullDiskEndsWith101AndLeavesTheInput) {
  if (!MountTmpfs(Root + "/d", 128 * 1024))
    SKIP_TEST("no tmpfs can be mounted here");
  MapDrive('D', "\\");
  const Rewrite File = LargeFile(100 * 1024);
  Put(Drive('D', "image.eps"), File.In);
  RunResult R = Vokt({"d:image", "/s"});
  EXPECT_EQ(R.Status, 101);
  EXPECT_EQ(R.Out.rfind(Banner() + "Reading D:\\IMAGE.EPS\r\nRewriting D:\\IMAGE.EPS\r\n", 0), 0u);
  EXPECT_TRUE(std::regex_search(R.Out, RunError101)) << R.Out;
  EXPECT_EQ(Get(Drive('D', "image.eps")), File.In);
}

TEST_F(MoveFaults, AFileSizeLimitEndsWith101AndLeavesTheInput) {
  // The limit applies to the temporary file; the input is only read.
  const Rewrite File = LargeFile(200 * 1024);
  Put(C("work/image.eps"), File.In);
  RunResult R = RunProgram(
      "/bin/sh",
      {"-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"", VOKT_BINARY, "image", "/s"},
      C("work"), Env);
  EXPECT_EQ(R.Status, 101);
  EXPECT_TRUE(std::regex_search(R.Out, RunError101)) << R.Out;
  EXPECT_EQ(Get(C("work/image.eps")), File.In);
}

// Interrupted or killed at any moment: the input as it was, or the complete result under
// the input's name, or (between the erase and the rename) the complete result in the
// temporary file.
TEST_F(MoveFaults, InterruptsAtRandomMomentsNeverLoseTheFile) {
  const Rewrite File = LargeFile(6 << 20);
  const std::string Input = C("work/image.eps"), Temp = C("work/image.$$$");
  Put(Input, File.In);
  auto Start = std::chrono::steady_clock::now();
  RunResult Full = Vokt({"image", "/s"});
  const auto Took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - Start)
                        .count();
  ASSERT_EQ(Full.Status, 0);
  ASSERT_EQ(Get(Input), File.Out);

  std::mt19937 Random(20261222);
  long Longest = Took + 20; // the moments are drawn up to this many ms
  int Interrupted = 0;
  for (int Sig : {SIGINT, SIGKILL}) {
    for (int I = 0; I < 8; ++I) {
      std::filesystem::remove(Temp);
      Put(Input, File.In);
      const int Delay = static_cast<int>(std::uniform_int_distribution<long>(0, Longest)(Random));
      SCOPED_TRACE("signal " + std::to_string(Sig) + " after " + std::to_string(Delay) + " ms");
      Process Run(VoktLaunch({"image", "/s"}));
      // A moment across the run, not a wait for anything.
      std::this_thread::sleep_for(std::chrono::milliseconds(Delay));
      kill(Run.Pid(), Sig);
      const RunResult R = Run.Finish();
      const bool InputThere = HostFileExists(Input);
      if (R.Status == 0) {
        EXPECT_EQ(Get(Input), File.Out);
        EXPECT_FALSE(HostFileExists(Temp));
        // This run took less than Delay: later moments fall within that, so that a slow
        // first run on a loaded machine does not leave every signal too late.
        Longest = std::min<long>(Longest, Delay);
        continue;
      }
      ++Interrupted;
      if (R.Status == 128 + SIGINT) {
        // The signal came before the program had installed its handler.
        EXPECT_EQ(Get(Input), File.In);
        EXPECT_FALSE(HostFileExists(Temp));
        continue;
      }
      EXPECT_EQ(R.Status, Sig == SIGINT ? 255 : 128 + SIGKILL);
      if (InputThere) {
        const std::string Now = Get(Input);
        EXPECT_TRUE(Now == File.In || Now == File.Out) << "input changed, " << Now.size();
      } else {
        EXPECT_EQ(Get(Temp), File.Out);
      }
    }
  }
  EXPECT_GT(Interrupted, 0);
}

} // namespace
