// Whether two DOS names reach the same host file, and how the host spells a name. Names are
// the program's only idea of identity, but on this host several drives may map one folder,
// links may join files, and one DOS name stands for a host name in any case.

#include "dos/drives.h"
#include "dos/runtime.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where creating the file Name would write on the host: its folder without links, and its
// last component, followed through links to where they point, so that a link to a file not
// made yet leads to where that file would be. False when the folder is not there.
bool Destination(std::string_view Name, std::string& Where) {
  std::string Host;
  if (HostPath(Name, true, Host) != 0)
    return false;
  for (int Hops = 0; Hops < 40; ++Hops) {
    const std::size_t Slash = Host.rfind('/');
    const std::string Dir = Slash == 0 ? "/" : Host.substr(0, Slash);
    char* Real = realpath(Dir.c_str(), nullptr);
    if (Real == nullptr)
      return false;
    const std::string Folder = Real;
    std::free(Real);
    Where = (Folder == "/" ? "" : Folder) + "/" + Host.substr(Slash + 1);
    char Target[PATH_MAX];
    const ssize_t Len = readlink(Where.c_str(), Target, sizeof Target);
    if (Len < 0 || static_cast<std::size_t>(Len) >= sizeof Target)
      return Len < 0;
    Host.assign(Target, static_cast<std::size_t>(Len));
    if (Host[0] != '/')
      Host.insert(0, Folder + '/');
  }
  return false;
}

bool HostFileOf(std::string_view Name, struct stat& St) {
  std::string Host;
  return HostPath(Name, false, Host) == 0 && stat(Host.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

} // namespace

bool SameFile(std::string_view A, std::string_view B) {
  struct stat StA {};
  struct stat StB {};
  const bool HasA = HostFileOf(A, StA), HasB = HostFileOf(B, StB);
  if (HasA || HasB)
    return HasA && HasB && StA.st_dev == StB.st_dev && StA.st_ino == StB.st_ino;
  // Neither is there yet: the same file once the first of them is made?
  std::string WhereA, WhereB;
  return Destination(A, WhereA) && Destination(B, WhereB) && WhereA == WhereB;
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
