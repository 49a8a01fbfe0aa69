// The DOS file services on a POSIX host: the pending error, the fatal path, the interrupt
// key, buffered binary files, text files and the two output channels.

#include "driver/drives.h"
#include "driver/runtime.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int InOutRes = 0;
Text StdOutput;
Text StdError;

// Reads ahead and writes behind, so that the program's small transfers do not each cost a
// system call. Window is a run of the file's bytes starting at WinStart; the written part
// not yet handed to the system is [DirtyFrom, DirtyTo) of it.
struct HostFile {
  static constexpr std::size_t BufferSize = 65536;
  int Fd = -1;
  pid_t Spooler = -1; // the print spooler behind a printer device
  bool CanWrite = false;
  bool Seekable = true;
  std::int64_t Pos = 0;
  std::int64_t Size = 0; // unflushed writes included
  std::int64_t WinStart = 0;
  std::size_t WinLen = 0;
  std::size_t DirtyFrom = 0;
  std::size_t DirtyTo = 0;
  HostFile* NextOpen = nullptr;
  HostFile* PrevOpen = nullptr;
  char Window[BufferSize];
};

struct HostText {
  static constexpr std::size_t BufferSize = 4096;
  int Fd = -1;
  pid_t Spooler = -1;
  bool Open = false;
  bool Channel = false;            // StdOutput or StdError: every failure is fatal
  bool Unbuffered = false;         // StdError
  bool FlushEachStatement = false; // a terminal shows every write statement at its end
  bool Through = false;            // another text on standard output: writes go to StdOutput
  std::size_t Len = 0;
  HostText* NextOpen = nullptr;
  HostText* PrevOpen = nullptr;
  char Buffer[BufferSize];
};

namespace {

bool IOChecking = true;
volatile sig_atomic_t BreakPressed = 0;
bool Finishing = false;

HostFile* OpenFiles = nullptr;
HostText* OpenTexts = nullptr;

constexpr int MaxExitProcs = 16;
void (*ExitProcs[MaxExitProcs])();
int ExitProcCount = 0;

template <typename T> void Link(T*& List, T& H) {
  H.PrevOpen = nullptr;
  H.NextOpen = List;
  if (List != nullptr)
    List->PrevOpen = &H;
  List = &H;
}

template <typename T> void Unlink(T*& List, T& H) {
  if (H.PrevOpen != nullptr)
    H.PrevOpen->NextOpen = H.NextOpen;
  else if (List == &H)
    List = H.NextOpen;
  if (H.NextOpen != nullptr)
    H.NextOpen->PrevOpen = H.PrevOpen;
  H.NextOpen = H.PrevOpen = nullptr;
}

void OnInterrupt(int) {
  BreakPressed = 1;
}

void Fail(int Code) {
  if (InOutRes == 0)
    InOutRes = Code;
}

// Ends an operation: the interrupt key, then a pending error outside IOCheckOff.
void Checked(const char* Place) {
  CheckBreak();
  if (InOutRes != 0 && IOChecking)
    RunError(InOutRes, Place);
}

int DosCode(int Err, int Otherwise) {
  switch (Err) {
  case ENOENT:
    return 2;
  case ENOTDIR:
  case ENAMETOOLONG:
  case ELOOP:
    return 3;
  case EMFILE:
  case ENFILE:
    return 4;
  case EACCES:
  case EPERM:
  case EISDIR:
  case ETXTBSY:
  case EEXIST:
  case ENOTEMPTY:
    return 5;
  case EBADF:
    return 6;
  case EXDEV:
    return 17;
  case ENOSPC:
  case EFBIG:
  case EDQUOT:
  case EPIPE:
    return 101;
  case EROFS:
    return 150; // the disk is write-protected
  case ENXIO:
  case ENODEV:
    return 152; // the drive is not ready
  case EIO:
    return 162;
  case ENOMEM:
    return 203;
  default:
    return Otherwise;
  }
}

// ---- Opening ---------------------------------------------------------------------------

enum class OpenMode { Read, ReadWrite, Create, CreateText };

bool CreatesFile(OpenMode M) {
  return M == OpenMode::Create || M == OpenMode::CreateText;
}

int OpenFlags(OpenMode M) {
  switch (M) {
  case OpenMode::Read:
    return O_RDONLY;
  case OpenMode::ReadWrite:
    return O_RDWR;
  case OpenMode::Create:
    return O_RDWR | O_CREAT | O_TRUNC;
  case OpenMode::CreateText:
    return O_WRONLY | O_CREAT | O_TRUNC;
  }
  return O_RDONLY;
}

bool OnPath(const char* Program) {
  const char* Path = std::getenv("PATH");
  std::string_view Dirs = Path != nullptr ? Path : "";
  while (!Dirs.empty()) {
    std::size_t Colon = Dirs.find(':');
    std::string Candidate(Dirs.substr(0, Colon));
    Candidate = (Candidate.empty() ? "." : Candidate) + "/" + Program;
    if (access(Candidate.c_str(), X_OK) == 0)
      return true;
    Dirs = Colon == std::string_view::npos ? std::string_view() : Dirs.substr(Colon + 1);
  }
  return false;
}

// The printer is the host's spooler, fed through a pipe; its chatter goes to /dev/null.
int StartSpooler(int& Fd, pid_t& Pid) {
  if (!OnPath("lp"))
    return 5;
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0)
    return DosCode(errno, 5);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[0], 0);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t Attr;
  posix_spawnattr_init(&Attr);
  sigset_t Default;
  sigemptyset(&Default);
  sigaddset(&Default, SIGPIPE);
  sigaddset(&Default, SIGXFSZ);
  posix_spawnattr_setsigdefault(&Attr, &Default);
  posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGDEF);
  char Name[] = "lp";
  char* Argv[] = {Name, nullptr};
  int Err = posix_spawnp(&Pid, "lp", &Actions, &Attr, Argv, environ);
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attr);
  close(Pipe[0]);
  if (Err != 0) {
    close(Pipe[1]);
    return 5;
  }
  Fd = Pipe[1];
  return 0;
}

