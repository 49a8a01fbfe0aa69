// The two output channels as a host sees them: one file receiving both keeps the order of
// the lines, a terminal gets the stars of a copy in few writes, and the interrupt key ends
// a write that a full pipe holds up.

#include "tests/e2e/sections.h"
#include "tests/e2e/tools.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

class Channels : public E2E {
protected:
  // Starts vokt in C:\WORK with standard output on OutFd and standard error on a file;
  // Traced, it stops at its start for the test to trace it.
  pid_t Start(const std::vector<std::string>& Args, int OutFd, bool Traced = false) {
    std::vector<std::string> Text = {VOKT_BINARY};
    Text.insert(Text.end(), Args.begin(), Args.end());
    std::vector<std::string> EnvText = {"PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};
    for (const auto& [K, V] : Env)
      EnvText.push_back(K + "=" + V);
    const std::string ErrFile = Root + "/stderr", Cwd = C("work");
    const pid_t Pid = fork();
    if (Pid == 0) {
      std::vector<char*> ArgP, EnvP;
      for (auto& S : Text)
        ArgP.push_back(S.data());
      for (auto& S : EnvText)
        EnvP.push_back(S.data());
      ArgP.push_back(nullptr);
      EnvP.push_back(nullptr);
      const int ErrFd = open(ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (ErrFd < 0 || dup2(OutFd, 1) < 0 || dup2(ErrFd, 2) < 0 || chdir(Cwd.c_str()) != 0 ||
          (Traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0))
        _exit(126);
      execve(ArgP[0], ArgP.data(), EnvP.data());
      _exit(127);
    }
    return Pid;
  }

  // Waits until the process sits in a write (its /proc syscall line begins with the
  // number of write); false when it ended first.
  static bool BlockedInWrite(pid_t Pid) {
    const std::string Line = "/proc/" + std::to_string(Pid) + "/syscall";
    for (;;) {
      if (waitpid(Pid, nullptr, WNOHANG) == Pid)
        return false;
      std::ifstream In(Line);
      std::string Number;
      In >> Number;
      if (Number == std::to_string(SYS_write))
        return true;
      sched_yield();
    }
  }

  // The exit status; a process that does not end within ten seconds of the signal is
  // killed and reported as -1, so that a hang fails the test instead of stopping it.
  static int EndsAfter(pid_t Pid) {
    for (int Tries = 0; Tries < 10000; ++Tries) {
      int WStatus = 0;
      if (waitpid(Pid, &WStatus, WNOHANG) == Pid)
        return WIFEXITED(WStatus) ? WEXITSTATUS(WStatus) : 128 + WTERMSIG(WStatus);
      usleep(1000);
    }
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
    return -1;
  }
};

// Standard output and standard error into one file (> log 2>&1): every line where the
// program wrote it, within a file and across a batch of good and broken files.
TEST_F(Channels, OneFileForBothKeepsTheOrderOfLines) {
  SectionFile Image{Pattern(5000, 'P'), "", Pattern(100, 'W')};
  Put(C("work/image.eps"), Image.Bytes());
  auto Logged = [this](const std::vector<std::string>& Args) {
    std::vector<std::string> Line = {"-c", "exec \"$0\" \"$@\" >log 2>&1", VOKT_BINARY};
    Line.insert(Line.end(), Args.begin(), Args.end());
    EXPECT_EQ(RunProgram("/bin/sh", Line, C("work"), Env).Status, 0);
    return Get(C("work/log"));
  };
  EXPECT_EQ(Logged({"image", "/eout", "/tout", "/wout"}),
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
  std::string Log = Logged({"batch\\*"});
  ASSERT_EQ(Log.rfind(Banner(), 0), 0u);
  Log.erase(0, Banner().size());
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
  const pid_t Pid = Start({"image", "/eout"}, Screen, true);
  close(Screen);
  int WStatus = 0;
  if (waitpid(Pid, &WStatus, 0) != Pid || !WIFSTOPPED(WStatus)) { // at the exec
    if (RunsInCI())
      FAIL() << "no process can be traced here";
    GTEST_SKIP() << "no process can be traced here";
  }
  ptrace(PTRACE_SETOPTIONS, Pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int Writes = 0, Pass = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, Pid, nullptr, Pass) != 0 || waitpid(Pid, &WStatus, 0) != Pid ||
        !WIFSTOPPED(WStatus))
      break;
    Pass = 0;
    if (WSTOPSIG(WStatus) != (SIGTRAP | 0x80)) {
      Pass = WSTOPSIG(WStatus) == SIGTRAP ? 0 : WSTOPSIG(WStatus);
      continue;
    }
    __ptrace_syscall_info Info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, Pid, sizeof Info, &Info) > 0 &&
        Info.op == PTRACE_SYSCALL_INFO_ENTRY && Info.entry.nr == SYS_write &&
        Info.entry.args[0] == 1)
      ++Writes;
  }
  EXPECT_TRUE(WIFEXITED(WStatus) && WEXITSTATUS(WStatus) == 0);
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
      const pid_t Pid = Start({"many\\*"}, Pipe[1]);
      close(Pipe[1]);
      ASSERT_TRUE(BlockedInWrite(Pid));
      kill(Pid, Signal);
      EXPECT_EQ(EndsAfter(Pid), 255);
      close(Pipe[0]);
    }
    {
      SCOPED_TRACE("a FIFO as the destination");
      std::filesystem::remove(C("work/fifo.eps"));
      ASSERT_EQ(mkfifo(C("work/fifo.eps").c_str(), 0644), 0);
      const int Reader = open(C("work/fifo.eps").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(Reader, 0);
      const int Out = open("/dev/null", O_WRONLY | O_CLOEXEC);
      const pid_t Pid = Start({"image", "/efifo"}, Out);
      close(Out);
      ASSERT_TRUE(BlockedInWrite(Pid));
      kill(Pid, Signal);
      EXPECT_EQ(EndsAfter(Pid), 255);
      close(Reader);
    }
    EXPECT_EQ(Get(C("work/image.eps")), Image.Bytes());
  }
}

} // namespace
