// The pending error, the fatal path, the end of the program and the interrupt key.

#include "dos/drives.h"
#include "dos/host_services.h"
#include "dos/process.h"
#include "dos/runtime.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace host;

int InOutRes = 0;

namespace {

bool IOChecking = true;
// The signal that ends the program at the next check, 0 while none has come.
volatile sig_atomic_t BreakPressed = 0;
// The signal that ended the program, other than the interrupt key and SIGTERM, which end
// with BreakCode: the program ends as that signal ends a process, once it has cleaned up.
int EndedBy = 0;

constexpr int MaxExitProcs = 16;
void (*ExitProcs[MaxExitProcs])();
int ExitProcCount = 0;

void OnEndingSignal(int Signal) {
  if (BreakPressed == 0)
    BreakPressed = Signal;
}

// The status with which the signal ends the program, as a shell reports it.
int CodeOf(int Signal) {
  return Signal == SIGINT || Signal == SIGTERM ? BreakCode : 128 + Signal;
}

// Ends the program the way the signal would have ended it, so that the one that started it
// sees the signal; without a core file, since the program has cleaned up by now and one
// would show nothing of what the signal interrupted.
[[noreturn]] void EndAsSignalled(int Signal, int Code) {
  struct sigaction Default;
  std::memset(&Default, 0, sizeof Default);
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  sigaction(Signal, &Default, nullptr);
  const rlimit NoCore{0, 0};
  setrlimit(RLIMIT_CORE, &NoCore);
  sigset_t Only;
  sigemptyset(&Only);
  sigaddset(&Only, Signal);
  sigprocmask(SIG_UNBLOCK, &Only, nullptr);
  raise(Signal);
  std::_Exit(Code);
}

// Closes every file and flushes standard output; returns the first failure.
int FlushAll() {
  int Files = CloseAllFiles();
  int Texts = CloseAllTexts();
  return Files != 0 ? Files : Texts;
}

std::string ErrorLine(int Code, std::string_view Place) {
  std::string Number = std::to_string(Code);
  while (Number.size() < 3)
    Number.insert(0, 1, '0');
  std::string Line = "Runtime error " + Number + " at ";
  Line += Place;
  Line += ".\r\n";
  return Line;
}

[[noreturn]] void Finish(int Code, std::string_view Place) {
  static int FirstCode = 0;
  if (Finishing) // an exit procedure failed: the first code stands
    std::_Exit(FirstCode != 0 ? FirstCode : Code);
  Finishing = true;
  int Late = FlushAll();
  if (BreakPressed != 0) {
    // The key ended a final write that a reader held up: the end it asks for, at once.
    Interrupted = true;
    if (Code == 0) {
      Code = CodeOf(BreakPressed);
      EndedBy = Code == BreakCode ? 0 : BreakPressed;
      Place = {};
    }
  } else if (Code == 0 && Late != 0) {
    Code = Late;
    Place = "Halt";
  }
  FirstCode = Code;
  while (ExitProcCount > 0)
    ExitProcs[--ExitProcCount]();
  FlushAll();
  if (!Place.empty()) {
    std::string Line = ErrorLine(Code, Place);
    // Standard output that cannot take the line (a full disk) would leave the run ended
    // without a word of why: standard error gets it then. A pipe whose reader has gone
    // (head) is not a fault worth a word: the reader has what it asked for.
    if (WriteChannel(1, Line.data(), Line.size()) != 0 && errno != EPIPE)
      WriteChannel(2, Line.data(), Line.size());
  }
  if (EndedBy != 0)
    EndAsSignalled(EndedBy, Code);
  std::exit(Code);
}

// Every allocation of the program, strings and tables included, ends here when memory
// runs out.
void OnOutOfMemory() {
  RunError(HeapOverflow, "New");
}

// A closed standard handle would be taken by the next file opened, and a channel would
// then write into that file. /dev/null opened for reading holds the place instead, and
// writing to it fails as writing to a closed handle does.
void HoldStandardHandles() {
  for (int Fd = 0; Fd <= 2; ++Fd)
    if (fcntl(Fd, F_GETFD) < 0 && errno == EBADF)
      open("/dev/null", O_RDONLY);
}

void InstallHandler(int Signal, void (*Handler)(int), bool OnlyOverDefault = false) {
  struct sigaction Old;
  if (sigaction(Signal, nullptr, &Old) != 0)
    return;
  if ((Old.sa_flags & SA_SIGINFO) == 0 && Old.sa_handler == SIG_IGN)
    return; // started with the key ignored (in the background): keep it so
  if (OnlyOverDefault && ((Old.sa_flags & SA_SIGINFO) != 0 || Old.sa_handler != SIG_DFL))
    return; // a handler of the host process's own (a test driver's timer) stays
  struct sigaction Action;
  std::memset(&Action, 0, sizeof Action);
  Action.sa_handler = Handler;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = 0; // no SA_RESTART: a blocked read ends when the key is pressed
  sigaction(Signal, &Action, nullptr);
}

} // namespace

// ---- Shared by the host side ---------------------------------------------------------------

bool host::Finishing = false;
bool host::Interrupted = false;

void host::Fail(int Code) {
  if (InOutRes == 0)
    InOutRes = Code;
}

void host::Checked(const char* Place) {
  CheckBreak();
  if (InOutRes != 0 && IOChecking)
    RunError(InOutRes, Place);
}

