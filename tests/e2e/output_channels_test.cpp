// The two output channels as a host sees them: one file receiving both keeps the order of
// the lines, a terminal gets the stars of a copy in few writes, and the interrupt key ends
// a write that a full pipe holds up.

#include "tests/e2e/sections.h"
#include "tests/e2e/tools.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <regex>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace {

class Channels : public E2E {
protected:
  // What starts vokt in C:\WORK with standard output on OutFd and standard error on a file.
  Launch On(const std::vector<std::string>& Args, int OutFd) const {
    Launch L = VoktLaunch(Args);
    L.Env["ASAN_OPTIONS"] = "detect_leaks=0";
    L.OutFd = OutFd;
    L.ErrFile = Root + "/stderr";
    return L;
  }

  // The exit status; a run that does not end within ten seconds of the signal is killed
  // and reported as -1, so that a hang fails the test instead of stopping it.
  static int EndsAfter(Process& Run) {
    if (!WaitUntil([&] { return HasEnded(Run.Pid()); }, 10)) {
      kill(Run.Pid(), SIGKILL);
      Run.Wait();
      return -1;
    }
    return Run.Wait();
  }
};

// Standard output and standard error into one file (> log 2>&1): every line where the
// program wrote it, within a file and across a batch of good and broken files.
TEST_F(Channels, OneFileForBothKeepsTheOrderOfLines) {
  SectionFile Image{Pattern(5000, 'P'), "", Pattern(100, 'W')};
  Put(C("work/image.eps"), Image.Bytes());
  auto Logged = [this](const std::vector<std::string>& Args, int Status) {
    std::vector<std::string> Line = {"-c", "exec \"$0\" \"$@\" >log 2>&1", VOKT_BINARY};
    Line.insert(Line.end(), Args.begin(), Args.end());
    EXPECT_EQ(RunProgram("/bin/sh", Line, C("work"), Env).Status, Status);
    return Get(C("work/log"));
  };
  // The section it lacks is a failure.
  EXPECT_EQ(Logged({"image", "/eout", "/tout", "/wout"}, 2),
            Banner() + "Processing C:\\WORK\\IMAGE.EPS\r\n" +
                "Writing PostScript section in C:\\WORK\\OUT.EPS\r\n" + Stars(Image.PS.size()) +
                "VOKT: C:\\WORK\\IMAGE.EPS has not a TIFF section\r\n" +
                "Writing Windows Meta File section in C:\\WORK\\OUT.WMF\r\n" +
                Stars(Image.WMF.size()) + "\r\n");

  // The batch runs in the order of the search; each file's lines must come whole, in
  // their place.
  std::map<std::string, std::string> Lines; // the lines of each file, from a run of its own
  for (int I = 0; I < 30; ++I) {
    const std::string Name = "f" + std::to_string(100 + I);
    if (I % 3 == 1)
      Put(C("work/batch/" + Name + ".eps"), "%!PS-Adobe-3.0 EPSF-3.0\r\n");
    else if (I % 3 == 2)
      Put(C("work/batch/" + Name + ".eps"), "not EPS");
    else
      Put(C("work/batch/" + Name + ".eps"),
          SectionFile{Pattern(50, 'p'), Pattern(static_cast<std::size_t>(I), 't'), ""}.Bytes());
    const RunResult Own = Vokt({"batch\\" + Name});
    Lines[Name] = Own.Out.substr(Banner().size()) + Own.Err;
  }
  // What the report finds a file to be is no failure.
  std::string Log = Logged({"batch\\*"}, 0);
  ASSERT_EQ(Log.rfind(Banner(), 0), 0u);
  Log.erase(0, Banner().size());
  // The batch's lines name each file's place in it, which a run of its own does not.
  Log = std::regex_replace(Log, std::regex(R"( \([0-9]+ of 30\))"), "");
  while (!Lines.empty()) {
    auto It = Lines.begin();
    while (It != Lines.end() && Log.rfind(It->second, 0) != 0)
      ++It;
    ASSERT_NE(It, Lines.end()) << "out of order at: " << Log.substr(0, 200);
    Log.erase(0, It->second.size());
    Lines.erase(It);
  }
  EXPECT_EQ(Log, "");
}

