// Running Ghostscript: which one, how it is started and confined, and the loop that serves
// its pipes.
//
// The limits on CPU time and address space are set with prlimit(2) on gs's pid right after
// posix_spawn has returned (glibc returns once the program has been executed) and before
// the first byte of its input is written. gs reads nothing untrusted before that byte, so
// the limits hold for all the work that the file asks of it, and VOKT itself is never run
// under them (setrlimit around the spawn would confine the parent too, and a re-executed
// trampoline would cost a second exec per file).

#include "render/ghostscript.h"
#include "render/gs_host.h"

#include "dos/runtime.h"
#include "support/stringt.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int DefaultTimeout = 60;
constexpr int ProbeTimeout = 20;
// gs needs far less for a page at 2400 dpi (it bands a large page); a file that asks for
// more is stopped.
constexpr rlim_t AddressSpace = rlim_t{4} << 30;
constexpr std::size_t FeedSize = 262144;
constexpr std::size_t ReadSize = 262144; // what one read of the raster takes at most
constexpr std::size_t PipeSize = 1 << 20;
constexpr std::size_t LineLimit = 4095;

std::string GsPath;

// The run in progress, so that the interrupt key and a fatal error elsewhere can end it.
struct Running {
  pid_t Pid = -1;
  int PidFd = -1;
  std::string Folder;
};
Running Current;
bool ExitProcAdded = false;

void RemoveFolder(std::string& Folder) {
  if (Folder.empty())
    return;
  std::error_code Ignored;
  std::filesystem::remove_all(Folder, Ignored);
  Folder.clear();
}

