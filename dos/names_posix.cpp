// Opening, closing, erasing and renaming what DOS names stand for: host files found
// through the drive table, and the devices NUL, CON and the printer.

#include "dos/drives.h"
#include "dos/host_services.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace host {
namespace {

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
int StartSpooler(int& Fd, int& Pid) {
  if (!OnPath("lp"))
    return AccessDenied;
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0)
    return DosCode(errno, AccessDenied);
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
    return AccessDenied;
  }
  Fd = Pipe[1];
  return 0;
}

int OpenDevice(DosDevice Device, OpenMode M, int& Fd, int& Spooler) {
  if (Device == DosDevice::Prn)
    return M == OpenMode::Read ? AccessDenied : StartSpooler(Fd, Spooler);
  const char* Host = Device == DosDevice::Nul ? "/dev/null" : "/dev/tty";
  Fd = open(Host, (OpenFlags(M) & ~(O_CREAT | O_TRUNC)) | O_CLOEXEC | O_NOCTTY);
  return Fd < 0 ? DosCode(errno, DriveNotReady) : 0;
}

// Looks at what was opened: a directory is refused; anything but a regular file (where
// O_NONBLOCK means nothing) is made to block again.
int Settle(int& Fd, HostInfo& Info) {
  struct stat St;
  if (fstat(Fd, &St) == 0) {
    if (S_ISDIR(St.st_mode)) {
      close(Fd);
      Fd = -1;
      return AccessDenied;
    }
    Info.Regular = S_ISREG(St.st_mode);
    Info.Size = Info.Regular ? St.st_size : 0;
    Info.Sparse = Info.Regular && St.st_blocks * 512 < St.st_size;
  }
  if (!Info.Regular) {
    int Flags = fcntl(Fd, F_GETFL);
    if (Flags >= 0)
      fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK);
  }
  return 0;
}

// Reading needs no look before the open: what cannot be read fails there, and what was
// opened is looked at once.
int OpenForReading(const std::string& Host, int& Fd, HostInfo& Info) {
  Fd = open(Host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (Fd < 0) {
    int Err = errno;
    struct stat St;
    return stat(Host.c_str(), &St) != 0 ? FileNotFound : DosCode(Err, AccessDenied);
  }
  return Settle(Fd, Info);
}

} // namespace

int OpenHost(std::string_view Name, OpenMode M, int& Fd, int& Spooler) {
  HostInfo Info;
  return OpenHost(Name, M, Fd, Spooler, Info);
}