int OpenDevice(DosDevice Device, OpenMode M, int& Fd, pid_t& Spooler) {
  if (Device == DosDevice::Prn)
    return M == OpenMode::Read ? 5 : StartSpooler(Fd, Spooler);
  const char* Host = Device == DosDevice::Nul ? "/dev/null" : "/dev/tty";
  Fd = open(Host, (OpenFlags(M) & ~(O_CREAT | O_TRUNC)) | O_CLOEXEC | O_NOCTTY);
  return Fd < 0 ? DosCode(errno, 152) : 0;
}

bool ReadOnlyBits(const struct stat& St) {
  return (St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Opens what a DOS name stands for: a device or a host file. Returns 0 or the code.
int OpenHost(std::string_view Name, OpenMode M, int& Fd, pid_t& Spooler) {
  Spooler = -1;
  DosDevice Device = DeviceOf(Name);
  if (Device != DosDevice::None)
    return OpenDevice(Device, M, Fd, Spooler);
  std::string Host;
  if (int Code = HostPath(Name, CreatesFile(M), Host))
    return Code;
  struct stat St;
  bool Present = stat(Host.c_str(), &St) == 0;
  if (!Present && !CreatesFile(M))
    return 2;
  // Root may write anything, so read-only is decided from the permission bits.
  if (Present && (S_ISDIR(St.st_mode) || (M != OpenMode::Read && ReadOnlyBits(St))))
    return 5;
  // Without O_NONBLOCK, opening a pipe with nobody at the other end would wait forever.
  Fd = open(Host.c_str(), OpenFlags(M) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (Fd < 0)
    return DosCode(errno, 5);
  int Flags = fcntl(Fd, F_GETFL);
  if (Flags >= 0)
    fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK);
  return 0;
}

// Closes a host handle; a spooler that failed is a device write fault.
int CloseHost(int Fd, pid_t Spooler) {
  int Code = 0;
  if (close(Fd) != 0 && errno != EINTR)
    Code = DosCode(errno, 162);
  if (Spooler > 0) {
    int Status = 0;
    while (waitpid(Spooler, &Status, 0) < 0 && errno == EINTR) {
    }
    if (Code == 0 && !(WIFEXITED(Status) && WEXITSTATUS(Status) == 0))
      Code = 160;
  }
  return Code;
}

// ---- Host transfers ----------------------------------------------------------------------

int WriteAll(int Fd, bool Seekable, std::int64_t Offset, const char* Data, std::size_t Count) {
  while (Count > 0) {
    ssize_t N = Seekable ? pwrite(Fd, Data, Count, Offset) : write(Fd, Data, Count);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0)
      return DosCode(errno, 101);
    if (N == 0)
      return 101;
    Data += N;
    Offset += N;
    Count -= static_cast<std::size_t>(N);
  }
  return 0;
}

// One read; 0 at the end of the file, or when the interrupt key stops a blocked read.
std::size_t ReadOnce(HostFile& H, std::int64_t Offset, char* Data, std::size_t Count, int& Code) {
  for (;;) {
    ssize_t N = H.Seekable ? pread(H.Fd, Data, Count, Offset) : read(H.Fd, Data, Count);
    if (N >= 0)
      return static_cast<std::size_t>(N);
    if (errno != EINTR) {
      Code = DosCode(errno, 162);
      return 0;
    }
    if (BreakPressed)
      return 0;
  }
}

// ---- Binary files --------------------------------------------------------------------------

int FlushWindow(HostFile& H) {
  if (H.DirtyTo <= H.DirtyFrom)
    return 0;
  int Code = WriteAll(H.Fd, H.Seekable, H.WinStart + static_cast<std::int64_t>(H.DirtyFrom),
                      H.Window + H.DirtyFrom, H.DirtyTo - H.DirtyFrom);
  H.DirtyFrom = H.DirtyTo = 0;
  if (Code != 0)
    H.WinLen = 0; // what did not reach the file must not be read back
  return Code;
}

std::int64_t WindowEnd(const HostFile& H) {
  return H.WinStart + static_cast<std::int64_t>(H.WinLen);
}

// Reads from the position on; returns how many bytes arrived, leaving any error in Code.
std::size_t ReadBytes(HostFile& H, char* Data, std::size_t Count, int& Code) {
  std::size_t Got = 0;
  while (Got < Count) {
    if (H.Pos >= H.WinStart && H.Pos < WindowEnd(H)) {
      std::size_t From = static_cast<std::size_t>(H.Pos - H.WinStart);
      std::size_t N = std::min(Count - Got, H.WinLen - From);
      std::memcpy(Data + Got, H.Window + From, N);
      Got += N;
      H.Pos += static_cast<std::int64_t>(N);
      continue;
    }
    if ((Code = FlushWindow(H)) != 0)
      return Got;
    H.WinStart = H.Pos;
    H.WinLen = ReadOnce(H, H.Pos, H.Window, HostFile::BufferSize, Code);
    H.Size = std::max(H.Size, WindowEnd(H));
    if (H.WinLen == 0)
      return Got;
  }
  return Got;
}

// Writes into the window; a window that cannot take the bytes is flushed and moved.
int WriteBytes(HostFile& H, const char* Data, std::size_t Count) {
  while (Count > 0) {
    bool Fits = H.Pos >= H.WinStart && H.Pos <= WindowEnd(H) &&
                H.Pos < H.WinStart + static_cast<std::int64_t>(HostFile::BufferSize);
    if (!Fits) {
      if (int Code = FlushWindow(H))
        return Code;
      H.WinStart = H.Pos;
      H.WinLen = 0;
    }
    std::size_t From = static_cast<std::size_t>(H.Pos - H.WinStart);
    std::size_t N = std::min(Count, HostFile::BufferSize - From);
    std::memcpy(H.Window + From, Data, N);
    bool Clean = H.DirtyTo <= H.DirtyFrom;
    H.DirtyFrom = Clean ? From : std::min(H.DirtyFrom, From);
    H.DirtyTo = Clean ? From + N : std::max(H.DirtyTo, From + N);
    H.WinLen = std::max(H.WinLen, From + N);
    H.Pos += static_cast<std::int64_t>(N);
    H.Size = std::max(H.Size, H.Pos);
    Data += N;
    Count -= N;
  }
  return 0;
}

void ClearFile(HostFile& H) {
  H.Fd = -1;
  H.Spooler = -1;
  H.Pos = H.Size = H.WinStart = 0;
  H.WinLen = H.DirtyFrom = H.DirtyTo = 0;
}

int CloseFile(HostFile& H) {
  int Code = FlushWindow(H);
  int Closed = CloseHost(H.Fd, H.Spooler);
  Unlink(OpenFiles, H);
  ClearFile(H);
  return Code != 0 ? Code : Closed;
}

HostFile* OpenOf(File& F) {
  return F.Host && F.Host->Fd >= 0 ? F.Host.get() : nullptr;
}

void OpenBinary(File& F, OpenMode M) {
  if (HostFile* H = OpenOf(F)) {
    if (int Code = CloseFile(*H))
      return Fail(Code);
  }
  if (!F.Host) {
    F.Host.reset(new (std::nothrow) HostFile);
    if (!F.Host)
      RunError(203, M == OpenMode::Create ? "Rewrite" : "Reset");
  }
  HostFile& H = *F.Host;
  ClearFile(H);
  if (int Code = OpenHost(F.Name, M, H.Fd, H.Spooler)) {
    H.Fd = -1;
    return Fail(Code);
  }
  H.CanWrite = M != OpenMode::Read;
  H.Seekable = lseek(H.Fd, 0, SEEK_CUR) >= 0;
  struct stat St;
  if (fstat(H.Fd, &St) == 0 && S_ISREG(St.st_mode))
    H.Size = St.st_size;
  Link(OpenFiles, H);
}

std::int32_t Clamp(std::int64_t V) {
  return V > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(V);
}

// The file for an operation that needs it open, or null with the code left.
HostFile* Ready(File& F) {
  if (InOutRes != 0)
    return nullptr;
  HostFile* H = OpenOf(F);
  if (H == nullptr)
    Fail(103);
  return H;
}

void DoBlockRead(File& F, void* Buf, std::int32_t Count, std::int32_t& Result) {
  Result = 0;
  HostFile* H = Ready(F);
  if (H == nullptr || Count <= 0)
    return;
  int Code = 0;
  std::size_t Got = ReadBytes(*H, static_cast<char*>(Buf), static_cast<std::size_t>(Count), Code);
  Result = static_cast<std::int32_t>(Got);
  Fail(Code);
}

int EraseHost(std::string_view Name) {
  if (DeviceOf(Name) != DosDevice::None)
    return 5;
  std::string Host;
  if (int Code = HostPath(Name, false, Host))
    return Code;
  struct stat St;
  if (lstat(Host.c_str(), &St) != 0)
    return 2;
  if (S_ISDIR(St.st_mode) || (S_ISREG(St.st_mode) && ReadOnlyBits(St)))
    return 5;
  return unlink(Host.c_str()) == 0 ? 0 : DosCode(errno, 5);
}

// A DOS rename never replaces another file.
int RenameHost(std::string_view Name, std::string_view NewName) {
  if (DeviceOf(Name) != DosDevice::None || DeviceOf(NewName) != DosDevice::None)
    return 5;
  std::string From, To;
  if (int Code = HostPath(Name, false, From))
    return Code;
  struct stat St;
  if (lstat(From.c_str(), &St) != 0)
    return 2;
  if (int Code = HostPath(NewName, true, To))
    return Code;
  if (To != From && lstat(To.c_str(), &St) == 0)
    return 5;
  return rename(From.c_str(), To.c_str()) == 0 ? 0 : DosCode(errno, 5);
}

// Replaces the file OldName by the file Name with one host rename, then hands the changed
// directory to the disk as well.
int ReplaceHost(std::string_view Name, std::string_view OldName) {
  if (DeviceOf(Name) != DosDevice::None || DeviceOf(OldName) != DosDevice::None)
    return 5;
  std::string From, To;
  if (int Code = HostPath(Name, false, From))
    return Code;
  struct stat St;
  if (lstat(From.c_str(), &St) != 0)
    return 2;
  if (int Code = HostPath(OldName, false, To))
    return Code;
  if (lstat(To.c_str(), &St) != 0)
    return 2;
  if (S_ISDIR(St.st_mode) || (S_ISREG(St.st_mode) && ReadOnlyBits(St)))
    return 5;
  if (rename(From.c_str(), To.c_str()) != 0)
    return DosCode(errno, 5);
  std::size_t Slash = To.rfind('/');
  std::string Dir = Slash == 0 ? "/" : To.substr(0, Slash);
  int DirFd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirFd >= 0) {
    fsync(DirFd);
    close(DirFd);
  }
  return 0;
}

