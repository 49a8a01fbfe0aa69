// Works side by side: each in a child process whose channels are captured in a memory file,
// handed on by the parent in the works' order once each has ended.

#include "dos/host_services.h"
#include "dos/process.h"
#include "dos/runtime.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
void (*PrepareLane)(int Lane, std::size_t Left) = nullptr;

constexpr int MaxSlots = 256;

constexpr int MaxHooks = 8;
void (*Hooks[MaxHooks])();
int HookCount = 0;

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
  int Capture = -1; // the work's records, until they are handed on or spilled
  std::int64_t SpillAt = 0;
  std::int64_t SpillLength = -1; // where its records lie in the spill file, once there
  int Release = -1;              // readable once the work has given up its slot, or has ended
  int Status = 0;
  bool Done = false;
  bool Released = false; // no longer counted among the works that hold a slot
  int Lane = -1;
};

// A batch in progress. The records of works that end before their turn go to one spill
// file, so that the batch holds a few descriptors per running work, whatever its size.
struct Batch {
  std::vector<Job> Jobs;
  int Spill = -1;
  std::int64_t SpillEnd = 0;
};

// A record of this kind carries a work's verdict, not text.
constexpr unsigned char ResultRecord = 3;
// A record of this kind, empty, tells that the work noted a failure.
constexpr unsigned char FailureRecord = 4;

bool Failed = false;

// What a running work holds here: its capture, its pidfd and its end of the release socket.
constexpr int DescriptorsPerWork = 3;
// Left for everything else: the channels, the files of the batch's own process, gs's check.
constexpr int DescriptorReserve = 16;

void CloseFd(int& Fd) {
  if (Fd >= 0)
    close(Fd);
  Fd = -1;
}

// Copies Length bytes from In at 0 to Out at At; false when they could not all be copied.
bool CopyRange(int In, int Out, std::int64_t At, std::int64_t Length) {
  loff_t From = 0, To = At;
  while (Length > 0) {
    ssize_t N = copy_file_range(In, &From, Out, &To, static_cast<std::size_t>(Length), 0);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      break;
    Length -= N;
  }
  // Where the host copies no range between these files, the bytes go through here.
  char Buf[65536];
  while (Length > 0) {
    ssize_t N =
        pread(In, Buf, static_cast<std::size_t>(std::min<std::int64_t>(Length, sizeof Buf)), From);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      return false;
    for (ssize_t Put = 0; Put < N;) {
      ssize_t W = pwrite(Out, Buf + Put, static_cast<std::size_t>(N - Put), To);
      if (W < 0 && errno == EINTR)
        continue;
      if (W <= 0)
        return false;
      Put += W;
      To += W;
    }
    From += N;
    Length -= N;
  }
  return true;
}

// Moves an ended work's records into the spill file and closes its capture. Where the spill
// file cannot take them, the capture stays open: nothing written is ever lost.
void SpillRecords(Batch& B, Job& J) {
  struct stat St;
  if (J.Capture < 0 || fstat(J.Capture, &St) != 0)
    return;
  if (B.Spill < 0)
    B.Spill = static_cast<int>(syscall(SYS_memfd_create, "vokt-spill", MFD_CLOEXEC));
  if (B.Spill < 0 || !CopyRange(J.Capture, B.Spill, B.SpillEnd, St.st_size))
    return;
  J.SpillAt = B.SpillEnd;
  J.SpillLength = St.st_size;
  B.SpillEnd += St.st_size;
  CloseFd(J.Capture);
}

// Hands a finished work's records on to the parent's own channels, and its verdict to
// Result.
void HandOn(Batch& B, Job& J, int* Result) {
  const bool Spilled = J.Capture < 0;
  const int Fd = Spilled ? B.Spill : J.Capture;
  std::int64_t At = Spilled ? J.SpillAt : 0;
  std::int64_t End = J.SpillAt + J.SpillLength;
  struct stat St;
  if (!Spilled)
    End = fstat(Fd, &St) == 0 ? St.st_size : 0;
  while (At + 5 <= End) {
    unsigned char Head[5];
    if (pread(Fd, Head, sizeof Head, At) != static_cast<ssize_t>(sizeof Head))
      break;
    std::size_t Len = static_cast<std::size_t>(Head[1]) | static_cast<std::size_t>(Head[2]) << 8 |
                      static_cast<std::size_t>(Head[3]) << 16 |
                      static_cast<std::size_t>(Head[4]) << 24;
    if (static_cast<std::int64_t>(Len) > End - At - 5)
      break;
    std::string Bytes(Len, '\0');
    if (pread(Fd, Bytes.data(), Len, At + 5) != static_cast<ssize_t>(Len))
      break;
    At += static_cast<std::int64_t>(5 + Len);
    if (Head[0] == ResultRecord) {
      if (Result != nullptr && Len == 1)
        *Result = static_cast<unsigned char>(Bytes[0]);
      continue;
    }
    if (Head[0] == FailureRecord) {
      NoteFailure();
      continue;
    }
    Text& Channel = Head[0] == 2 ? StdError : StdOutput;
    WriteText(Channel, Bytes);
    EndWrite(Channel);
  }
  if (Spilled && J.SpillLength > 0) // its memory goes back at once
    (void)fallocate(B.Spill, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, J.SpillAt, J.SpillLength);
  CloseFd(J.Capture);
  J.SpillLength = -1;
}

