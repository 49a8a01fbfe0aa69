// Works side by side: each in a child process whose channels are captured in a memory file,
// handed on by the parent in the works' order once each has ended.

#include "dos/host_services.h"
#include "dos/runtime.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace host;

int host::CaptureFd = -1;

namespace {

// Where a work that runs in this process puts its verdict.
int* OwnResult = nullptr;
// In a work's process: where it tells that it gives up its slot (ReleaseWorkSlot).
int OwnRelease = -1;
// The lane this process's work holds (WorkLane), and what prepares a lane for a work.
int OwnLane = -1;
void (*PrepareLane)(int Lane) = nullptr;

constexpr int MaxSlots = 256;

int WriteFully(int Fd, const char* Data, std::size_t Count) {
  while (Count > 0) {
    ssize_t N = write(Fd, Data, Count);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      return N < 0 ? DosCode(errno, 101) : 101;
    Data += N;
    Count -= static_cast<std::size_t>(N);
  }
  return 0;
}

struct Job {
  pid_t Pid = -1;
  int PidFd = -1;
  int Capture = -1;
  int Release = -1; // readable once the work has given up its slot, or has ended
  int Status = 0;
  bool Done = false;
  bool Released = false; // no longer counted among the works that hold a slot
  int Lane = -1;
};

// A record of this kind carries a work's verdict, not text.
constexpr unsigned char ResultRecord = 3;

// Hands a finished work's records on to the parent's own channels, and its verdict to
// Result.
void HandOn(Job& J, int* Result) {
  off_t At = 0;
  for (;;) {
    unsigned char Head[5];
    if (pread(J.Capture, Head, sizeof Head, At) != static_cast<ssize_t>(sizeof Head))
      break;
    std::size_t Len = static_cast<std::size_t>(Head[1]) | static_cast<std::size_t>(Head[2]) << 8 |
                      static_cast<std::size_t>(Head[3]) << 16 |
                      static_cast<std::size_t>(Head[4]) << 24;
    std::string Bytes(Len, '\0');
    if (pread(J.Capture, Bytes.data(), Len, At + 5) != static_cast<ssize_t>(Len))
      break;
    At += static_cast<off_t>(5 + Len);
    if (Head[0] == ResultRecord) {
      if (Result != nullptr && Len == 1)
        *Result = static_cast<unsigned char>(Bytes[0]);
      continue;
    }
    Text& Channel = Head[0] == 2 ? StdError : StdOutput;
    WriteText(Channel, Bytes);
    EndWrite(Channel);
  }
  close(J.Capture);
  J.Capture = -1;
}

// Starts work I in a child; the child never returns.
bool Start(Job& J, void (*Work)(void*, std::size_t), void* Context, std::size_t I, int Lane) {
  if (PrepareLane != nullptr)
    PrepareLane(Lane);
  J.Lane = Lane;
  J.Capture = static_cast<int>(syscall(SYS_memfd_create, "vokt-work", MFD_CLOEXEC));
  if (J.Capture < 0)
    return false;
  int Release[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Release) != 0) {
    close(J.Capture);
    return false;
  }
  // Nothing that the parent holds may be written twice.
  host::CaptureChannels(-1);
  J.Pid = fork();
  if (J.Pid < 0) {
    close(J.Capture);
    close(Release[0]);
    close(Release[1]);
    return false;
  }
  if (J.Pid == 0) {
    OwnResult = nullptr;
    close(Release[0]);
    OwnRelease = Release[1];
    OwnLane = Lane;
    host::CaptureChannels(J.Capture);
    Work(Context, I);
    Halt(0);
  }
  close(Release[1]);
  J.Release = Release[0];
  J.PidFd = static_cast<int>(syscall(SYS_pidfd_open, J.Pid, 0));
  return true;
}

void Reap(Job& J) {
  int W = 0;
  while (waitpid(J.Pid, &W, 0) < 0 && errno == EINTR) {
  }
  J.Status = WIFEXITED(W) ? WEXITSTATUS(W) : WIFSIGNALED(W) ? 128 + WTERMSIG(W) : 1;
  J.Done = true;
  if (J.PidFd >= 0)
    close(J.PidFd);
  J.PidFd = -1;
}