// ---- Text files --------------------------------------------------------------------------

HostText* NewText(Text& T, const char* Place) {
  if (!T.Host) {
    T.Host.reset(new (std::nothrow) HostText);
    if (!T.Host)
      RunError(203, Place);
  }
  return T.Host.get();
}

void OpenChannel(Text& T, int Fd) {
  HostText& H = *NewText(T, "RewriteText");
  H.Fd = Fd;
  H.Spooler = -1;
  H.Channel = true;
  H.Through = false;
  H.Unbuffered = Fd == 2;
  H.FlushEachStatement = isatty(Fd) == 1;
  H.Len = 0;
  if (!H.Open)
    Link(OpenTexts, H);
  H.Open = true;
}

int FlushText(HostText& H) {
  if (H.Len == 0)
    return 0;
  int Code = WriteAll(H.Fd, false, 0, H.Buffer, H.Len);
  H.Len = 0;
  return Code;
}

int PutText(HostText& H, std::string_view S) {
  if (H.Unbuffered)
    return WriteAll(H.Fd, false, 0, S.data(), S.size());
  while (!S.empty()) {
    if (H.Len == HostText::BufferSize) {
      if (int Code = FlushText(H))
        return Code;
    }
    std::size_t N = std::min(S.size(), HostText::BufferSize - H.Len);
    std::memcpy(H.Buffer + H.Len, S.data(), N);
    H.Len += N;
    S.remove_prefix(N);
  }
  return 0;
}

