#include "tests/support/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

int ExitStatus(int WStatus) {
  // A run ended by signal 9 gives 128 + 9 = 137.
  return WIFEXITED(WStatus) ? WEXITSTATUS(WStatus) : 128 + WTERMSIG(WStatus);
}

namespace {

// The descriptor a standard channel of the child gets: the one given, a file opened in the
// child, or the write end of a new pipe (whose read end the test keeps).
struct Channel {
  int Given = -1;
  std::string File;
  int Pipe[2] = {-1, -1};
  bool Piped() const { return Given < 0 && File.empty(); }
};

// Sets the descriptor to -1, so that a second call cannot close a number that has since been given
// to another file.
void CloseFd(int& Fd) {
  if (Fd >= 0)
    close(Fd);
  Fd = -1;
}

} // namespace

Process::Process(const Launch& L) {
  Channel OutC{L.OutFd, L.OutFile, {-1, -1}}, ErrC{L.ErrFd, L.ErrFile, {-1, -1}};
  int InPipe[2];
  if (pipe2(InPipe, O_CLOEXEC) != 0)
    return;
  for (Channel* C : {&OutC, &ErrC})
    if (C->Piped() && pipe2(C->Pipe, O_CLOEXEC) != 0)
      return;
  // Everything the child needs is made before the fork, so that it allocates nothing
  // before its exec.
  std::vector<std::string> EnvText, ArgText = {L.Binary};
  for (const auto& [K, V] : L.Env)
    EnvText.emplace_back(K).append(1, '=').append(V);
  if (!L.Env.count("PATH"))
    EnvText.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
  ArgText.insert(ArgText.end(), L.Args.begin(), L.Args.end());
  std::vector<char*> EnvP, ArgP;
  for (auto& E : EnvText)
    EnvP.push_back(E.data());
  EnvP.push_back(nullptr);
  for (auto& A : ArgText)
    ArgP.push_back(A.data());
  ArgP.push_back(nullptr);

  Child = fork();
  if (Child == 0) {
    // A run starts as from a terminal's shell, whatever started the tests: a suite run in
    // the background of a script inherits the interrupt key ignored, and a program keeps
    // what it is given ignored, so a test that sends it would see it ignored.
    struct sigaction Default = {};
    Default.sa_handler = SIG_DFL;
    for (int S = 1; S < NSIG; ++S) {
      struct sigaction Old = {};
      if (sigaction(S, nullptr, &Old) == 0 && (Old.sa_flags & SA_SIGINFO) == 0 &&
          Old.sa_handler == SIG_IGN)
        (void)sigaction(S, &Default, nullptr);
    }
    sigset_t None;
    sigemptyset(&None);
    sigprocmask(SIG_SETMASK, &None, nullptr);
    auto Target = [](Channel& C) {
      if (C.Given >= 0)
        return C.Given;
      if (!C.File.empty())
        return open(C.File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      return C.Pipe[1];
    };
    const int OutFd = Target(OutC), ErrFd = Target(ErrC);
    if (OutFd < 0 || ErrFd < 0 || dup2(InPipe[0], 0) < 0 || dup2(OutFd, 1) < 0 ||
        dup2(ErrFd, 2) < 0)
      _exit(126);
    // A function runs without an exec: the test's own descriptors are closed by hand.
    for (int Fd : {InPipe[0], InPipe[1], OutC.Pipe[0], OutC.Pipe[1], ErrC.Pipe[0], ErrC.Pipe[1]})
      if (Fd > 2)
        close(Fd);
    if (!L.Cwd.empty() && chdir(L.Cwd.c_str()) != 0)
      _exit(126);
    if (L.Body) {
      L.Body();
      _exit(0);
    }
    if (L.Traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
      _exit(126);
    execve(ArgP[0], ArgP.data(), EnvP.data());
    _exit(127);
  }
  close(InPipe[0]);
  CloseFd(OutC.Pipe[1]);
  CloseFd(ErrC.Pipe[1]);
  Out = OutC.Pipe[0];
  Err = ErrC.Pipe[0];
  if (Child < 0) {
    CloseFd(Out);
    CloseFd(Err);
  } else if (!L.Stdin.empty() && write(InPipe[1], L.Stdin.data(), L.Stdin.size()) < 0) {
    std::perror("write");
  }
  close(InPipe[1]);
}

Process::~Process() {
  // A reaped child must not be signalled, since its number may belong to another process by now.
  if (Child > 0 && !Reaped) {
    kill(Child, SIGKILL);
    Wait();
  }
  CloseFd(Out);
  CloseFd(Err);
}

RunResult Process::Finish() {
  RunResult R;
  // Both pipes are polled together, since a child blocked on a full error pipe would never end its
  // output. An entry with descriptor -1 is ignored by poll, which covers channels without a pipe
  // and those already at their end.
  pollfd Fds[2] = {{Out, POLLIN, 0}, {Err, POLLIN, 0}};
  int Open = (Out >= 0) + (Err >= 0);
  char Buf[65536];
  while (Open > 0) {
    if (poll(Fds, 2, -1) < 0 && errno != EINTR)
      break;
    for (int I = 0; I < 2; ++I) {
      // A pipe closed with nothing left in it may report POLLHUP alone; the read then returns 0
      // and ends this channel.
      if (Fds[I].fd < 0 || !(Fds[I].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      const ssize_t N = read(Fds[I].fd, Buf, sizeof Buf);
      if (N > 0) {
        (I == 0 ? R.Out : R.Err).append(Buf, static_cast<std::size_t>(N));
        continue;
      }
      close(Fds[I].fd);
      Fds[I].fd = -1;
      --Open;
    }
  }
  // The loop has closed the descriptors, so the destructor must not close them again.
  Out = Err = -1;
  R.Status = Wait();
  return R;
}

int Process::Wait() {
  // No child was started, because a pipe or the fork failed.
  if (Child <= 0)
    return -1;
  if (!Reaped) {
    int WStatus = 0;
    while (waitpid(Child, &WStatus, 0) < 0 && errno == EINTR) {
    }
    Status = ExitStatus(WStatus);
    Reaped = true;
  }
  return Status;
}

RunResult RunProgram(const std::string& Binary, const std::vector<std::string>& Args,
                     const std::string& Cwd, const std::map<std::string, std::string>& Env,
                     const std::string& Stdin) {
  Launch L;
  L.Binary = Binary;
  L.Args = Args;
  L.Cwd = Cwd;
  L.Env = Env;
  L.Stdin = Stdin;
  return Process(L).Finish();
}

bool WaitUntil(const std::function<bool()>& Done, int Seconds, int PollMs) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
  // Done is asked before the clock, so it is tried at least once even with Seconds 0.
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
  }
  return true;
}

namespace {

std::string ProcFile(pid_t Pid, const std::string& Name) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/" + Name);
  std::string Text;
  std::getline(In, Text);
  return Text;
}

// The state letter of Pid ('S' sleeping, 'Z' ended, ...), or 0 when it is gone.
char StateOf(pid_t Pid) {
  const std::string Stat = ProcFile(Pid, "stat");
  // The program name stands in parentheses and may itself hold blanks or a ")", so the last one
  // counts: in "12 (a) b) S 1" the state is two characters after it.
  const std::size_t At = Stat.rfind(')');
  return At == std::string::npos || At + 2 >= Stat.size() ? 0 : Stat[At + 2];
}

} // namespace

bool HasEnded(pid_t Pid) {
  const char State = StateOf(Pid);
  return State == 0 || State == 'Z';
}

std::string OpenFileOf(pid_t Pid, unsigned long long Fd) {
  std::error_code Error;
  const auto Open = std::filesystem::read_symlink(
      "/proc/" + std::to_string(Pid) + "/fd/" + std::to_string(Fd), Error);
  return Error ? "" : Open.string();
}

namespace {

// Whether Pid is blocked in one of the system calls Numbers, on HostPath unless it is
// empty.
bool BlockedIn(pid_t Pid, std::initializer_list<long> Numbers, const std::string& HostPath) {
  // "<number> <argument 1> ...", or "running" while the process is not in a system call.
  long Number = -1;
  unsigned long long Fd = 0;
  // Both numbers must be there: "0 0x3 ..." gives call 0 on descriptor 3, while "running" matches
  // nothing.
  if (StateOf(Pid) != 'S' ||
      std::sscanf(ProcFile(Pid, "syscall").c_str(), "%ld 0x%llx", &Number, &Fd) != 2 ||
      std::find(Numbers.begin(), Numbers.end(), Number) == Numbers.end())
    return false;
  std::error_code Error;
  // The link in /proc names the resolved path, so HostPath is resolved too before they are
  // compared.
  return HostPath.empty() ||
         OpenFileOf(Pid, Fd) == std::filesystem::weakly_canonical(HostPath, Error).string();
}

bool WaitUntilBlockedIn(pid_t Pid, std::initializer_list<long> Numbers,
                        const std::string& HostPath) {
  bool Ended = false;
  const bool Blocked = WaitUntil([&] {
    // An ended process stops the polling early; Ended then turns the result into false.
    Ended = HasEnded(Pid);
    return Ended || BlockedIn(Pid, Numbers, HostPath);
  });
  return Blocked && !Ended;
}

} // namespace

bool WaitUntilReading(pid_t Pid, const std::string& HostPath) {
  return WaitUntilBlockedIn(Pid, {SYS_read, SYS_readv, SYS_pread64}, HostPath);
}

bool WaitUntilWriting(pid_t Pid) {
  // No path is given: the first argument of ppoll is an address, not a descriptor.
  return WaitUntilBlockedIn(Pid, {SYS_write, SYS_writev, SYS_pwrite64, SYS_ppoll}, "");
}

int RunTraced(Launch L, const std::function<void(const SyscallEntry&)>& OnEntry) {
  // The sanitizers' leak check stops the world by tracing it, which a traced process
  // cannot.
  L.Env["ASAN_OPTIONS"] = "detect_leaks=0";
  L.Traced = true;
  Process P(L);
  const pid_t Pid = P.Pid();
  int WStatus = 0;
  if (Pid <= 0 || waitpid(Pid, &WStatus, 0) != Pid)
    return -1;
  // This waitpid bypasses Wait, so its result is recorded by hand. Otherwise the destructor would
  // kill and wait for a child already reaped.
  P.Reaped = !WIFSTOPPED(WStatus);
  P.Status = ExitStatus(WStatus);
  // The child ended before its exec; 126 is taken to mean that tracing was refused.
  if (!WIFSTOPPED(WStatus)) // not at the exec
    return WIFEXITED(WStatus) && WEXITSTATUS(WStatus) == 126 ? -1 : P.Status;
  // Marks system call stops with 0x80, to tell them from real signals, and kills the run if the
  // test process ends.
  ptrace(PTRACE_SETOPTIONS, Pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int Pass = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, Pid, nullptr, Pass) != 0) {
      // Killed meanwhile (OnEntry may end the run): what is left is to reap it.
      while (waitpid(Pid, &WStatus, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    if (waitpid(Pid, &WStatus, 0) != Pid || !WIFSTOPPED(WStatus))
      break;
    Pass = 0;
    if (WSTOPSIG(WStatus) != (SIGTRAP | 0x80)) {
      // The signal is handed on when the run resumes: a stop by SIGTERM sets Pass to 15. A plain
      // SIGTRAP comes from tracing and is dropped.
      Pass = WSTOPSIG(WStatus) == SIGTRAP ? 0 : WSTOPSIG(WStatus);
      continue;
    }
    __ptrace_syscall_info Info{};
    // Each call stops the run at its entry and again at its exit; only the entry is reported.
    if (ptrace(PTRACE_GET_SYSCALL_INFO, Pid, sizeof Info, &Info) <= 0 ||
        Info.op != PTRACE_SYSCALL_INFO_ENTRY)
      continue;
    SyscallEntry Entry{Pid, static_cast<long>(Info.entry.nr), {}};
    for (int I = 0; I < 6; ++I)
      Entry.Args[I] = Info.entry.args[I];
    OnEntry(Entry);
  }
  P.Reaped = !WIFSTOPPED(WStatus);
  P.Status = ExitStatus(WStatus);
  return P.Status;
}

int RunTracedWithWorks(Launch L, const std::function<void(const SyscallEntry&)>& OnEntry) {
  L.Env["ASAN_OPTIONS"] = "detect_leaks=0";
  L.Traced = true;
  Process P(L);
  const pid_t Main = P.Pid();
  int WStatus = 0;
  if (Main <= 0 || waitpid(Main, &WStatus, 0) != Main)
    return -1;
  P.Reaped = !WIFSTOPPED(WStatus);
  P.Status = ExitStatus(WStatus);
  if (!WIFSTOPPED(WStatus))
    return WIFEXITED(WStatus) && WEXITSTATUS(WStatus) == 126 ? -1 : P.Status;
  // The processes that the run forks are traced from their first instruction; those that it
  // spawns (vfork, as posix_spawn does) are not.
  ptrace(PTRACE_SETOPTIONS, Main, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEFORK);
  ptrace(PTRACE_SYSCALL, Main, nullptr, 0);
  bool MainEnded = false;
  for (;;) {
    const pid_t Pid = waitpid(-1, &WStatus, __WALL);
    if (Pid < 0) {
      if (errno == EINTR)
        continue;
      break; // no tracee is left
    }
    if (!WIFSTOPPED(WStatus)) {
      if (Pid == Main) {
        MainEnded = true;
        P.Reaped = true;
        P.Status = ExitStatus(WStatus);
      }
      continue;
    }
    int Pass = 0;
    const int Stop = WSTOPSIG(WStatus);
    if (Stop == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info Info{};
      if (ptrace(PTRACE_GET_SYSCALL_INFO, Pid, sizeof Info, &Info) > 0 &&
          Info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        SyscallEntry Entry{Pid, static_cast<long>(Info.entry.nr), {}};
        for (int I = 0; I < 6; ++I)
          Entry.Args[I] = Info.entry.args[I];
        OnEntry(Entry);
      }
    } else if (Stop != SIGTRAP && !(Stop == SIGSTOP && (WStatus >> 16) == 0 && Pid != Main)) {
      // A signal for the run; a fork's event and a new process's first stop are the tracer's.
      Pass = Stop;
    }
    ptrace(PTRACE_SYSCALL, Pid, nullptr, Pass);
  }
  return MainEnded ? P.Status : -1;
}

int RunHoldingAt(const Launch& L, const std::string& Input, const std::function<bool(int)>& When,
                 const std::function<void()>& Change) {
  // Input must exist before the run, as canonical throws otherwise.
  const std::string Wanted = std::filesystem::canonical(Input).string();
  int Reads = 0;
  bool Changed = false;
  return RunTraced(L, [&](const SyscallEntry& E) {
    // The tests run from cheap to costly, and Reads grows only for reads of Input, so When sees 1,
    // 2, 3 and so on until it holds.
    if ((E.Number == SYS_read || E.Number == SYS_pread64) && !Changed &&
        OpenFileOf(E.Pid, E.Args[0]) == Wanted && When(++Reads)) {
      Changed = true;
      Change();
    }
  });
}

namespace {

// The calls by which a run reads, writes, names and closes files.
bool IsFileCall(long Number) {
  for (long N : {SYS_read,       SYS_readv,           SYS_pread64,    SYS_write,  SYS_writev,
                 SYS_pwrite64,   SYS_openat,          SYS_close,      SYS_lseek,  SYS_fstat,
                 SYS_newfstatat, SYS_statx,           SYS_getdents64, SYS_rename, SYS_renameat,
                 SYS_renameat2,  SYS_unlink,          SYS_unlinkat,   SYS_link,   SYS_linkat,
                 SYS_fsync,      SYS_fdatasync,       SYS_ftruncate,  SYS_flock,  SYS_fchmod,
                 SYS_fchown,     SYS_copy_file_range, SYS_sendfile})
    if (Number == N)
      return true;
  return false;
}

} // namespace

int CountFileCalls(const Launch& L, int& Calls) {
  Calls = 0;
  return RunTraced(L, [&Calls](const SyscallEntry& E) { Calls += IsFileCall(E.Number); });
}

int RunSignalledAtFirstWrite(const Launch& L, int Signal, const std::string& Folder) {
  const std::string Under = std::filesystem::canonical(Folder).string() + "/";
  bool Sent = false;
  pid_t Main = -1;
  return RunTracedWithWorks(L, [&](const SyscallEntry& E) {
    if (Main < 0)
      Main = E.Pid; // the first call is the run's own
    if (Sent || (E.Number != SYS_write && E.Number != SYS_pwrite64 && E.Number != SYS_writev))
      return;
    if (OpenFileOf(E.Pid, E.Args[0]).rfind(Under, 0) == 0) {
      Sent = true;
      kill(Main, Signal);
    }
  });
}

int RunSignalledAt(const Launch& L, int Signal, int N) {
  int Calls = 0;
  return RunTraced(L, [&](const SyscallEntry& E) {
    // The run is stopped at the entry of the call, so the signal waits for it when it resumes. If
    // the run makes fewer than N such calls, none is sent.
    if (IsFileCall(E.Number) && ++Calls == N)
      kill(E.Pid, Signal);
  });
}