int host::DosCode(int Err, int Otherwise) {
  switch (Err) {
  case ENOENT:
    return FileNotFound;
  case ENOTDIR:
  case ENAMETOOLONG:
  case ELOOP:
    return PathNotFound;
  case EMFILE:
  case ENFILE:
    return TooManyOpenFiles;
  case EACCES:
  case EPERM:
  case EISDIR:
  case ETXTBSY:
  case EEXIST:
  case ENOTEMPTY:
    return AccessDenied;
  case EBADF:
    return InvalidHandle;
  case EXDEV:
    return NotSameDevice;
  case ENOSPC:
  case EFBIG:
  case EDQUOT:
  case EPIPE:
    return DiskWriteError;
  case EROFS:
    return DiskWriteProtected; // the disk is write-protected
  case ENXIO:
  case ENODEV:
    return DriveNotReady; // the drive is not ready
  case EIO:
    return HardwareFault;
  case ENOMEM:
    return HeapOverflow;
  default:
    return Otherwise;
  }
}

namespace {

// Waits until a pipe or a device can take bytes without blocking, or the interrupt key is
// pressed; returns how many it takes at once (0: the key). A pipe takes what its free space
// holds, any other device PIPE_BUF bytes.
std::size_t WaitWritable(int Fd, std::size_t Count) {
  // Most writes are a line or two for a pipe or a device that has room for them: one look
  // then does, and the wait below, five calls to the system, is for one that is full.
  if (Count <= PIPE_BUF) {
    pollfd Now{Fd, POLLOUT, 0};
    if (poll(&Now, 1, 0) == 1 && (Now.revents & POLLOUT) != 0)
      return Count;
  }
  int Ready = 0;
  Awaited P{Fd, ForWriting, 0};
  while (BreakPressed == 0 && (Ready = AwaitHandles(&P, 1, -1)) == 0) {
  }
  if (BreakPressed != 0)
    return 0;
  if (Ready != 1 || (P.Got & ForWriting) == 0)
    return std::min<std::size_t>(Count, PIPE_BUF); // the write tells what is wrong
  int Size = fcntl(Fd, F_GETPIPE_SZ);
  int Held = 0;
  if (Size > 0 && ioctl(Fd, FIONREAD, &Held) == 0 && Held < Size)
    return std::min(Count, static_cast<std::size_t>(Size - Held));
  return std::min<std::size_t>(Count, PIPE_BUF);
}

} // namespace

int host::WriteAll(int Fd, bool Seekable, std::int64_t Offset, const char* Data,
                   std::size_t Count) {
  while (Count > 0) {
    std::size_t Piece = Count;
    if (!Seekable && Interrupted == 0 && BreakPressed == 0)
      Piece = WaitWritable(Fd, Count);
    if (!Seekable && (Interrupted || BreakPressed != 0)) {
      // Once the interrupt key is pressed, a pipe or a device keeps only what it takes at
      // once: a write that a reader holds up ends (the caller then ends the program with
      // 255), and the end does not wait for a reader that does not read.
      pollfd P{Fd, POLLOUT, 0};
      if (poll(&P, 1, 0) != 1 || (P.revents & POLLOUT) == 0)
        return DiskWriteError;
      Piece = std::min<std::size_t>(Count, PIPE_BUF);
    }
    ssize_t N = Seekable ? pwrite(Fd, Data, Piece, Offset) : write(Fd, Data, Piece);
    if (N < 0 && errno == EINTR)
      continue; // the key, if it was that, is seen above
    if (N < 0)
      return DosCode(errno, DiskWriteError);
    if (N == 0)
      return DiskWriteError;
    Data += N;
    Offset += N;
    Count -= static_cast<std::size_t>(N);
  }
  return 0;
}

// ---- Start-up and ending ---------------------------------------------------------------------

void InitRuntime(int Argc, char** Argv) {
  // The shell has split the words already; splitting them again at blanks would lose the
  // blanks of a file name.
  std::vector<std::string> Words;
  for (int I = 1; I < Argc; ++I)
    Words.emplace_back(Argv[I]);
  SetCommandWords(Argc > 0 ? Argv[0] : "", Words);
  HoldStandardHandles();
  InitDrives();
  for (int Signal : EndingSignals())
    InstallHandler(Signal, OnEndingSignal, Signal != SIGINT && Signal != SIGTERM);
  // Errors instead of signals: a file too large is EFBIG, a closed pipe EPIPE.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  std::set_new_handler(OnOutOfMemory);
  OpenChannels();
}

void Halt(int Code) {
  Finish(Code, {});
}

void RunError(int Code, std::string_view Place) {
  Finish(Code, Place);
}

void AddExitProc(void (*Proc)()) {
  if (ExitProcCount == MaxExitProcs)
    RunError(HeapOverflow, "AddExitProc");
  ExitProcs[ExitProcCount++] = Proc;
}

bool BreakPending() {
  return BreakPressed != 0;
}

void CheckBreak() {
  if (BreakPressed && !Finishing) {
    const int Signal = BreakPressed;
    BreakPressed = 0;
    Interrupted = true;
    const int Code = CodeOf(Signal);
    EndedBy = Code == BreakCode ? 0 : Signal;
    Halt(Code);
  }
}

const std::vector<int>& EndingSignals() {
  // Those that the program itself causes (a fault, abort) are left to end it at once, and
  // SIGPIPE and SIGXFSZ are ignored: a failed write reports them.
  static const std::vector<int> Signals = [] {
    std::vector<int> S = {SIGHUP,    SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                          SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
    for (int Rt = SIGRTMIN; Rt <= SIGRTMAX; ++Rt)
      S.push_back(Rt);
    return S;
  }();
  return Signals;
}

int IOResult() {
  int Code = InOutRes;
  InOutRes = 0;
  return Code;
}

IOCheckOff::IOCheckOff() : Saved(IOChecking) {
  IOChecking = false;
}
IOCheckOff::~IOCheckOff() {
  IOChecking = Saved;
}