// Stops the works still running (they end as the interrupt key ends them) and reaps them.
void StopAll(std::vector<Job>& Jobs) {
  for (Job& J : Jobs)
    if (J.Pid > 0 && !J.Done)
      kill(J.Pid, SIGTERM);
  for (Job& J : Jobs) {
    if (J.Pid > 0 && !J.Done)
      Reap(J);
    if (J.Capture >= 0)
      close(J.Capture);
    J.Capture = -1;
    if (J.Release >= 0)
      close(J.Release);
    J.Release = -1;
  }
}

// The work no longer holds its slot, nor its lane.
void Free(Job& J, std::size_t& Running, std::vector<bool>& Lanes) {
  if (!J.Released) {
    J.Released = true;
    --Running;
    if (J.Lane >= 0)
      Lanes[static_cast<std::size_t>(J.Lane)] = false;
  }
  if (J.Release >= 0)
    close(J.Release);
  J.Release = -1;
}

// The works of the batch in progress, stopped when this process ends the program itself
// (from Started, say) while they run.
std::vector<Job>* Live = nullptr;

void StopLive() {
  if (Live != nullptr)
    StopAll(*Live);
  Live = nullptr;
}

} // namespace

int host::WriteChannel(int Fd, const char* Data, std::size_t Count) {
  if (CaptureFd < 0)
    return WriteAll(Fd, false, 0, Data, Count);
  unsigned char Head[5] = {static_cast<unsigned char>(Fd), static_cast<unsigned char>(Count),
                           static_cast<unsigned char>(Count >> 8),
                           static_cast<unsigned char>(Count >> 16),
                           static_cast<unsigned char>(Count >> 24)};
  if (int Code = WriteFully(CaptureFd, reinterpret_cast<const char*>(Head), sizeof Head))
    return Code;
  return WriteFully(CaptureFd, Data, Count);
}

int JobSlots() {
  if (const char* V = std::getenv("VOKT_JOBS"); V != nullptr && *V != '\0') {
    char* End = nullptr;
    long N = std::strtol(V, &End, 10);
    if (*End == '\0' && N >= 1 && N <= MaxSlots)
      return static_cast<int>(N);
  }
  cpu_set_t Set;
  if (sched_getaffinity(0, sizeof Set, &Set) == 0 && CPU_COUNT(&Set) > 0)
    return std::min(CPU_COUNT(&Set), MaxSlots);
  long N = sysconf(_SC_NPROCESSORS_ONLN);
  return N >= 1 ? static_cast<int>(std::min<long>(N, MaxSlots)) : 1;
}

int WorkLane() {
  return OwnLane;
}

void OnWorkLane(void (*Prepare)(int Lane)) {
  PrepareLane = Prepare;
}

void ReleaseWorkSlot() {
  if (OwnRelease < 0)
    return;
  OwnLane = -1;
  const char B = 1;
  (void)send(OwnRelease, &B, 1, MSG_NOSIGNAL);
  close(OwnRelease);
  OwnRelease = -1;
}

void SetWorkResult(int Value) {
  if (OwnResult != nullptr) {
    *OwnResult = Value;
    return;
  }
  if (CaptureFd < 0)
    return;
  const char B = static_cast<char>(Value);
  (void)WriteChannel(ResultRecord, &B, 1);
}