int OpenHost(std::string_view Name, OpenMode M, int& Fd, int& Spooler, HostInfo& Info) {
  Spooler = -1;
  Info = HostInfo{};
  DosDevice Device = DeviceOf(Name);
  if (Device != DosDevice::None)
    return OpenDevice(Device, M, Fd, Spooler);
  std::string Host;
  if (int Code = HostPath(Name, CreatesFile(M), Host))
    return Code;
  if (M == OpenMode::Read)
    return OpenForReading(Host, Fd, Info);
  struct stat St;
  bool Present = stat(Host.c_str(), &St) == 0;
  if (!Present && !CreatesFile(M))
    return FileNotFound;
  // DOS refuses to create a name with wild cards rather than make a file called "*.TIF".
  if (!Present && HasWildCards(Name.substr(Name.find_last_of(":\\") + 1)))
    return PathNotFound;
  // Root may write anything, so read-only is decided from the permission bits.
  if (Present && (S_ISDIR(St.st_mode) || (M != OpenMode::Read && ReadOnlyBits(St))))
    return AccessDenied;
  // Without O_NONBLOCK, opening a pipe with nobody at the other end would wait forever.
  Fd = open(Host.c_str(), OpenFlags(M) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (Fd < 0)
    return DosCode(errno, AccessDenied);
  return Settle(Fd, Info);
}

// A spooler that failed is a device write fault.
int CloseHost(int Fd, int Spooler) {
  int Code = 0;
  if (close(Fd) != 0 && errno != EINTR)
    Code = DosCode(errno, HardwareFault);
  if (Spooler > 0) {
    int Status = 0;
    while (waitpid(Spooler, &Status, 0) < 0 && errno == EINTR) {
    }
    if (Code == 0 && !(WIFEXITED(Status) && WEXITSTATUS(Status) == 0))
      Code = DeviceWriteFault;
  }
  return Code;
}

namespace {

// The host path of a file that must exist (not a device): 0, or the DOS code of why not.
int ExistingHost(std::string_view Name, std::string& Host, struct stat& St) {
  if (DeviceOf(Name) != DosDevice::None)
    return AccessDenied;
  if (int Code = HostPath(Name, false, Host))
    return Code;
  return lstat(Host.c_str(), &St) == 0 ? 0 : FileNotFound;
}

// A directory, or a file that its permission bits keep from being changed: DOS refuses to
// erase or replace it (the tests run as root, who could).
bool Protected(const struct stat& St) {
  return S_ISDIR(St.st_mode) || (S_ISREG(St.st_mode) && ReadOnlyBits(St));
}

} // namespace

int EraseHost(std::string_view Name) {
  std::string Host;
  struct stat St;
  if (int Code = ExistingHost(Name, Host, St))
    return Code;
  if (Protected(St))
    return AccessDenied;
  return unlink(Host.c_str()) == 0 ? 0 : DosCode(errno, AccessDenied);
}

// A DOS rename never replaces another file.
int RenameHost(std::string_view Name, std::string_view NewName) {
  if (DeviceOf(NewName) != DosDevice::None)
    return AccessDenied;
  std::string From, To;
  struct stat St;
  if (int Code = ExistingHost(Name, From, St))
    return Code;
  if (int Code = HostPath(NewName, true, To))
    return Code;
  if (To != From && lstat(To.c_str(), &St) == 0)
    return AccessDenied;
  return rename(From.c_str(), To.c_str()) == 0 ? 0 : DosCode(errno, AccessDenied);
}

// Replaces the file OldName by the file Name with one host rename, then hands the changed
// directory to the disk as well.
int ReplaceHost(std::string_view Name, std::string_view OldName) {
  if (DeviceOf(OldName) != DosDevice::None)
    return AccessDenied;
  std::string From, To;
  struct stat St;
  if (int Code = ExistingHost(Name, From, St))
    return Code;
  if (int Code = ExistingHost(OldName, To, St))
    return Code;
  if (Protected(St))
    return AccessDenied;
  if (rename(From.c_str(), To.c_str()) != 0)
    return DosCode(errno, AccessDenied);
  std::size_t Slash = To.rfind('/');
  std::string Dir = Slash == 0 ? "/" : To.substr(0, Slash);
  int DirFd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirFd >= 0) {
    fsync(DirFd);
    close(DirFd);
  }
  return 0;
}

