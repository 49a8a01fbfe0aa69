// Copies that meet a full disk, the interrupt key or a read-only medium: the program ends
// as documented and no input is ever changed.

#include "tests/e2e/sections.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The last line of a run that a fatal error ended.
const std::regex RunError101(R"(Runtime error 101 at [^\r\n]*\.\r\n$)");

class Faults : public E2E {
protected:
  // Starts vokt in C:\WORK with standard output and standard error going to files.
  Launch ToFiles(const std::vector<std::string>& Args) const {
    Launch L = VoktLaunch(Args);
    L.OutFile = Root + "/stdout";
    L.ErrFile = Root + "/stderr";
    return L;
  }

  SectionFile Image{Pattern(1 << 20, 'P'), Pattern(300000, 'T'), ""};
};

TEST_F(Faults, AFullDeviceEndsWith101) {
  Put(C("work/image.eps"), Image.Bytes());
  Put(C("work/image.tif"), Image.TIFF);
  Put(C("work/src.eps"), Image.PS);
  std::filesystem::create_symlink("/dev/full", C("work/full.tif"));
  std::filesystem::create_symlink("/dev/full", C("work/full.eps"));
  struct Case {
    std::vector<std::string> Args;
    std::string Start;
  } const Cases[] = {
      {{"image", "/tfull"},
       "Processing C:\\WORK\\IMAGE.EPS\r\n"
       "Writing TIFF section in C:\\WORK\\FULL.TIF\r\n"},
      {{"full", "/b", "/esrc", "/timage"},
       "Building C:\\WORK\\FULL.EPS\r\n"
       "Reading PostScript section from C:\\WORK\\SRC.EPS\r\n"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Args[0]);
    RunResult R = Vokt(K.Args);
    EXPECT_EQ(R.Status, 101);
    EXPECT_EQ(R.Out.rfind(Banner() + K.Start, 0), 0u) << R.Out.substr(0, 200);
    EXPECT_TRUE(std::regex_search(R.Out, RunError101)) << Tail(R.Out);
    EXPECT_EQ(Get(C("work/image.eps")), Image.Bytes());
    EXPECT_EQ(Get(C("work/image.tif")), Image.TIFF);
  }
}

// A disk that fills up part way: the destination keeps what fitted.
TEST_F(Faults, AFullDiskEndsWith101) {
  if (!MountTmpfs(Root + "/d", 256 * 1024))
    SKIP_TEST("no tmpfs can be mounted here");
  Env["VOKT_DRIVE_D"] = Root + "/d";
  Put(C("work/image.eps"), Image.Bytes());
  Put(C("work/image.tif"), Image.TIFF);
  Put(C("work/src.eps"), Image.PS);
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"image", "/ed:"}, {"d:new", "/b", "/esrc", "/timage"}}) {
    SCOPED_TRACE(Args[0]);
    RunResult R = Vokt(Args);
    EXPECT_EQ(R.Status, 101);
    EXPECT_TRUE(std::regex_search(R.Out, RunError101)) << Tail(R.Out);
    EXPECT_EQ(Get(C("work/image.eps")), Image.Bytes());
    EXPECT_EQ(Get(C("work/image.tif")), Image.TIFF);
    std::filesystem::remove(Args[0] == "image" ? Root + "/d/image.eps" : Root + "/d/new.eps");
  }
}

// Inputs are opened for reading only, so a read-only medium is no obstacle.
TEST_F(Faults, InputsOnAReadOnlyMedium) {
  if (!MountTmpfs(C("ro"), 4 << 20))
    SKIP_TEST("no tmpfs can be mounted here");
  Put(C("ro/image.eps"), Image.Bytes());
  Put(C("ro/image.tif"), Image.TIFF);
  Put(C("ro/src.eps"), Image.PS);
  ASSERT_EQ(mount(nullptr, C("ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  RunResult Extracted = Vokt({"\\ro\\image", "/eout", "/tout"});
  EXPECT_EQ(Extracted.Err, "");
  EXPECT_EQ(Get(C("work/out.eps")), Image.PS);
  EXPECT_EQ(Get(C("work/out.tif")), Image.TIFF);
  RunResult Built = Vokt({"new", "/b", "/e\\ro\\src", "/t\\ro\\image"});
  EXPECT_EQ(Built.Err, "");
  EXPECT_EQ(Get(C("work/new.eps")).size(), 30 + Image.PS.size() + Image.TIFF.size());
}

// The destination is a pipe that the test stops reading, so the interrupt certainly comes
// in the middle of the copy; the pipe is then drained so that the program can end.
TEST_F(Faults, TheInterruptKeyDuringACopyEndsWith255) {
  Put(C("work/image.eps"), Image.Bytes());
  Put(C("work/image.tif"), Image.TIFF);
  Put(C("work/src.eps"), Image.PS);
  struct Case {
    std::vector<std::string> Args;
    std::string Pipe;
  } const Cases[] = {
      {{"image", "/epipe"}, "work/pipe.eps"},
      {{"pipe", "/b", "/esrc", "/timage"}, "work/pipe.eps"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Args[0]);
    std::filesystem::remove(C(K.Pipe));
    ASSERT_EQ(mkfifo(C(K.Pipe).c_str(), 0644), 0);
    // The test holds a writer of its own until the program's first bytes arrive, so that
    // the first read waits for them instead of finding the pipe without writers.
    int Fd = open(C(K.Pipe).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    int Holder = open(C(K.Pipe).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(Holder, 0);
    fcntl(Fd, F_SETFL, 0);
    Process Run(ToFiles(K.Args));
    char Buf[4096];
    std::size_t Got = 0;
    while (Got < sizeof Buf) {
      ssize_t N = read(Fd, Buf, sizeof Buf - Got);
      ASSERT_GT(N, 0) << "the copy did not begin";
      Got += static_cast<std::size_t>(N);
    }
    close(Holder);
    kill(Run.Pid(), SIGINT);
    while (read(Fd, Buf, sizeof Buf) > 0) {
    }
    close(Fd);
    EXPECT_EQ(Run.Wait(), 255);
    EXPECT_EQ(Get(C("work/image.eps")), Image.Bytes());
    EXPECT_EQ(Get(C("work/image.tif")), Image.TIFF);
  }
}

} // namespace
