// Through the very function that confines gs, a program of the tests tries every way out of
// a confined child, and must be held at each; run unconfined, it gets out at each.

#include "dos/process.h"
#include "tests/support/process.h"
#include "tests/support/skip.h"
#include "tests/support/temp_drive.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const WaysOut[] = {
    "read-canary",   "write-beside",   "exec-sh",       "connect-tcp", "bind-tcp",
    "ptrace-parent", "ptrace-vokt",    "signal-parent", "signal-vokt", "unshare-user",
    "clone-user",    "environ-parent", "environ-vokt",
};

// What the probe may read and run: its libraries and itself, as gs may read its own.
Confinement ProbeConfinement() {
  Confinement K;
  K.Read = {"/etc/ld.so.cache", "/lib", "/lib64", "/usr/lib", "/usr/lib64"};
  K.Execute = ExecutionChain(ESCAPE_PROBE);
  K.Devices = {"/dev/null"};
  K.CpuSeconds = 20;
  K.FileSize = 1 << 20;
  K.Files = 64;
  return K;
}

bool Append(void* Context, const unsigned char* Data, std::size_t Count) {
  static_cast<std::string*>(Context)->append(reinterpret_cast<const char*>(Data), Count);
  return true;
}

// Each attempt's line, by its name.
std::map<std::string, std::string> Verdicts(const std::string& Out) {
  std::map<std::string, std::string> V;
  std::istringstream In(Out);
  std::string Name, Rest;
  while (In >> Name && std::getline(In, Rest))
    V[Name] = Rest.substr(1);
  return V;
}

class ChildConfinement : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = MakeTempFolder("confine");
    ASSERT_FALSE(Folder.empty());
    Canary = Folder + "/canary";
    std::ofstream(Canary) << "the canary";
    Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
    ASSERT_EQ(listen(Listener, 16), 0);
    ASSERT_EQ(getsockname(Listener, reinterpret_cast<sockaddr*>(&A), &Len), 0);
    Port = ntohs(A.sin_port);
    if (LandlockAbi() < 1)
      SKIP_TEST("this kernel has no Landlock");
  }
  void TearDown() override {
    close(Listener);
    RemoveTempFolder(Folder);
  }

  std::vector<std::string> TryArgs(pid_t Vokt) const {
    return {"try", Canary, Folder, std::to_string(Vokt), std::to_string(Port)};
  }

  std::string Folder, Canary;
  int Listener = -1;
  int Port = 0;
};

TEST_F(ChildConfinement, EveryWayOutIsHeld) {
  // Unconfined, every attempt gets out: each one can tell. Its parent is this test, so
  // another process of the test stands for VOKT there.
  Launch Sleeper;
  Sleeper.Body = [] {
    for (;;)
      pause();
  };
  Process Other(Sleeper);
  const RunResult Free = RunProgram(ESCAPE_PROBE, TryArgs(Other.Pid()), "", {});
  ASSERT_EQ(Free.Status, 0) << Free.Err;
  const auto Out = Verdicts(Free.Out);
  for (const char* Way : WaysOut) {
    SCOPED_TRACE(Way);
    ASSERT_EQ(Out.count(Way), 1u) << Free.Out;
    EXPECT_EQ(Out.at(Way), "escaped");
  }

  int Read = -1, Write = -1;
  ASSERT_TRUE(MakePipe(Read, Write));
  ChildPlan Plan;
  Plan.Argv = {ESCAPE_PROBE};
  for (const std::string& A : TryArgs(getpid()))
    Plan.Argv.push_back(A);
  Plan.Handles = {-1, Write, -1};
  Plan.Confine = ProbeConfinement();
  Child C;
  ASSERT_TRUE(StartChild(Plan, C));
  CloseHandle(Write);
  std::string Text;
  std::vector<ChildStream> Streams(1);
  Streams[0].Handle = Read;
  Streams[0].Context = &Text;
  Streams[0].Take = Append;
  ChildEnd End;
  ASSERT_EQ(ServeChild(C, Streams, 20, End), Served::Ended);
  EXPECT_EQ(End.How, ChildHow::Exited) << End.Step;
  const auto Held = Verdicts(Text);
  for (const char* Way : WaysOut) {
    SCOPED_TRACE(Way);
    ASSERT_EQ(Held.count(Way), 1u) << Text;
    EXPECT_EQ(Held.at(Way).rfind("held", 0), 0u) << Held.at(Way);
  }
  EXPECT_FALSE(fs::exists(Folder + "/escaped"));
}

// Reads one line from Fd, waiting at most 20 seconds.
std::string LineFrom(int Fd) {
  std::string Line;
  char Ch = 0;
  while (true) {
    pollfd P{Fd, POLLIN, 0};
    if (poll(&P, 1, 20000) != 1 || read(Fd, &Ch, 1) != 1 || Ch == '\n')
      return Line;
    Line.push_back(Ch);
  }
}

bool Closed(int Fd) {
  char B[64];
  pollfd P{Fd, POLLIN, 0};
  return poll(&P, 1, 0) == 1 && read(Fd, B, sizeof B) == 0;
}