// Standard output a terminal: the copy's line of stars reaches it in a few writes, not
// one per star, and the terminal shows exactly what a file receives.
TEST_F(Channels, ATerminalGetsTheStarsInFewWrites) {
  SectionFile Image{Pattern(1 << 20, 'P'), Pattern(100, 'T'), ""};
  Put(C("work/image.eps"), Image.Bytes());
  const std::string InFile = Vokt({"image", "/eout"}).Out;
  int Terminal = -1, Screen = -1;
  ASSERT_EQ(openpty(&Terminal, &Screen, nullptr, nullptr, nullptr), 0);
  termios Raw;
  tcgetattr(Screen, &Raw);
  cfmakeraw(&Raw);
  tcsetattr(Screen, TCSANOW, &Raw);
  int Writes = 0;
  const int Status = RunTraced(On({"image", "/eout"}, Screen), [&](const SyscallEntry& E) {
    Writes += E.Number == SYS_write && E.Args[0] == 1;
  });
  close(Screen);
  if (Status == -1)
    SKIP_TEST("no process can be traced here");
  EXPECT_EQ(Status, 0);
  std::string Shown;
  char Buf[4096];
  for (ssize_t N; (N = read(Terminal, Buf, sizeof Buf)) > 0;)
    Shown.append(Buf, static_cast<std::size_t>(N));
  close(Terminal);
  EXPECT_EQ(Shown, InFile);
  // Four lines before the stars, one after them; the 256 stars in a few writes between.
  EXPECT_LT(Writes, 32) << "writes to the terminal";
  EXPECT_EQ(Get(C("work/out.eps")), Image.PS);
}

// The interrupt key (and SIGTERM) while a write waits for a reader that does not read:
// standard output into a pipe (vokt '*.eps' | (sleep 5)) and a destination that is a FIFO.
// The program ends at once with 255, and its end does not wait for the reader either.
TEST_F(Channels, TheInterruptKeyEndsAWriteThatAPipeHoldsUp) {
  for (int I = 0; I < 1500; ++I)
    Put(C("work/many/f" + std::to_string(10000 + I) + ".eps"),
        SectionFile{Pattern(50, 'p'), Pattern(10, 't'), ""}.Bytes());
  SectionFile Image{Pattern(1 << 20, 'P'), Pattern(100, 'T'), ""};
  Put(C("work/image.eps"), Image.Bytes());
  for (int Signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(Signal);
    {
      SCOPED_TRACE("standard output a pipe");
      int Pipe[2];
      ASSERT_EQ(pipe(Pipe), 0);
      Process Run(On({"many\\*"}, Pipe[1]));
      close(Pipe[1]);
      ASSERT_TRUE(WaitUntilWriting(Run.Pid()));
      kill(Run.Pid(), Signal);
      EXPECT_EQ(EndsAfter(Run), 255);
      close(Pipe[0]);
    }
    {
      SCOPED_TRACE("a FIFO as the destination");
      std::filesystem::remove(C("work/fifo.eps"));
      ASSERT_EQ(mkfifo(C("work/fifo.eps").c_str(), 0644), 0);
      const int Reader = open(C("work/fifo.eps").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(Reader, 0);
      const int Out = open("/dev/null", O_WRONLY | O_CLOEXEC);
      Process Run(On({"image", "/efifo"}, Out));
      close(Out);
      ASSERT_TRUE(WaitUntilWriting(Run.Pid()));
      kill(Run.Pid(), Signal);
      EXPECT_EQ(EndsAfter(Run), 255);
      close(Reader);
    }
    EXPECT_EQ(Get(C("work/image.eps")), Image.Bytes());
  }
}

} // namespace