int CloseTextHost(HostText& H) {
  int Code = H.Through ? 0 : FlushText(H);
  if (!H.Channel && !H.Through) {
    int Closed = CloseHost(H.Fd, H.Spooler);
    Code = Code != 0 ? Code : Closed;
  }
  Unlink(OpenTexts, H);
  H.Open = false;
  H.Len = 0;
  return Code;
}

// Where the writes to T go: the channels open themselves on first use, and another text
// on standard output shares StdOutput's buffer, so that the order of lines is kept.
HostText* Target(Text& T) {
  bool IsChannel = (&T == &StdOutput || &T == &StdError) && T.Name.empty();
  if (IsChannel && (!T.Host || !T.Host->Open))
    OpenChannel(T, &T == &StdOutput ? 1 : 2);
  if (!T.Host || !T.Host->Open)
    return nullptr;
  return T.Host->Through ? Target(StdOutput) : T.Host.get();
}

// A channel's failure is always fatal and its writes do not wait for a pending error;
// other text files follow the rules of every file.
template <typename Op> void TextOperation(Text& T, const char* Place, Op Operation) {
  HostText* H = Target(T);
  if (H != nullptr && H->Channel) {
    if (int Code = Operation(*H))
      RunError(Code, Place);
    CheckBreak();
    return;
  }
  if (InOutRes == 0)
    Fail(H == nullptr ? 105 : Operation(*H));
  Checked(Place);
}