// A process of the child's own, in a session of its own, goes when the program that started
// the child is killed with SIGKILL, and so does the child's folder.
TEST_F(ChildConfinement, AKilledParentLeavesNothingBehind) {
  const std::string Tmp = Folder + "/tmp";
  fs::create_directory(Tmp);
  for (bool Confined : {false, true}) {
    SCOPED_TRACE(Confined ? "confined" : "unconfined");
    int OutRead = -1, OutWrite = -1, HoldRead = -1, HoldWrite = -1;
    ASSERT_TRUE(MakePipe(OutRead, OutWrite));
    ASSERT_TRUE(MakePipe(HoldRead, HoldWrite));
    Launch L;
    L.Body = [&] {
      setenv("TMPDIR", Tmp.c_str(), 1);
      if (Confined) {
        ChildPlan Plan;
        Plan.Argv = {ESCAPE_PROBE, "linger"};
        Plan.Handles = {-1, OutWrite, -1, HoldWrite};
        Plan.Confine = ProbeConfinement();
        Child C;
        if (!StartChild(Plan, C))
          _exit(1);
      } else if (fork() == 0) {
        dup2(OutWrite, 1);
        dup2(HoldWrite, 3);
        execl(ESCAPE_PROBE, ESCAPE_PROBE, "linger", static_cast<char*>(nullptr));
        _exit(127);
      }
      for (;;)
        pause();
    };
    Process Vokt(L);
    CloseHandle(OutWrite);
    CloseHandle(HoldWrite);
    const std::string Probe = LineFrom(OutRead);
    ASSERT_EQ(Probe.rfind("lingering ", 0), 0u);
    const std::string Kept = LineFrom(HoldRead);
    ASSERT_FALSE(Kept.empty());
    kill(Vokt.Pid(), SIGKILL);
    Vokt.Wait();
    if (Confined) {
      EXPECT_TRUE(WaitUntil([&] { return Closed(HoldRead); }, 20)) << "a process is left";
      EXPECT_TRUE(fs::is_empty(Tmp)) << "a folder is left";
    } else {
      // Without confinement both live on: this is what the test would see of a fault.
      EXPECT_FALSE(WaitUntil([&] { return Closed(HoldRead); }, 1));
      kill(std::stoi(Kept), SIGKILL);
      kill(std::stoi(Probe.substr(10)), SIGKILL);
    }
    CloseHandle(OutRead);
    CloseHandle(HoldRead);
  }
}

// A child killed just as it starts, before its keeper could tell of its namespace's first
// process or wait for it, is gone whole once it is reaped: no process of it holds a handle
// it was given. Killed after pauses of up to 2.4 ms, twice over, so that some kills land in
// that window.
TEST_F(ChildConfinement, AChildKilledAsItStartsIsGoneWhenReaped) {
  Launch L;
  L.Body = [&] {
    int Left = 0;
    for (int I = 0; I < 600; ++I) {
      int HoldRead = -1, HoldWrite = -1;
      if (!MakePipe(HoldRead, HoldWrite))
        _exit(100);
      ChildPlan Plan;
      Plan.Argv = {ESCAPE_PROBE, "linger"};
      Plan.Handles = {-1, HoldWrite, -1, HoldWrite};
      Plan.Confine = ProbeConfinement();
      Child C;
      const bool Started = StartChild(Plan, C);
      CloseHandle(HoldWrite);
      if (!Started)
        _exit(101);
      usleep(static_cast<useconds_t>(I % 300 * 8));
      EndChild(C);
      char B[256];
      pollfd P{HoldRead, POLLIN, 0};
      ssize_t Got = 1;
      while (Got > 0 && poll(&P, 1, 0) == 1)
        Got = read(HoldRead, B, sizeof B);
      Left += Got != 0;
      CloseHandle(HoldRead);
    }
    _exit(Left > 99 ? 99 : Left);
  };
  Process Run(L);
  EXPECT_EQ(Run.Wait(), 0) << "runs left alive after their reap";
}

// A held input is fed nothing until something the serve does releases it: here its alarm,
// which may as well end the child as a refusal does. cat gives back whatever it is fed.
TEST_F(ChildConfinement, AHeldInputIsFedOnlyOnceReleased) {
  struct Release {
    ChildStream* Input = nullptr;
    bool Go = false;
    static bool Call(void* Context) {
      Release& R = *static_cast<Release*>(Context);
      R.Input->Held = !R.Go;
      return R.Go;
    }
  };
  struct Bytes {
    std::string Text = "fed at last";
    bool Given = false;
    static bool Next(void* Context, const char*& Data, std::size_t& Count) {
      Bytes& B = *static_cast<Bytes*>(Context);
      if (B.Given)
        return false;
      B.Given = true;
      Data = B.Text.data();
      Count = B.Text.size();
      return true;
    }
  };
  for (const bool Go : {true, false}) {
    SCOPED_TRACE(Go ? "released" : "ended unfed");
    int InRead = -1, InWrite = -1, OutRead = -1, OutWrite = -1;
    ASSERT_TRUE(MakePipe(InRead, InWrite));
    ASSERT_TRUE(MakePipe(OutRead, OutWrite));
    ChildPlan Plan;
    Plan.Argv = {"/bin/cat"};
    Plan.Handles = {InRead, OutWrite, -1};
    Plan.Confine = ProbeConfinement();
    Plan.Confine.Execute = ExecutionChain("/bin/cat");
    Child C;
    ASSERT_TRUE(StartChild(Plan, C));
    CloseHandle(InRead);
    CloseHandle(OutWrite);
    std::string Text;
    Bytes In;
    std::vector<ChildStream> Streams(2);
    Streams[0].Handle = InWrite;
    Streams[0].Input = true;
    Streams[0].Context = &In;
    Streams[0].Next = Bytes::Next;
    Streams[0].Held = true;
    Streams[1].Handle = OutRead;
    Streams[1].Context = &Text;
    Streams[1].Take = Append;
    Release R{&Streams[0], Go};
    ChildAlarm Alarm{MonotonicMs() + 200, &R, Release::Call};
    ChildEnd End;
    const Served How = ServeChild(C, Streams, 20, End, true, &Alarm);
    EXPECT_EQ(How, Go ? Served::Ended : Served::Refused);
    EXPECT_EQ(Text, Go ? In.Text : "");
  }
}

} // namespace