// Kills what is left of gs's process group, reaps gs and removes its folder.
void EndCurrent() {
  if (Current.Pid > 0) {
    kill(-Current.Pid, SIGKILL);
    while (waitpid(Current.Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    Current.Pid = -1;
  }
  if (Current.PidFd >= 0) {
    close(Current.PidFd);
    Current.PidFd = -1;
  }
  RemoveFolder(Current.Folder);
}

// Never kill(-1): the group exists only while gs has not been reaped.
void KillGroup() {
  if (Current.Pid > 0)
    kill(-Current.Pid, SIGKILL);
}

void CloseFd(int& Fd) {
  if (Fd >= 0)
    close(Fd);
  Fd = -1;
}

std::int64_t NowMs() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<std::int64_t>(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

bool Executable(const std::string& P) {
  struct stat St;
  return stat(P.c_str(), &St) == 0 && S_ISREG(St.st_mode) && access(P.c_str(), X_OK) == 0;
}

// VOKT_GS as it stands (a name with blanks is one name), or the first gs on PATH.
std::string FindGs() {
  if (const char* Named = std::getenv("VOKT_GS"); Named != nullptr && *Named != '\0')
    return Named;
  const char* PathVar = std::getenv("PATH");
  std::string_view Dirs = PathVar != nullptr ? PathVar : "/usr/bin:/bin";
  while (true) {
    std::size_t Colon = Dirs.find(':');
    std::string Dir(Dirs.substr(0, Colon));
    std::string Candidate = (Dir.empty() ? std::string(".") : Dir) + "/gs";
    if (Executable(Candidate))
      return Candidate;
    if (Colon == std::string_view::npos)
      return {};
    Dirs.remove_prefix(Colon + 1);
  }
}

// The caller's environment without GS_OPTIONS, with the temporary folder as gs's own.
std::vector<std::string> GsEnvironment(const std::string& Folder) {
  std::vector<std::string> Env;
  for (char** E = environ; E != nullptr && *E != nullptr; ++E) {
    std::string_view V = *E;
    std::string_view Name = V.substr(0, V.find('='));
    if (Name == "GS_OPTIONS" || Name == "TMPDIR" || Name == "TEMP" || Name == "TMP")
      continue;
    Env.emplace_back(V);
  }
  if (!Folder.empty())
    for (const char* Name : {"TMPDIR=", "TEMP=", "TMP="})
      Env.push_back(Name + Folder);
  return Env;
}

std::vector<char*> Pointers(std::vector<std::string>& Strings) {
  std::vector<char*> P;
  P.reserve(Strings.size() + 1);
  for (std::string& S : Strings)
    P.push_back(S.data());
  P.push_back(nullptr);
  return P;
}

// A fresh 0700 folder under the host's temporary folder.
std::string MakeFolder() {
  const char* Base = std::getenv("TMPDIR");
  std::string Template =
      std::string(Base != nullptr && *Base != '\0' ? Base : "/tmp") + "/vokt-gs-XXXXXX";
  if (mkdtemp(Template.data()) == nullptr)
    return {};
  return Template;
}

// Starts gs with its three standard handles on the pipe ends given (In < 0: /dev/null),
// in a process group of its own, in Folder, with the limits set. Returns its pid or -1.
pid_t Spawn(std::vector<std::string> Argv, const std::string& Folder, int In, int Out, int Err,
            int Seconds) {
  std::vector<std::string> Env = GsEnvironment(Folder);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  if (In >= 0)
    posix_spawn_file_actions_adddup2(&Actions, In, 0);
  else
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&Actions, Out, 1);
  posix_spawn_file_actions_adddup2(&Actions, Err, 2);
  posix_spawn_file_actions_addclosefrom_np(&Actions, 3);
  if (!Folder.empty())
    posix_spawn_file_actions_addchdir_np(&Actions, Folder.c_str());
  posix_spawnattr_t Attr;
  posix_spawnattr_init(&Attr);
  sigset_t None, Defaults;
  sigemptyset(&None);
  sigemptyset(&Defaults);
  for (int S : {SIGINT, SIGTERM, SIGPIPE, SIGXFSZ, SIGXCPU, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                SIGALRM, SIGCHLD})
    sigaddset(&Defaults, S);
  posix_spawnattr_setsigmask(&Attr, &None);
  posix_spawnattr_setsigdefault(&Attr, &Defaults);
  posix_spawnattr_setpgroup(&Attr, 0);
  posix_spawnattr_setflags(&Attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> A = Pointers(Argv);
  std::vector<char*> E = Pointers(Env);
  pid_t Pid = -1;
  int Failed = posix_spawn(&Pid, A[0], &Actions, &Attr, A.data(), E.data());
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attr);
  if (Failed != 0)
    return -1;
  const rlimit Cpu{static_cast<rlim_t>(Seconds), static_cast<rlim_t>(Seconds) + 5};
  const rlimit Space{AddressSpace, AddressSpace};
  if (prlimit(Pid, RLIMIT_CPU, &Cpu, nullptr) != 0 ||
      prlimit(Pid, RLIMIT_AS, &Space, nullptr) != 0) {
    kill(-Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
    return -1;
  }
  return Pid;
}

// The source section framed by prelude and epilogue, read in pieces as the pipe takes them.
struct Feed {
  const GsJob* Job = nullptr;
  int Stage = 0; // 0 prelude, 1 section, 2 epilogue, 3 done
  std::int32_t SectionLeft = 0;
  std::size_t Used = 0;
  std::size_t Fill = 0;
  std::unique_ptr<char[]> Buf{new char[FeedSize]};

  // Refills Buf when it is empty; false when everything has been handed over.
  bool Ready() {
    while (Used == Fill) {
      Used = Fill = 0;
      if (Stage == 0) {
        Stage = 1;
        Put(Job->Prelude);
      } else if (Stage == 1) {
        if (SectionLeft <= 0 || Job->Source == nullptr) {
          Stage = 2;
          continue;
        }
        std::int32_t Want =
            std::min<std::int32_t>(SectionLeft, static_cast<std::int32_t>(FeedSize));
        std::int32_t Got = 0;
        BlockRead(*Job->Source, Buf.get(), Want, Got);
        if (Got <= 0) // the file got shorter since its size was taken
          SectionLeft = 0;
        SectionLeft -= Got;
        Fill = static_cast<std::size_t>(std::max(Got, 0));
      } else if (Stage == 2) {
        Stage = 3;
        Put(Job->Epilogue);
      } else {
        return false;
      }
    }
    return true;
  }
  void Put(const std::string& S) {
    // Preludes and epilogues are short; a longer one is cut to the buffer.
    Fill = std::min(S.size(), FeedSize);
    std::memcpy(Buf.get(), S.data(), Fill);
  }
};

// Cuts standard error into lines, keeping the first error and the substitutions.
struct ErrorLines {
  const GsLines* Out = nullptr;
  GsResult* Result = nullptr;
  std::string Line;

  void Take(const char* Data, std::size_t N) {
    for (std::size_t I = 0; I < N; ++I) {
      char C = Data[I];
      if (C == '\n') {
        End();
      } else if (Line.size() < LineLimit) {
        Line.push_back(C);
      } else {
        End();
        Line.push_back(C);
      }
    }
  }
  void End() {
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    Judge(Line);
    if (Out != nullptr && Out->Line != nullptr)
      Out->Line(Out->Context, Line);
    Line.clear();
  }
  void Judge(std::string_view L) {
    constexpr std::string_view ErrorTag = "Error: ";
    constexpr std::string_view SubTag = "Substituting font ";
    if (L.substr(0, ErrorTag.size()) == ErrorTag && Result->FirstError.empty()) {
      Result->FirstError = L.substr(ErrorTag.size());
      return;
    }
    if (L.substr(0, SubTag.size()) != SubTag)
      return;
    L.remove_prefix(SubTag.size());
    std::size_t For = L.find(" for ");
    if (For == std::string_view::npos)
      return;
    FontSubstitution S{std::string(L.substr(For + 5)), std::string(L.substr(0, For))};
    if (!S.Missing.empty() && S.Missing.back() == '.')
      S.Missing.pop_back();
    for (const FontSubstitution& Seen : Result->Substituted)
      if (Seen.Missing == S.Missing)
        return;
    Result->Substituted.push_back(std::move(S));
  }
};

void NonBlocking(int Fd) {
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
}

// The one loop: feeds In, drains Out to the sink and Err into lines, until gs has ended and
// both its output pipes are closed, or the time is up, or the sink refuses.
void Serve(int& In, int& Out, int& Err, Feed* F, const GsSink& Sink, ErrorLines& Lines, int Seconds,
           GsResult& R) {
  sigset_t Block, Inside;
  sigemptyset(&Block);
  sigaddset(&Block, SIGINT);
  sigaddset(&Block, SIGTERM);
  sigprocmask(SIG_BLOCK, &Block, &Inside);
  sigdelset(&Inside, SIGINT);
  sigdelset(&Inside, SIGTERM);
  const std::int64_t Deadline = NowMs() + static_cast<std::int64_t>(Seconds) * 1000;
  static char Piece[ReadSize];
  bool Exited = false;
  int WaitStatus = 0;
  bool Stopped = false; // VOKT killed gs: the time, or the sink
  while (Out >= 0 || Err >= 0 || !Exited) {
    // The key is looked at with the signals blocked and waited for with them unblocked
    // inside ppoll only, so that one arriving in between is never missed.
    if (BreakPending()) {
      EndCurrent();
      sigprocmask(SIG_SETMASK, &Inside, nullptr);
      CheckBreak();
    }
    std::int64_t Left = Deadline - NowMs();
    if (Left <= 0 && !Stopped) {
      KillGroup();
      R.End = GsEnd::TimedOut;
      Stopped = true;
    }
    pollfd P[4];
    int N = 0;
    int AtIn = -1, AtOut = -1, AtErr = -1, AtPid = -1;
    if (In >= 0 && !Stopped) {
      AtIn = N;
      P[N++] = {In, POLLOUT, 0};
    }
    if (Out >= 0) {
      AtOut = N;
      P[N++] = {Out, POLLIN, 0};
    }
    if (Err >= 0) {
      AtErr = N;
      P[N++] = {Err, POLLIN, 0};
    }
    if (!Exited) {
      AtPid = N;
      P[N++] = {Current.PidFd, POLLIN, 0};
    }
    // Once gs is killed its pipes close at once; the second is a margin.
    std::int64_t Wait = Stopped ? 1000 : Left;
    timespec T{static_cast<time_t>(Wait / 1000), static_cast<long>(Wait % 1000) * 1000000};
    int Got = ppoll(P, static_cast<nfds_t>(N), &T, &Inside);
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got == 0 && Stopped)
      break;
    if (AtIn >= 0 && P[AtIn].revents != 0) {
      // gs has stopped reading (an error, told by its status), or all is fed.
      if ((P[AtIn].revents & (POLLERR | POLLHUP)) != 0 || !F->Ready()) {
        CloseFd(In);
      } else {
        ssize_t W = write(In, F->Buf.get() + F->Used, F->Fill - F->Used);
        if (W > 0)
          F->Used += static_cast<std::size_t>(W);
        else if (W < 0 && errno != EAGAIN && errno != EINTR)
          CloseFd(In);
      }
    }
    if (AtOut >= 0 && P[AtOut].revents != 0) {
      ssize_t Rd = read(Out, Piece, sizeof Piece);
      if (Rd == 0 || (Rd < 0 && errno != EAGAIN && errno != EINTR)) {
        CloseFd(Out);
      } else if (Rd > 0 && !Stopped) {
        for (ssize_t At = 0; At < Rd && !Stopped; At += static_cast<ssize_t>(SinkPiece)) {
          std::size_t Count = std::min<std::size_t>(SinkPiece, static_cast<std::size_t>(Rd - At));
          auto* Data = reinterpret_cast<const unsigned char*>(Piece + At);
          if (Sink.Take != nullptr && !Sink.Take(Sink.Context, Data, Count)) {
            KillGroup();
            R.End = GsEnd::Refused;
            Stopped = true;
          }
        }
      }
    }
    if (AtErr >= 0 && P[AtErr].revents != 0) {
      ssize_t Rd = read(Err, Piece, sizeof Piece);
      if (Rd == 0 || (Rd < 0 && errno != EAGAIN && errno != EINTR))
        CloseFd(Err);
      else if (Rd > 0)
        Lines.Take(Piece, static_cast<std::size_t>(Rd));
    }
    if (AtPid >= 0 && P[AtPid].revents != 0) {
      // gs has ended and is not yet reaped, so its group cannot be another's: whatever it
      // left running there goes with it, so that the pipes close.
      KillGroup();
      if (waitpid(Current.Pid, &WaitStatus, 0) == Current.Pid) {
        Exited = true;
        Current.Pid = -1;
      }
    }
  }
  if (!Lines.Line.empty())
    Lines.End();
  sigprocmask(SIG_SETMASK, &Inside, nullptr);
  sigprocmask(SIG_UNBLOCK, &Block, nullptr);
  if (!Exited && Current.Pid > 0) {
    KillGroup();
    waitpid(Current.Pid, &WaitStatus, 0);
    Current.Pid = -1;
  }
  CheckBreak();
  if (Stopped)
    return;
  if (WIFEXITED(WaitStatus)) {
    R.Status = WEXITSTATUS(WaitStatus);
    R.End = R.Status == 0 ? GsEnd::Finished : GsEnd::Failed;
  } else if (WIFSIGNALED(WaitStatus)) {
    R.Status = WTERMSIG(WaitStatus);
    R.End = R.Status == SIGXCPU ? GsEnd::TimedOut : GsEnd::Crashed;
  }
}

void AwaitProbe();

// A gs started, with the VOKT ends of its pipes (In is -1 without input).
struct Launched {
  std::vector<std::string> Argv;
  int In = -1, Out = -1, Err = -1;
};

// A gs started ahead of its job, waiting unfed until the job comes (Argv empty: none).
Launched Ahead;

void CloseLaunched(Launched& L) {
  for (int* Fd : {&L.In, &L.Out, &L.Err})
    CloseFd(*Fd);
  L.Argv.clear();
}

// Starts gs with Argv as the current run, its pipes and its folder its own. False when it
// could not be started, after what the check of its version says of it.
bool Launch(std::vector<std::string> Argv, bool WithInput, int Seconds, bool WithFolder,
            Launched& L) {
  if (!ExitProcAdded) {
    AddExitProc(EndCurrent);
    ExitProcAdded = true;
  }
  L = Launched{};
  L.Argv = Argv;
  int InPipe[2] = {-1, -1}, OutPipe[2] = {-1, -1}, ErrPipe[2] = {-1, -1};
  if (WithFolder && (Current.Folder = MakeFolder()).empty())
    return false;
  if ((WithInput && pipe2(InPipe, O_CLOEXEC) != 0) || pipe2(OutPipe, O_CLOEXEC) != 0 ||
      pipe2(ErrPipe, O_CLOEXEC) != 0) {
    for (int* Fd : {&InPipe[0], &InPipe[1], &OutPipe[0], &OutPipe[1], &ErrPipe[0], &ErrPipe[1]})
      CloseFd(*Fd);
    EndCurrent();
    return false;
  }
  Current.Pid = Spawn(std::move(Argv), Current.Folder, InPipe[0], OutPipe[1], ErrPipe[1], Seconds);
  CloseFd(InPipe[0]);
  CloseFd(OutPipe[1]);
  CloseFd(ErrPipe[1]);
  if (Current.Pid > 0)
    Current.PidFd = static_cast<int>(syscall(SYS_pidfd_open, Current.Pid, 0));
  L.In = InPipe[1];
  L.Out = OutPipe[0];
  L.Err = ErrPipe[0];
  if (Current.Pid <= 0 || Current.PidFd < 0) {
    CloseLaunched(L);
    EndCurrent();
    AwaitProbe(); // a gs that cannot be started may be no usable gs at all
    return false;
  }
  return true;
}

// Ends a gs started ahead whose job did not come.
void EndAhead() {
  if (Ahead.Argv.empty())
    return;
  CloseLaunched(Ahead);
  EndCurrent();
}

// Serves a launched gs to its end.
GsResult ServeLaunched(Launched& L, Feed* F, const GsSink& Sink, const GsLines* LinesOut,
                       int Seconds) {
  GsResult R;
  // gs starts up while its version is being checked, and is given nothing before that check
  // has passed: a gs too old to be trusted with a file is ended unfed.
  AwaitProbe();
  for (int Fd : {L.In, L.Out, L.Err})
    if (Fd >= 0)
      NonBlocking(Fd);
  // gs writes a page's rows in one burst at its end: a larger pipe lets it hand them over
  // in fewer turns (the host may refuse; the default then serves).
  fcntl(L.Out, F_SETPIPE_SZ, static_cast<int>(PipeSize));
  // The same for the PostScript going in: fewer turns of the loop for a large file.
  if (L.In >= 0)
    fcntl(L.In, F_SETPIPE_SZ, static_cast<int>(PipeSize));
  ErrorLines Lines;
  Lines.Out = LinesOut;
  Lines.Result = &R;
  Serve(L.In, L.Out, L.Err, F, Sink, Lines, Seconds, R);
  CloseLaunched(L);
  EndCurrent();
  return R;
}

// The check of gs's version: `gs --version`, started once and judged once.
struct VersionProbe {
  bool Started = false;
  std::string Found; // the gs it asks, empty when there is none
  pid_t Pid = -1;
  int Out = -1;
};
VersionProbe Probe;

void EndProbe() {
  if (Probe.Pid > 0) {
    kill(-Probe.Pid, SIGKILL);
    while (waitpid(Probe.Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    Probe.Pid = -1;
  }
  CloseFd(Probe.Out);
}

// What the probe printed (at most 4 KiB), once it has ended with status 0; empty otherwise.
std::string ProbeOutput() {
  std::string Text;
  const std::int64_t Deadline = NowMs() + static_cast<std::int64_t>(ProbeTimeout) * 1000;
  char Buf[512];
  while (Probe.Out >= 0 && Text.size() <= 4096) {
    pollfd P{Probe.Out, POLLIN, 0};
    const std::int64_t Left = Deadline - NowMs();
    if (Left <= 0)
      return {};
    const int Ready = poll(&P, 1, static_cast<int>(std::min<std::int64_t>(Left, 100)));
    CheckBreak();
    if (Ready <= 0)
      continue;
    const ssize_t N = read(Probe.Out, Buf, sizeof Buf);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      break;
    Text.append(Buf, static_cast<std::size_t>(N));
  }
  int Status = -1;
  if (Text.size() > 4096 || Probe.Pid <= 0)
    return {};
  while (waitpid(Probe.Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  Probe.Pid = -1;
  CloseFd(Probe.Out);
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? Text : std::string();
}

// "10.00.0" gives 10 and 0; false when the text does not begin with a version.
bool ParseVersion(std::string_view V, int& Major, int& Minor) {
  Major = Minor = 0;
  std::size_t I = 0;
  auto Digits = [&](int& Into) {
    std::size_t Start = I;
    while (I < V.size() && V[I] >= '0' && V[I] <= '9' && I - Start < 6)
      Into = Into * 10 + (V[I++] - '0');
    return I > Start;
  };
  if (!Digits(Major) || I >= V.size() || V[I] != '.')
    return false;
  ++I;
  return Digits(Minor);
}

} // namespace

int GhostscriptTimeout() {
  const char* V = std::getenv("VOKT_GS_TIMEOUT");
  if (V == nullptr || *V == '\0')
    return DefaultTimeout;
  char* End = nullptr;
  long S = std::strtol(V, &End, 10);
  if (*End != '\0' || S < 1 || S > 86400)
    return DefaultTimeout;
  return static_cast<int>(S);
}

void StartGhostscriptCheck() {
  if (Probe.Started)
    return;
  Probe.Started = true;
  Probe.Found = FindGs();
  int Pipe[2] = {-1, -1};
  if (Probe.Found.empty() || pipe2(Pipe, O_CLOEXEC) != 0)
    return;
  const int Quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  AddExitProc(EndProbe);
  Probe.Pid = Spawn({Probe.Found, "--version"}, "", -1, Pipe[1], Quiet >= 0 ? Quiet : Pipe[1],
                    ProbeTimeout);
  if (Quiet >= 0)
    close(Quiet);
  close(Pipe[1]);
  Probe.Out = Pipe[0];
  if (Probe.Pid <= 0)
    CloseFd(Probe.Out);
}

namespace {

// The works of a batch start while gs is being checked: each, in a process of its own, waits
// for the verdict that the batch's process gives through the gate before it gives gs
// anything. The verdict is one byte that every work reads without taking it; a gate that
// ends without one (the batch's process has gone) is a verdict against.
struct VerdictGate {
  int Read = -1, Write = -1;
  bool InWork = false; // this process is a work, which waits for the verdict
};
VerdictGate Gate;

// In a work's process, just after it forks: the probe is the batch's process's to judge.
void EnterWork() {
  if (Gate.Write < 0)
    return;
  CloseFd(Gate.Write);
  Gate.InWork = true;
  Probe.Pid = -1;
  CloseFd(Probe.Out);
}

bool OpenGate() {
  int Ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends) != 0)
    return false;
  static bool Registered = false;
  if (!Registered && pthread_atfork(nullptr, nullptr, EnterWork) != 0) {
    close(Ends[0]);
    close(Ends[1]);
    return false;
  }
  Registered = true;
  Gate.Read = Ends[0];
  Gate.Write = Ends[1];
  return true;
}

void TellWorks(bool Usable) {
  if (Gate.Write < 0)
    return;
  const char Verdict = Usable ? 'y' : 'n';
  (void)send(Gate.Write, &Verdict, 1, MSG_NOSIGNAL);
  CloseFd(Gate.Write);
}

// A work's wait: on a verdict against it ends quietly, since the batch's process says why.
void AwaitVerdict() {
  const std::int64_t Deadline = NowMs() + (static_cast<std::int64_t>(ProbeTimeout) + 1) * 1000;
  for (;;) {
    pollfd P{Gate.Read, POLLIN, 0};
    const std::int64_t Left = Deadline - NowMs();
    if (Left <= 0)
      break;
    const int Ready = poll(&P, 1, static_cast<int>(std::min<std::int64_t>(Left, 100)));
    CheckBreak();
    if (Ready <= 0)
      continue;
    char Verdict = 0;
    const ssize_t N = recv(Gate.Read, &Verdict, 1, MSG_PEEK);
    if (N < 0 && errno == EINTR)
      continue;
    if (N == 1 && Verdict == 'y') {
      GsPath = Probe.Found;
      return;
    }
    break;
  }
  Halt(FileNotFound);
}

void AwaitProbe() {
  if (!GsPath.empty())
    return;
  if (Gate.InWork) {
    AwaitVerdict();
    return;
  }
  StartGhostscriptCheck();
  const std::string Text = ProbeOutput();
  EndProbe();
  const std::string Version = Text.substr(0, Text.find_first_of("\r\n"));
  int Major = 0, Minor = 0;
  if (Version.empty() || !ParseVersion(Version, Major, Minor)) {
    TellWorks(false);
    Message("Ghostscript not found: install it or name it in VOKT_GS");
    Halt(FileNotFound);
  }
  if (Major < 9 || (Major == 9 && Minor < 50)) {
    TellWorks(false);
    Message("Ghostscript ", Version, " is too old: 9.50 or later is needed");
    Halt(FileNotFound);
  }
  GsPath = Probe.Found;
  TellWorks(true);
}

} // namespace

void RequireGhostscript() {
  AwaitProbe();
}

void BeginGhostscriptFor(std::string_view Name) {
  StartGhostscriptCheck();
  if (HasWildCards(Name) && GsPath.empty() && !OpenGate())
    RequireGhostscript();
}

namespace {

// The whole command line of a job: the same for a gs started ahead and for its job.
std::vector<std::string> FullArgv(const std::vector<std::string>& Args) {
  std::vector<std::string> Argv = {Probe.Found, "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                   "-sstdout=%stderr"};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  Argv.emplace_back("-_");
  return Argv;
}

} // namespace

void StartGhostscriptAhead(const std::vector<std::string>& Args) {
  if (gshost::PoolServes(Args))
    return;
  StartGhostscriptCheck();
  if (Probe.Found.empty())
    AwaitProbe(); // which ends the program: there is no gs
  EndAhead();
  if (!Launch(FullArgv(Args), true, GhostscriptTimeout(), true, Ahead))
    Ahead = Launched{};
}

GsResult RunGhostscript(const GsJob& Job) {
  StartGhostscriptCheck();
  if (Probe.Found.empty())
    AwaitProbe(); // which ends the program: there is no gs
  if (GsResult Pooled; gshost::RunPooled(Job, Pooled))
    return Pooled;
  std::vector<std::string> Argv = FullArgv(Job.Args);
  Feed F;
  F.Job = &Job;
  F.SectionLeft = Job.Source != nullptr ? Job.Length : 0;
  if (Job.Source != nullptr)
    Seek(*Job.Source, Job.From);
  Launched L;
  if (!Ahead.Argv.empty() && Ahead.Argv == Argv) {
    L = Ahead;
    Ahead = Launched{};
  } else {
    EndAhead();
    if (!Launch(std::move(Argv), true, GhostscriptTimeout(), true, L))
      return GsResult{};
  }
  return ServeLaunched(L, &F, Job.Sink, &Job.Lines, GhostscriptTimeout());
}

std::vector<std::string> gshost::FullArgv(const std::vector<std::string>& Args) {
  return ::FullArgv(Args);
}

void gshost::AwaitVerdict() {
  AwaitProbe();
}

std::string gshost::MakeFolder() {
  return ::MakeFolder();
}

int gshost::Spawn(std::vector<std::string> Argv, const std::string& Folder, int In, int Out,
                  int Err, int Seconds) {
  return ::Spawn(std::move(Argv), Folder, In, Out, Err, Seconds);
}

void gshost::JudgeLine(GsResult& R, std::string_view Line) {
  ErrorLines L;
  L.Result = &R;
  L.Judge(Line);
}