// A run holds its file by an advisory lock for as long as the file is open. A regular file
// under the name that nobody holds is what an interrupted run left: it goes, and the name
// is tried again, so that the new file is always a file of its own. Anything else under
// the name is no file of this program's: it stays, and the creation fails.
int CreateHeldHost(std::string_view Name, int& Fd, std::string& Host) {
  Fd = -1;
  if (DeviceOf(Name) != DosDevice::None)
    return AccessDenied;
  if (int Code = HostPath(Name, true, Host))
    return Code;
  for (int Attempt = 0; Attempt < 8; ++Attempt) {
    Fd = open(Host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (Fd >= 0) {
      if (flock(Fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
      // Someone took it between the creation and the lock: it is theirs now.
      close(Fd);
      Fd = -1;
      return ShareError;
    }
    if (errno != EEXIST)
      return DosCode(errno, AccessDenied);
    struct stat St;
    if (lstat(Host.c_str(), &St) != 0)
      continue;
    if (!S_ISREG(St.st_mode) || ReadOnlyBits(St))
      return AccessDenied;
    {
      int Old = open(Host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (Old < 0)
        continue;
      if (flock(Old, LOCK_EX | LOCK_NB) != 0) {
        close(Old);
        return ShareError;
      }
      // Held now; removed only if the name still leads to the file that was locked.
      struct stat Locked;
      if (fstat(Old, &Locked) == 0 && lstat(Host.c_str(), &St) == 0 && Locked.st_dev == St.st_dev &&
          Locked.st_ino == St.st_ino && unlink(Host.c_str()) != 0 && errno != ENOENT) {
        // A folder that keeps its names (append-only): the file stays, and says why.
        const int Err = errno;
        close(Old);
        return DosCode(Err, AccessDenied);
      }
      close(Old);
    }
  }
  return ShareError;
}

void StampOf(const struct ::stat& St, FileStamp& Stamp) {
  Stamp.Links = static_cast<std::uint64_t>(St.st_nlink);
  Stamp.Device = static_cast<std::uint64_t>(St.st_dev);
  Stamp.Inode = static_cast<std::uint64_t>(St.st_ino);
  Stamp.Size = static_cast<std::int64_t>(St.st_size);
  Stamp.Modified = static_cast<std::int64_t>(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
  Stamp.Changed = static_cast<std::int64_t>(St.st_ctim.tv_sec) * 1000000000 + St.st_ctim.tv_nsec;
}

bool ReadOnlyBits(const struct ::stat& St) {
  return (St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace host

void GetNameStamp(std::string_view Name, FileStamp& Stamp) {
  Stamp = {};
  if (InOutRes == 0) {
    std::string Host;
    int Code = DeviceOf(Name) != DosDevice::None ? AccessDenied : HostPath(Name, false, Host);
    struct stat St;
    if (Code == 0 && stat(Host.c_str(), &St) != 0)
      Code = host::DosCode(errno, FileNotFound);
    if (Code == 0)
      host::StampOf(St, Stamp);
    host::Fail(Code);
  }
  CheckBreak();
}

namespace {

// The host path that the link Host leads to when what it names is not there (a dangling
// link): its links followed one by one, the last one's folder resolved, the name that the
// last link gives kept. Returns 0 or the DOS code (a loop of links, a missing folder).
int DanglingTarget(const std::string& Host, std::string& Real) {
  std::string At = Host;
  for (int Hops = 0; Hops < 40; ++Hops) {
    struct stat St;
    if (lstat(At.c_str(), &St) != 0) {
      if (errno != ENOENT)
        return host::DosCode(errno, FileNotFound);
      // The end of the chain: a name that is not there, in a folder that must be.
      const std::size_t Slash = At.rfind('/');
      const std::string Folder = Slash == 0 ? "/" : At.substr(0, Slash);
      char* Dir = realpath(Folder.c_str(), nullptr);
      if (Dir == nullptr)
        return PathNotFound;
      Real = Dir;
      std::free(Dir);
      if (Real != "/")
        Real += '/';
      Real.append(At, Slash + 1);
      return 0;
    }
    if (!S_ISLNK(St.st_mode))
      return FileNotFound; // a link to something that is there: realpath would have said
    std::string Link(static_cast<std::size_t>(St.st_size > 0 ? St.st_size : 4096), '\0');
    const ssize_t N = readlink(At.c_str(), Link.data(), Link.size());
    if (N <= 0)
      return host::DosCode(errno, FileNotFound);
    Link.resize(static_cast<std::size_t>(N));
    if (Link.front() != '/')
      Link.insert(0, At, 0, At.rfind('/') + 1);
    At = std::move(Link);
  }
  return host::DosCode(ELOOP, FileNotFound);
}

} // namespace

void FollowLinks(std::string_view Name, std::string& Target) {
  Target = Name;
  if (InOutRes == 0 && DeviceOf(Name) == DosDevice::None) {
    std::string Host;
    struct stat St;
    int Code = HostPath(Name, false, Host);
    if (Code == 0 && lstat(Host.c_str(), &St) == 0 && S_ISLNK(St.st_mode)) {
      if (char* Real = realpath(Host.c_str(), nullptr)) {
        Code = DosNameOf(Real, Target);
        std::free(Real);
      } else if (errno == ENOENT) {
        std::string Dangling;
        Code = DanglingTarget(Host, Dangling);
        if (Code == 0)
          Code = DosNameOf(Dangling, Target);
      } else {
        Code = host::DosCode(errno, FileNotFound);
      }
    }
    host::Fail(Code);
  }
  CheckBreak();
}
