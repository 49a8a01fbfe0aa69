// The one wait of the program (the ending signals let in during ppoll alone), the loop that
// serves a child's pipes, and the verdict that a batch's works wait for.

#include "dos/host_services.h"
#include "dos/process.h"
#include "dos/runtime.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

std::int64_t MonotonicMs() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<std::int64_t>(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

int AwaitHandles(Awaited* Items, std::size_t Count, std::int64_t TimeoutMs) {
  constexpr std::size_t Few = 8;
  pollfd Local[Few];
  std::vector<pollfd> Many(Count > Few ? Count : 0);
  pollfd* P = Count > Few ? Many.data() : Local;
  for (std::size_t I = 0; I < Count; ++I) {
    short Events = 0;
    if ((Items[I].Want & ForReading) != 0)
      Events |= POLLIN;
    if ((Items[I].Want & ForWriting) != 0)
      Events |= POLLOUT;
    P[I] = {Items[I].Handle, Events, 0};
    Items[I].Got = 0;
  }
  sigset_t Ending, Before;
  sigemptyset(&Ending);
  for (int Signal : EndingSignals())
    sigaddset(&Ending, Signal);
  sigprocmask(SIG_BLOCK, &Ending, &Before);
  sigset_t Inside = Before;
  for (int Signal : EndingSignals())
    sigdelset(&Inside, Signal);
  int Ready = 0;
  if (!BreakPending()) {
    timespec Limit{};
    if (TimeoutMs >= 0)
      Limit = {static_cast<time_t>(TimeoutMs / 1000),
               static_cast<long>(TimeoutMs % 1000) * 1000000};
    Ready = ppoll(P, static_cast<nfds_t>(Count), TimeoutMs >= 0 ? &Limit : nullptr, &Inside);
  }
  const int Err = errno;
  sigprocmask(SIG_SETMASK, &Before, nullptr);
  if (Ready < 0)
    return Err == EINTR ? 0 : -1;
  for (std::size_t I = 0; I < Count; ++I) {
    if ((P[I].revents & POLLIN) != 0)
      Items[I].Got |= ForReading;
    if ((P[I].revents & POLLOUT) != 0)
      Items[I].Got |= ForWriting;
    if ((P[I].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
      Items[I].Got |= HungUp;
  }
  return Ready;
}

void CloseHandle(int& Fd) {
  if (Fd >= 0)
    close(Fd);
  Fd = -1;
}

bool MakePipe(int& ReadEnd, int& WriteEnd) {
  int Ends[2] = {-1, -1};
  if (pipe2(Ends, O_CLOEXEC) != 0)
    return false;
  ReadEnd = Ends[0];
  WriteEnd = Ends[1];
  return true;
}

void GrowPipe(int Handle, std::size_t Bytes) {
  if (Handle >= 0)
    fcntl(Handle, F_SETPIPE_SZ, static_cast<int>(Bytes));
}

namespace {

// A pipe that is only read from its start on: one read takes at most this much.
constexpr std::size_t ReadSize = 262144;

// Writes what the stream has ready; closes it once it has no more, or its reader is gone.
void Feed(ChildStream& S, std::uint8_t Got) {
  if ((Got & HungUp) != 0) {
    CloseHandle(S.Handle); // the child has stopped reading (its status says why)
    return;
  }
  if (S.Left == 0 && (S.Next == nullptr || !S.Next(S.Context, S.Pending, S.Left) || S.Left == 0)) {
    CloseHandle(S.Handle);
    return;
  }
  const ssize_t W = write(S.Handle, S.Pending, S.Left);
  if (W > 0) {
    S.Pending += W;
    S.Left -= static_cast<std::size_t>(W);
  } else if (W < 0 && errno != EAGAIN && errno != EINTR) {
    CloseHandle(S.Handle);
  }
}

// Reads what arrived; false when the consumer refuses it.
bool Drain(ChildStream& S, char* Piece) {
  const ssize_t Rd = read(S.Handle, Piece, ReadSize);
  if (Rd == 0 || (Rd < 0 && errno != EAGAIN && errno != EINTR)) {
    CloseHandle(S.Handle);
    return true;
  }
  for (ssize_t At = 0; At < Rd; At += static_cast<ssize_t>(S.Piece)) {
    const std::size_t Count = std::min<std::size_t>(S.Piece, static_cast<std::size_t>(Rd - At));
    if (S.Take != nullptr &&
        !S.Take(S.Context, reinterpret_cast<const unsigned char*>(Piece + At), Count))
      return false;
  }
  return true;
}

} // namespace

Served ServeChild(Child& C, std::vector<ChildStream>& Streams, int Seconds, ChildEnd& End,
                  bool Reap, ChildAlarm* Alarm) {
  static char Piece[ReadSize];
  for (ChildStream& S : Streams)
    if (S.Handle >= 0)
      fcntl(S.Handle, F_SETFL, fcntl(S.Handle, F_GETFL) | O_NONBLOCK);
  const std::int64_t Deadline = MonotonicMs() + static_cast<std::int64_t>(Seconds) * 1000;
  Served How = Served::Ended;
  bool Stopped = false; // killed here: the time, or a refusal
  bool Ended = false;
  bool Silent = false; // the reports' end has closed without telling the program's end
  bool AlarmDue = Alarm != nullptr && Alarm->Call != nullptr && Alarm->At >= 0;
  std::vector<Awaited> Items;
  std::vector<std::size_t> Of;
  for (;;) {
    bool Open = false;
    for (const ChildStream& S : Streams)
      Open = Open || (S.Handle >= 0 && !S.Input);
    if (Ended && !Open)
      break;
    if (BreakPending()) {
      EndChild(C);
      for (ChildStream& S : Streams)
        CloseHandle(S.Handle);
      CheckBreak();
    }
    const std::int64_t Left = Deadline - MonotonicMs();
    if (Left <= 0 && !Stopped) {
      KillChild(C);
      How = Served::TimedOut;
      Stopped = true;
    }
    Items.clear();
    Of.clear();
    for (std::size_t I = 0; I < Streams.size(); ++I) {
      const ChildStream& S = Streams[I];
      if (S.Handle < 0 || (S.Input && (Stopped || S.Held)))
        continue;
      Items.push_back({S.Handle, S.Input ? ForWriting : ForReading, 0});
      Of.push_back(I);
    }
    if (!Ended)
      Items.push_back({C.PidFd, ForReading, 0});
    // The program's end comes as a report before its namespaces have gone down.
    const bool AwaitTold = !Ended && !Reap && !Silent && C.Report >= 0;
    if (AwaitTold)
      Items.push_back({C.Report, ForReading, 0});
    // Once the child is killed its pipes close at once; the second is a margin.
    std::int64_t Wait = Stopped ? 1000 : Left;
    if (AlarmDue && !Stopped)
      Wait = std::max<std::int64_t>(0, std::min(Wait, Alarm->At - MonotonicMs()));
    const int Ready = AwaitHandles(Items.data(), Items.size(), Wait);
    if (Ready == 0 && Stopped && !BreakPending())
      break;
    if (AlarmDue && !Stopped && MonotonicMs() >= Alarm->At) {
      AlarmDue = false;
      if (!Alarm->Call(Alarm->Context)) {
        KillChild(C);
        How = Served::Refused;
        Stopped = true;
      }
    }
    for (std::size_t K = 0; K < Of.size(); ++K) {
      ChildStream& S = Streams[Of[K]];
      if (Items[K].Got == 0 || S.Handle < 0)
        continue;
      if (S.Input) {
        Feed(S, Items[K].Got);
      } else if (!Drain(S, Piece) && !Stopped) {
        KillChild(C);
        How = Served::Refused;
        Stopped = true;
      }
    }
    if (AwaitTold && Items.back().Got != 0) {
      if (TakeReports(C)) {
        // The keeper is not yet reaped, so its group cannot be another's: what the program
        // left running there goes with it, so that the pipes close.
        KillChild(C);
        Ended = true;
      } else if ((Items.back().Got & HungUp) != 0) {
        Silent = true; // the keeper's own end tells
      }
    }
    const std::size_t KeeperAt = Items.size() - (AwaitTold ? 2 : 1);
    if (!Ended && Items[KeeperAt].Got != 0) {
      // The keeper has ended and is not yet reaped, so its group cannot be another's:
      // whatever the child left running there goes with it, so that the pipes close.
      KillChild(C);
      Ended = true;
    }
  }
  for (ChildStream& S : Streams)
    CloseHandle(S.Handle);
  if (Reap || !C.Told) {
    End = ReapChild(C);
  } else {
    End = C.End;
  }
  CheckBreak();
  return How;
}

// ---- The verdict ------------------------------------------------------------------------

namespace {

// The verdict is one byte that every work reads without taking it; a gate that closes
// without one (the batch's process has gone) is a verdict against.
// The most of a verdict's reason that reaches the works.
constexpr std::size_t VerdictText = 1024;

struct VerdictGate {
  int Read = -1, Write = -1;
  bool InWork = false;
};
VerdictGate Gate;

} // namespace

void host::EnterWorkGate() {
  if (Gate.Write < 0)
    return;
  CloseHandle(Gate.Write);
  Gate.InWork = true;
}

bool OpenVerdict() {
  if (Gate.Read >= 0)
    return true;
  int Ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends) != 0)
    return false;
  Gate.Read = Ends[0];
  Gate.Write = Ends[1];
  return true;
}

void GiveVerdict(bool Yes, std::string_view Why) {
  if (Gate.Write < 0)
    return;
  // One send, so that a work that sees the verdict sees its reason with it.
  std::string Verdict(1, Yes ? 'y' : 'n');
  if (!Yes)
    Verdict += Why.substr(0, VerdictText);
  (void)send(Gate.Write, Verdict.data(), Verdict.size(), MSG_NOSIGNAL);
  CloseHandle(Gate.Write);
}

bool AwaitsVerdict() {
  return Gate.InWork;
}

bool AwaitVerdict(std::int64_t TimeoutMs, std::string& Why) {
  Why.clear();
  const std::int64_t Deadline = MonotonicMs() + TimeoutMs;
  for (;;) {
    const std::int64_t Left = Deadline - MonotonicMs();
    if (Left <= 0)
      return false;
    Awaited A{Gate.Read, ForReading, 0};
    const int Ready = AwaitHandles(&A, 1, Left);
    CheckBreak();
    if (Ready <= 0)
      continue;
    char Verdict[1 + VerdictText];
    const ssize_t N = recv(Gate.Read, Verdict, sizeof Verdict, MSG_PEEK);
    if (N < 0 && errno == EINTR)
      continue;
    if (N >= 1 && Verdict[0] == 'n')
      Why.assign(Verdict + 1, static_cast<std::size_t>(N - 1));
    return N >= 1 && Verdict[0] == 'y';
  }
}