// ---- Ending ------------------------------------------------------------------------------

// Closes every file and flushes standard output; returns the first failure.
int FlushAll() {
  int First = 0;
  while (OpenFiles != nullptr) {
    int Code = CloseFile(*OpenFiles);
    First = First != 0 ? First : Code;
  }
  for (HostText* H = OpenTexts; H != nullptr;) {
    HostText* Next = H->NextOpen;
    if (!H->Channel) {
      int Code = CloseTextHost(*H);
      First = First != 0 ? First : Code;
    }
    H = Next;
  }
  if (StdOutput.Host && StdOutput.Host->Open) {
    int Code = FlushText(*StdOutput.Host);
    First = First != 0 ? First : Code;
  }
  return First;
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
  if (Code == 0 && Late != 0) {
    Code = Late;
    Place = "Halt";
  }
  FirstCode = Code;
  while (ExitProcCount > 0)
    ExitProcs[--ExitProcCount]();
  FlushAll();
  if (!Place.empty()) {
    std::string Line = ErrorLine(Code, Place);
    WriteAll(1, false, 0, Line.data(), Line.size());
  }
  std::exit(Code);
}

// Every allocation of the program, strings and tables included, ends here when memory
// runs out.
void OnOutOfMemory() {
  RunError(203, "New");
}

