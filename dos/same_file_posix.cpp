// Whether two DOS names reach the same host file, and how the host spells a name. Names are
// the program's only idea of identity, but on this host several drives may map one folder,
// links may join files, and one DOS name stands for a host name in any case.

#include "dos/drives.h"
#include "dos/runtime.h"

#include <sys/stat.h>

namespace {

bool HostFileOf(std::string_view Name, struct stat& St) {
  std::string Host;
  return HostPath(Name, false, Host) == 0 && stat(Host.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

} // namespace

bool SameFile(std::string_view A, std::string_view B) {
  struct stat StA {};
  struct stat StB {};
  return HostFileOf(A, StA) && HostFileOf(B, StB) && StA.st_dev == StB.st_dev &&
         StA.st_ino == StB.st_ino;
}

std::string HostSpelling(std::string_view Name) {
  std::string Host;
  struct stat St {};
  if (HostPath(Name, false, Host) != 0 || lstat(Host.c_str(), &St) != 0)
    return std::string(Name);
  const std::size_t Dir = Name.find_last_of(":\\");
  const std::size_t HostDir = Host.rfind('/');
  const std::string_view Prefix = Dir == std::string_view::npos ? "" : Name.substr(0, Dir + 1);
  return std::string(Prefix) + Host.substr(HostDir == std::string::npos ? 0 : HostDir + 1);
}