// The works of the batch in progress, stopped when this process ends the program in any
// way while they run: none of them goes on with its files once the program has ended.
Batch* Live = nullptr;

// Starts work I in a child; the child never returns.
bool Start(Batch& B, std::size_t I, void (*Work)(void*, std::size_t), void* Context, int Lane) {
  Job& J = B.Jobs[I];
  if (PrepareLane != nullptr)
    PrepareLane(Lane, B.Jobs.size() - I - 1);
  J.Lane = Lane;
  J.Capture = static_cast<int>(syscall(SYS_memfd_create, "vokt-work", MFD_CLOEXEC));
  if (J.Capture < 0)
    return false;
  int Release[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Release) != 0) {
    CloseFd(J.Capture);
    return false;
  }
  // Nothing that the parent holds may be written twice.
  host::CaptureChannels(-1);
  const pid_t Parent = getpid();
  J.Pid = fork();
  if (J.Pid < 0) {
    CloseFd(J.Capture);
    close(Release[0]);
    close(Release[1]);
    return false;
  }
  if (J.Pid == 0) {
    // The work dies with the batch's process, however that ends; one that has ended
    // already (before the request took hold) sees another parent.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != Parent)
      _exit(BreakCode);
    Live = nullptr; // the other works are not this one's to stop
    OwnResult = nullptr;
    // What the batch holds for the other works is none of this one's.
    for (Job& Other : B.Jobs)
      if (&Other != &J) {
        CloseFd(Other.Capture);
        CloseFd(Other.PidFd);
        CloseFd(Other.Release);
      }
    CloseFd(B.Spill);
    close(Release[0]);
    OwnRelease = Release[1];
    OwnLane = Lane;
    host::CaptureChannels(J.Capture);
    host::EnterWorkGate();
    ForgetChildren();
    for (int H = 0; H < HookCount; ++H)
      Hooks[H]();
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
  CloseFd(J.PidFd);
}

// Stops the works still running (they end as the interrupt key ends them), reaps them and
// lets go of what the batch holds.
void StopAll(Batch& B) {
  for (Job& J : B.Jobs)
    if (J.Pid > 0 && !J.Done)
      kill(J.Pid, SIGTERM);
  for (Job& J : B.Jobs) {
    if (J.Pid > 0 && !J.Done)
      Reap(J);
    CloseFd(J.Capture);
    CloseFd(J.Release);
  }
  CloseFd(B.Spill);
}

// The work no longer holds its slot, nor its lane.
void Free(Job& J, std::size_t& Running, std::vector<bool>& Lanes) {
  if (!J.Released) {
    J.Released = true;
    --Running;
    if (J.Lane >= 0)
      Lanes[static_cast<std::size_t>(J.Lane)] = false;
  }
  CloseFd(J.Release);
}

void StopLive() {
  if (Live != nullptr)
    StopAll(*Live);
  Live = nullptr;
}

// Held in this process by what each lane stands for (ReserveDescriptorsPerLane).
std::size_t LaneDescriptors = 0;