void InstallHandler(int Signal, void (*Handler)(int)) {
  struct sigaction Old;
  if (sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_IGN)
    return; // started with the key ignored (in the background): keep it so
  struct sigaction Action;
  std::memset(&Action, 0, sizeof Action);
  Action.sa_handler = Handler;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = 0; // no SA_RESTART: a blocked read ends when the key is pressed
  sigaction(Signal, &Action, nullptr);
}

} // namespace

// ---- Start-up and ending ---------------------------------------------------------------------

void InitRuntime(int Argc, char** Argv) {
  std::string Tail;
  for (int I = 1; I < Argc; ++I) {
    if (I > 1)
      Tail += ' ';
    Tail += Argv[I];
  }
  SetCommandLine(Argc > 0 ? Argv[0] : "", Tail);
  InitDrives();
  InstallHandler(SIGINT, OnInterrupt);
  InstallHandler(SIGTERM, OnInterrupt);
  // Errors instead of signals: a file too large is EFBIG, a closed pipe EPIPE.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  std::set_new_handler(OnOutOfMemory);
  Target(StdOutput);
  Target(StdError);
}

void Halt(int Code) {
  Finish(Code, {});
}

void RunError(int Code, std::string_view Place) {
  Finish(Code, Place);
}

void AddExitProc(void (*Proc)()) {
  if (ExitProcCount == MaxExitProcs)
    RunError(203, "AddExitProc");
  ExitProcs[ExitProcCount++] = Proc;
}