void RunSideBySide(std::size_t Count, std::size_t Slots, void (*Work)(void*, std::size_t),
                   void* Context, int* Results, void (*Started)()) {
  // A work that runs here gives its verdict straight to its place.
  auto Here = [&](std::size_t I) {
    int Ignored = 0;
    OwnResult = Results != nullptr ? &Results[I] : &Ignored;
    if (PrepareLane != nullptr)
      PrepareLane(0);
    OwnLane = 0;
    Work(Context, I);
    OwnLane = -1;
    OwnResult = nullptr;
  };
  if (Results != nullptr)
    for (std::size_t I = 0; I < Count; ++I)
      Results[I] = 0;
  if (Slots <= 1 || Count <= 1) {
    for (std::size_t I = 0; I < Count; ++I)
      Here(I);
    return;
  }
  std::vector<Job> Jobs(Count);
  std::vector<bool> Lanes(Slots); // held by a work that holds its slot
  std::size_t Next = 0;           // the next work to start
  std::size_t Ahead = 0;          // the next work to hand on
  std::size_t Running = 0;
  sigset_t Ending, Before;
  sigemptyset(&Ending);
  sigaddset(&Ending, SIGINT);
  sigaddset(&Ending, SIGTERM);
  while (Ahead < Count) {
    while (Next < Count && Running < Slots) {
      const auto Lane =
          static_cast<int>(std::find(Lanes.begin(), Lanes.end(), false) - Lanes.begin());
      if (!Start(Jobs[Next], Work, Context, Next, Lane)) {
        // No process for it: it runs here, after those before it.
        while (Ahead < Next) {
          Job& J = Jobs[Ahead++];
          if (!J.Done)
            Reap(J);
          Free(J, Running, Lanes);
          if (J.Capture >= 0)
            HandOn(J, Results != nullptr ? &Results[Ahead - 1] : nullptr);
          if (J.Status != 0) {
            StopAll(Jobs);
            Halt(J.Status);
          }
        }
        Here(Next);
        Jobs[Next].Done = true;
        ++Ahead;
      } else {
        ++Running;
        Lanes[static_cast<std::size_t>(Lane)] = true;
      }
      ++Next;
    }
    if (Started != nullptr && Running > 0) {
      static bool Registered = false;
      if (!Registered)
        AddExitProc(StopLive);
      Registered = true;
      Live = &Jobs;
      Started();
      Live = nullptr;
      Started = nullptr;
    }
    // Waits for a work to end or to give up its slot, the key seen with the signals
    // unblocked only inside ppoll.
    std::vector<pollfd> P;
    std::vector<std::size_t> Of;
    for (std::size_t I = Ahead; I < Next; ++I)
      if (!Jobs[I].Done && Jobs[I].PidFd >= 0) {
        P.push_back({Jobs[I].PidFd, POLLIN, 0});
        Of.push_back(I);
      }
    const std::size_t Ends = P.size();
    for (std::size_t I = Ahead; I < Next; ++I)
      if (!Jobs[I].Done && Jobs[I].Release >= 0) {
        P.push_back({Jobs[I].Release, POLLIN, 0});
        Of.push_back(I);
      }
    sigprocmask(SIG_BLOCK, &Ending, &Before);
    sigset_t Inside = Before;
    sigdelset(&Inside, SIGINT);
    sigdelset(&Inside, SIGTERM);
    int Ready = 0;
    if (!BreakPending())
      Ready = P.empty() ? 0 : ppoll(P.data(), P.size(), nullptr, &Inside);
    sigprocmask(SIG_SETMASK, &Before, nullptr);
    if (BreakPending()) {
      StopAll(Jobs);
      CheckBreak();
    }
    for (std::size_t K = 0; Ready > 0 && K < P.size(); ++K)
      if (P[K].revents != 0) {
        Job& J = Jobs[Of[K]];
        if (K < Ends)
          Reap(J);
        Free(J, Running, Lanes);
      }
    if (Ends == 0 || (Ready < 0 && errno != EINTR)) {
      // Without pidfds, the works are waited for in order.
      for (std::size_t I = Ahead; I < Next; ++I)
        if (!Jobs[I].Done) {
          Reap(Jobs[I]);
          Free(Jobs[I], Running, Lanes);
        }
    }
    while (Ahead < Next && Jobs[Ahead].Done) {
      Job& J = Jobs[Ahead++];
      if (J.Capture >= 0)
        HandOn(J, Results != nullptr ? &Results[Ahead - 1] : nullptr);
      if (J.Status != 0) {
        // The work ended the program: so does the batch, as with one work at a time.
        StopAll(Jobs);
        Halt(J.Status);
      }
    }
  }
}