// As many works as the descriptors that this process may open let run at once.
std::size_t SlotsForDescriptors(std::size_t Slots) {
  rlimit L;
  if (getrlimit(RLIMIT_NOFILE, &L) != 0 || L.rlim_cur == RLIM_INFINITY)
    return Slots;
  const rlim_t Free = L.rlim_cur > DescriptorReserve ? L.rlim_cur - DescriptorReserve : 0;
  return std::max<std::size_t>(
      1, std::min<std::size_t>(Slots, Free / (DescriptorsPerWork + LaneDescriptors)));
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

void OnWorkStart(void (*Hook)()) {
  for (int H = 0; H < HookCount; ++H)
    if (Hooks[H] == Hook)
      return;
  if (HookCount == MaxHooks)
    RunError(HeapOverflow, "OnWorkStart");
  Hooks[HookCount++] = Hook;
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

void ReserveDescriptorsPerLane(std::size_t Count) {
  LaneDescriptors = Count;
}

void OnWorkLane(void (*Prepare)(int Lane, std::size_t Left)) {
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

void NoteFailure() {
  // A work tells each of its own, whatever the run had noted before it began.
  if (CaptureFd >= 0)
    (void)WriteChannel(FailureRecord, "", 0);
  Failed = true;
}

bool RunFailed() {
  return Failed;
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
    // Here the works run one after another: lane 0 is free for each.
    if (PrepareLane != nullptr)
      PrepareLane(0, Count - I - 1);
    OwnLane = 0;
    Work(Context, I);
    OwnLane = -1;
    OwnResult = nullptr;
  };
  if (Results != nullptr)
    for (std::size_t I = 0; I < Count; ++I)
      Results[I] = 0;
  Slots = SlotsForDescriptors(Slots);
  if (Slots <= 1 || Count <= 1) {
    for (std::size_t I = 0; I < Count; ++I)
      Here(I);
    return;
  }
  Batch B;
  B.Jobs.resize(Count);
  std::vector<Job>& Jobs = B.Jobs;
  static bool Registered = false;
  if (!Registered)
    AddExitProc(StopLive);
  Registered = true;
  Live = &B;
  std::vector<bool> Lanes(Slots); // held by a work that holds its slot
  std::size_t Next = 0;           // the next work to start
  std::size_t Ahead = 0;          // the next work to hand on
  std::size_t Running = 0;
  auto HandOnAhead = [&] {
    Job& J = Jobs[Ahead++];
    HandOn(B, J, Results != nullptr ? &Results[Ahead - 1] : nullptr);
    if (J.Status != 0) {
      // The work ended the program: so does the batch, as with one work at a time.
      StopLive();
      Halt(J.Status);
    }
  };
  while (Ahead < Count) {
    while (Next < Count && Running < Slots) {
      const auto Lane =
          static_cast<int>(std::find(Lanes.begin(), Lanes.end(), false) - Lanes.begin());
      if (!Start(B, Next, Work, Context, Lane)) {
        // No process for it: it runs here, after those before it.
        while (Ahead < Next) {
          Job& J = Jobs[Ahead];
          if (!J.Done)
            Reap(J);
          Free(J, Running, Lanes);
          HandOnAhead();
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
      Started();
      Started = nullptr;
    }
    // Waits for a work to end or to give up its slot, or for the interrupt key.
    std::vector<Awaited> P;
    std::vector<std::size_t> Of;
    for (std::size_t I = Ahead; I < Next; ++I)
      if (!Jobs[I].Done && Jobs[I].PidFd >= 0) {
        P.push_back({Jobs[I].PidFd, ForReading, 0});
        Of.push_back(I);
      }
    const std::size_t Ends = P.size();
    for (std::size_t I = Ahead; I < Next; ++I)
      if (!Jobs[I].Done && Jobs[I].Release >= 0) {
        P.push_back({Jobs[I].Release, ForReading, 0});
        Of.push_back(I);
      }
    const int Ready = P.empty() ? 0 : AwaitHandles(P.data(), P.size(), -1);
    if (BreakPending()) {
      StopLive();
      CheckBreak();
    }
    for (std::size_t K = 0; Ready > 0 && K < P.size(); ++K)
      if (P[K].Got != 0) {
        Job& J = Jobs[Of[K]];
        if (K < Ends)
          Reap(J);
        Free(J, Running, Lanes);
      }
    if (Ends == 0 || Ready < 0) {
      // Without pidfds, the works are waited for in order.
      for (std::size_t I = Ahead; I < Next; ++I)
        if (!Jobs[I].Done) {
          Reap(Jobs[I]);
          Free(Jobs[I], Running, Lanes);
        }
    }
    while (Ahead < Next && Jobs[Ahead].Done)
      HandOnAhead();
    // Those that ended before their turn wait in the spill file, not in descriptors.
    for (std::size_t I = Ahead; I < Next; ++I)
      if (Jobs[I].Done)
        SpillRecords(B, Jobs[I]);
  }
  CloseFd(B.Spill);
  Live = nullptr;
}
