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

// Interrupted or killed just before any of its file system calls (drawn from a fixed seed
// among all that a whole run makes): the input as it was, or the complete result under the
// input's name, or (between the erase and the rename) the complete result in the temporary
// file.
TEST_F(MoveFaults, InterruptsAtAnyFileCallNeverLoseTheFile) {
  const Rewrite File = LargeFile(6 << 20);
  const std::string Input = C("work/image.eps"), Temp = C("work/image.$$$");
  Put(Input, File.In);
  // The runs are traced, so their channels go to files.
  Launch L = VoktLaunch({"image", "/s"});
  L.OutFile = Root + "/stdout";
  L.ErrFile = Root + "/stderr";
  int Calls = 0;
  const int FullStatus = CountFileCalls(L, Calls);
  if (FullStatus == -1)
    SKIP_TEST("no process can be traced here");
  ASSERT_EQ(FullStatus, 0);
  ASSERT_EQ(Get(Input), File.Out);

  std::mt19937 Random(20261222);
  int Interrupted = 0;
  for (int Sig : {SIGINT, SIGKILL}) {
    for (int I = 0; I < 8; ++I) {
      std::filesystem::remove(Temp);
      Put(Input, File.In);
      const int At = std::uniform_int_distribution<int>(1, Calls)(Random);
      SCOPED_TRACE("signal " + std::to_string(Sig) + " before file call " + std::to_string(At) +
                   " of " + std::to_string(Calls));
      const int Status = RunSignalledAt(L, Sig, At);
      const bool InputThere = HostFileExists(Input);
      if (Status == 0) {
        // The interrupt key among the last calls, after the last check for it.
        EXPECT_EQ(Sig, SIGINT);
        EXPECT_EQ(Get(Input), File.Out);
        EXPECT_FALSE(HostFileExists(Temp));
        continue;
      }
      ++Interrupted;
      if (Status == 128 + SIGINT) {
        // The signal came before the program had installed its handler.
        EXPECT_EQ(Get(Input), File.In);
        EXPECT_FALSE(HostFileExists(Temp));
        continue;
      }
      EXPECT_EQ(Status, Sig == SIGINT ? 255 : 128 + SIGKILL);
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
