// Whether two DOS names reach the same host file. Names are the program's only idea of
// identity, but on this host several drives may map one folder and links may join files.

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