void CheckBreak() {
  if (BreakPressed && !Finishing) {
    BreakPressed = 0;
    Halt(255);
  }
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

// ---- Binary files --------------------------------------------------------------------------

File::File() = default;

File::~File() {
  HostFile* H = OpenOf(*this);
  if (H == nullptr)
    return;
  int Code = CloseFile(*H);
  if (Code != 0 && !Finishing) {
    Fail(Code);
    Checked("Close");
  }
}

void Assign(File& F, std::string_view Name) {
  if (OpenOf(F) != nullptr)
    Close(F);
  F.Name = Name;
}

void Reset(File& F, Access Mode) {
  if (InOutRes == 0)
    OpenBinary(F, Mode == Access::ReadWrite ? OpenMode::ReadWrite : OpenMode::Read);
  CheckBreak();
}

void Rewrite(File& F) {
  if (InOutRes == 0)
    OpenBinary(F, OpenMode::Create);
  CheckBreak();
}

void BlockRead(File& F, void* Buf, std::int32_t Count, std::int32_t& Result) {
  DoBlockRead(F, Buf, Count, Result);
  Checked("BlockRead");
}

void BlockRead(File& F, void* Buf, std::int32_t Count) {
  std::int32_t Got = 0;
  DoBlockRead(F, Buf, Count, Got);
  if (InOutRes == 0 && Got < Count)
    Fail(100);
  Checked("BlockRead");
}

void BlockWrite(File& F, const void* Buf, std::int32_t Count) {
  HostFile* H = Ready(F);
  if (H != nullptr && Count > 0)
    Fail(H->CanWrite
             ? WriteBytes(*H, static_cast<const char*>(Buf), static_cast<std::size_t>(Count))
             : 5);
  Checked("BlockWrite");
}

void Seek(File& F, std::int32_t Pos) {
  if (HostFile* H = Ready(F)) {
    // The disk system takes a position as unsigned: a negative one lies past the end.
    std::int64_t Target = static_cast<std::uint32_t>(Pos);
    if (!H->Seekable && Target != H->Pos)
      Fail(156); // a seek error of the disk
    else
      H->Pos = Target;
  }
  Checked("Seek");
}

std::int32_t FilePos(File& F) {
  HostFile* H = Ready(F);
  std::int32_t Pos = H != nullptr ? Clamp(H->Pos) : 0;
  Checked("FilePos");
  return Pos;
}

std::int32_t FileSize(File& F) {
  HostFile* H = Ready(F);
  std::int32_t Size = H != nullptr ? Clamp(H->Size) : 0;
  Checked("FileSize");
  return Size;
}

bool Eof(File& F) {
  bool AtEnd = true;
  if (HostFile* H = Ready(F)) {
    if (H->Seekable || H->Pos < WindowEnd(*H)) {
      AtEnd = H->Pos >= H->Size;
    } else {
      // A pipe or a device tells its end only when a read finds nothing.
      int Code = FlushWindow(*H);
      H->WinStart = H->Pos;
      H->WinLen = Code != 0 ? 0 : ReadOnce(*H, H->Pos, H->Window, HostFile::BufferSize, Code);
      H->Size = std::max(H->Size, WindowEnd(*H));
      AtEnd = H->WinLen == 0;
      Fail(Code);
    }
  }
  Checked("Eof");
  return AtEnd;
}

void Commit(File& F) {
  if (HostFile* H = Ready(F)) {
    int Code = FlushWindow(*H);
    // Pipes and devices have nothing to hand to a disk.
    if (Code == 0 && fsync(H->Fd) != 0 && errno != EINVAL && errno != EROFS)
      Code = DosCode(errno, 162);
    Fail(Code);
  }
  Checked("Commit");
}

void Close(File& F) {
  if (InOutRes == 0) {
    HostFile* H = OpenOf(F);
    Fail(H == nullptr ? 103 : CloseFile(*H));
  }
  Checked("Close");
}

void Erase(File& F) {
  if (InOutRes == 0)
    Fail(EraseHost(F.Name));
  Checked("Erase");
}

void Rename(File& F, std::string_view NewName) {
  if (InOutRes == 0) {
    int Code = RenameHost(F.Name, NewName);
    if (Code == 0)
      F.Name = NewName;
    Fail(Code);
  }
  Checked("Rename");
}

void Replace(File& F, std::string_view Name) {
  if (InOutRes == 0) {
    int Code = ReplaceHost(F.Name, Name);
    if (Code == 0)
      F.Name = Name;
    Fail(Code);
  }
  Checked("Replace");
}

// ---- Text files --------------------------------------------------------------------------

Text::Text() = default;

Text::~Text() {
  if (!Host || !Host->Open || Finishing)
    return;
  int Code = CloseTextHost(*Host);
  if (Code == 0)
    return;
  if (Host->Channel)
    RunError(Code, "CloseText");
  Fail(Code);
  Checked("CloseText");
}

void AssignText(Text& T, std::string_view Name) {
  T.Name = Name;
}

void RewriteText(Text& T) {
  if (InOutRes != 0)
    return CheckBreak();
  if (T.Host && T.Host->Open) {
    if (int Code = CloseTextHost(*T.Host)) {
      Fail(Code);
      return CheckBreak();
    }
  }
  if (T.Name.empty() && (&T == &StdOutput || &T == &StdError)) {
    OpenChannel(T, &T == &StdOutput ? 1 : 2);
    return CheckBreak();
  }
  HostText& H = *NewText(T, "RewriteText");
  H.Channel = H.Unbuffered = H.FlushEachStatement = false;
  H.Through = T.Name.empty();
  H.Len = 0;
  H.Spooler = -1;
  if (!H.Through) {
    if (int Code = OpenHost(T.Name, OpenMode::CreateText, H.Fd, H.Spooler)) {
      Fail(Code);
      return CheckBreak();
    }
    H.FlushEachStatement = isatty(H.Fd) == 1;
  }
  H.Open = true;
  Link(OpenTexts, H);
  CheckBreak();
}

void CloseText(Text& T) {
  bool Open = T.Host && T.Host->Open;
  if (Open && T.Host->Channel) {
    if (int Code = FlushText(*T.Host))
      RunError(Code, "CloseText");
    return CheckBreak();
  }
  if (InOutRes == 0)
    Fail(Open ? CloseTextHost(*T.Host) : 103);
  Checked("CloseText");
}

void WriteText(Text& T, std::string_view S) {
  TextOperation(T, "WriteText", [S](HostText& H) { return PutText(H, S); });
}

void EndWrite(Text& T) {
  TextOperation(T, "EndWrite", [](HostText& H) { return H.FlushEachStatement ? FlushText(H) : 0; });
}
