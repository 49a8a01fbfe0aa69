// The drive table, DOS names resolved to host paths, and the directory search.

#include "dos/drives.h"
#include "dos/host_services.h"
#include "dos/runtime.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

int DosError = 0;

namespace {

struct Drive {
  bool Mapped = false;
  std::string Folder; // canonical host folder, "" for the host root
  std::string CurDir; // "\"-separated, no leading "\", host spelling
  // Where the working directory lies on this drive, upper-cased, "\"-separated, no
  // leading "\"; empty when it is the drive's folder or outside it.
  std::string WorkingDos;
};

// The working directory by the host path it came from, which names it even where a
// sibling differs from it only in case.
std::string WorkingHost;

std::array<Drive, 26> Drives;
char Current = 'C';

Drive* DriveOf(char Letter) {
  if (Letter < 'A' || Letter > 'Z')
    return nullptr;
  Drive& D = Drives[static_cast<std::size_t>(Letter - 'A')];
  return D.Mapped ? &D : nullptr;
}

// The folder without a trailing "/", so that Folder + "/" + name is a path; the host root
// becomes "". Symbolic links are resolved, so that the working directory compares.
std::string Canonical(const char* Folder) {
  std::string F = Folder;
  if (char* Real = realpath(Folder, nullptr)) {
    F = Real;
    std::free(Real);
  }
  while (!F.empty() && F.back() == '/')
    F.pop_back();
  return F;
}

// A directory as given in VOKT_CURDIR_X or as the rest of the working directory.
std::string DosDir(std::string_view Text) {
  std::string Dir;
  for (char C : Text)
    Dir += C == '/' ? '\\' : C;
  while (!Dir.empty() && Dir.front() == '\\')
    Dir.erase(0, 1);
  while (!Dir.empty() && Dir.back() == '\\')
    Dir.pop_back();
  return Dir;
}

// The working directory by its own host path, as the kernel names it.
std::string WorkingDirectory() {
  std::string Here = ".";
  if (char* Cwd = getcwd(nullptr, 0)) {
    Here = Cwd;
    std::free(Cwd);
  }
  return Here;
}

// True when C: is mounted on the working directory, as no VOKT_DRIVE_C asks otherwise.
bool WorkingDirectoryIsC = false;

void ReadDrive(char Letter) {
  Drive& D = Drives[static_cast<std::size_t>(Letter - 'A')];
  D = Drive{};
  std::string Var = std::string("VOKT_DRIVE_") + Letter;
  const char* Folder = std::getenv(Var.c_str());
  std::string Here;
  if (Letter == 'C') {
    WorkingDirectoryIsC = Folder == nullptr;
    if (WorkingDirectoryIsC) {
      // Mounted as an emulator mounts a folder as C:, so that every relative name fits
      // in a DOS name however deep the folder lies.
      Here = WorkingDirectory();
      Folder = Here.c_str();
    }
  }
  if (Folder == nullptr && Letter == 'Z')
    Folder = "/"; // every absolute host path as z:\...
  if (Folder == nullptr || *Folder == '\0')
    return;
  D.Mapped = true;
  D.Folder = Canonical(Folder);
  Var = std::string("VOKT_CURDIR_") + Letter;
  if (const char* Dir = std::getenv(Var.c_str()))
    D.CurDir = DosDir(Dir);
}

// The mapped drive whose folder holds the working directory, the longest folder winning.
void FindCurrentDrive() {
  Current = 'C';
  if (WorkingDirectoryIsC) {
    DriveOf('C')->CurDir.clear();
    return;
  }
  char* Cwd = getcwd(nullptr, 0);
  if (Cwd == nullptr)
    return;
  std::string Here = Cwd;
  std::free(Cwd);
  std::size_t Best = 0;
  bool Found = false;
  for (char L = 'A'; L <= 'Z'; ++L) {
    const Drive* D = DriveOf(L);
    if (D == nullptr || (Found && D->Folder.size() <= Best))
      continue;
    const std::string& F = D->Folder;
    bool Inside =
        Here.compare(0, F.size(), F) == 0 && (Here.size() == F.size() || Here[F.size()] == '/');
    if (!Inside)
      continue;
    Found = true;
    Best = F.size();
    Current = L;
  }
  if (!Found) {
    if (Drive* C = DriveOf('C'))
      C->CurDir.clear();
    return;
  }
  DriveOf(Current)->CurDir = DosDir(std::string_view(Here).substr(Best));
}

// Where the working directory lies on each drive whose folder holds it.
void FindWorkingDirectory() {
  WorkingHost.clear();
  char* Cwd = getcwd(nullptr, 0);
  if (Cwd == nullptr)
    return;
  WorkingHost = Cwd;
  std::free(Cwd);
  for (char L = 'A'; L <= 'Z'; ++L) {
    Drive* D = DriveOf(L);
    if (D == nullptr)
      continue;
    const std::string& F = D->Folder;
    if (WorkingHost.size() > F.size() && WorkingHost.compare(0, F.size(), F) == 0 &&
        WorkingHost[F.size()] == '/')
      D->WorkingDos = UpperCase(DosDir(std::string_view(WorkingHost).substr(F.size())));
  }
}

// A name that lies in the working directory, on any drive that reaches it, starts from
// the working directory's host path instead of being looked up component by component,
// where a sibling that differs only in case could win. After is the rest of the name.
bool StartsInWorkingDirectory(const Drive& D, std::string_view Rest, std::string& Host,
                              std::string_view& After) {
  const std::string& Dos = D.WorkingDos;
  if (Dos.empty() || Rest.size() < Dos.size())
    return false;
  if (UpperCase(Rest.substr(0, Dos.size())) != Dos)
    return false;
  if (Rest.size() > Dos.size() && Rest[Dos.size()] != '\\')
    return false;
  Host = WorkingHost;
  After = Rest.substr(std::min(Rest.size(), Dos.size() + 1));
  return true;
}

std::string Join(const std::string& Dir, std::string_view Name) {
  std::string P = Dir;
  P += '/';
  P += Name;
  return P;
}

bool Exists(const std::string& P) {
  struct stat St;
  return lstat(P.c_str(), &St) == 0;
}

bool IsDirectory(const std::string& P) {
  struct stat St;
  return stat(P.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool HasCapital(std::string_view Name) {
  return std::any_of(Name.begin(), Name.end(), [](char C) { return C >= 'A' && C <= 'Z'; });
}

// The entries of one directory that hold capitals, by their upper-case names, each the one
// that sorts first. Entries without capitals need no index: their lower-case spelling
// finds them. A batch over mixed-case names thus reads its directory once instead of once
// per file; a name the index lacks, or one that is gone, reads the directory again.
struct CaseIndex {
  std::string Dir;
  std::unordered_map<std::string, std::string> Names;
};

CaseIndex Index;

void ReadIndex(const std::string& Dir) {
  Index.Dir = Dir;
  Index.Names.clear();
  DIR* D = opendir(Dir.empty() ? "/" : Dir.c_str());
  if (D == nullptr)
    return;
  while (const dirent* E = readdir(D)) {
    std::string_view Name = E->d_name;
    if (!HasCapital(Name))
      continue;
    auto [It, New] = Index.Names.emplace(UpperCase(Name), Name);
    if (!New && Name < It->second)
      It->second = Name;
  }
  closedir(D);
}

bool FindMixedCase(const std::string& Dir, std::string_view Component, std::string& Entry) {
  std::string Key = UpperCase(Component);
  bool Fresh = Index.Dir != Dir;
  for (;;) {
    if (Fresh)
      ReadIndex(Dir);
    auto It = Index.Names.find(Key);
    if (It != Index.Names.end() && Exists(Join(Dir, It->second))) {
      Entry = It->second;
      return true;
    }
    if (Fresh)
      return false;
    Fresh = true;
  }
}

// The host entry of Dir that a DOS component names: the exact spelling, then the
// lower-case one, then the case-insensitive match that sorts first.
bool FindEntry(const std::string& Dir, std::string_view Component, std::string& Entry) {
  if (Component.find('\0') != std::string_view::npos)
    return false;
  Entry = Component;
  if (Exists(Join(Dir, Entry)))
    return true;
  Entry = LowerCase(Component);
  if (Entry != Component && Exists(Join(Dir, Entry)))
    return true;
  return FindMixedCase(Dir, Component, Entry);
}

// How strongly a host spelling stands for its upper-case DOS name, as FindEntry tries.
int Preference(std::string_view Name, std::string_view Upper) {
  if (Name == Upper)
    return 0;
  return LowerCase(Name) == Name ? 1 : 2;
}

bool Prefer(std::string_view A, std::string_view B, std::string_view Upper) {
  int PA = Preference(A, Upper);
  int PB = Preference(B, Upper);
  return PA != PB ? PA < PB : A < B;
}

// Host names that DOS cannot name: a "\" or ":" in them would read as a directory or a
// drive once the name is joined to its directory, and so name another file.
bool Nameable(std::string_view Name) {
  return Name.find_first_of("\\:") == std::string_view::npos;
}

// A before B by their upper-case names, byte by byte; then the spelling that FindEntry
// would take first, so that the first of a run of case twins is the one to keep.
bool SortsBefore(const char* A, const char* B) {
  std::size_t I = 0;
  for (;; ++I) {
    auto CA = static_cast<unsigned char>(UpCase(A[I]));
    auto CB = static_cast<unsigned char>(UpCase(B[I]));
    if (CA != CB)
      return CA < CB;
    if (CA == 0)
      break;
  }
  std::string_view NA(A, I), NB(B, I);
  std::string Upper = UpperCase(NA);
  return Prefer(NA, NB, Upper);
}

bool SameUpper(const char* A, const char* B) {
  for (std::size_t I = 0;; ++I) {
    if (UpCase(A[I]) != UpCase(B[I]))
      return false;
    if (A[I] == '\0')
      return true;
  }
}

void AddName(SearchRec& S, std::string_view Name, std::uint8_t Attr) {
  if (S.HostNames.size() + Name.size() + 1 > UINT32_MAX)
    RunError(HeapOverflow, "FindFirst");
  S.Matches.push_back({static_cast<std::uint32_t>(S.HostNames.size()), 0, Attr});
  S.HostNames += Name;
  S.HostNames += '\0';
}

// Attributes and size of a host entry; false when the mask leaves it out.
bool Describe(const std::string& HostName, std::uint8_t Mask, SearchRec::Match& M) {
  struct stat St;
  if (stat(HostName.c_str(), &St) != 0 && lstat(HostName.c_str(), &St) != 0)
    return false;
  M.Attr = 0;
  M.Size = 0;
  if (S_ISDIR(St.st_mode)) {
    if ((Mask & Directory) == 0)
      return false;
    M.Attr = Directory;
  } else {
    M.Size = host::Clamp(St.st_size);
    if (S_ISREG(St.st_mode))
      M.Attr = Archive;
  }
  if (host::ReadOnlyBits(St))
    M.Attr |= ReadOnly;
  return true;
}

// Takes the entries of the directory that match, each name once, sorted after "." and ".."
// (which subdirectories have), with their attributes and sizes.
void TakeMatches(SearchRec& S, const std::string& Dir, std::string_view Pattern, std::uint8_t Mask,
                 bool DotEntries) {
  if (DotEntries && (Mask & Directory) != 0) {
    for (const char* Name : {".", ".."})
      if (MatchesPattern(Name, Pattern))
        AddName(S, Name, Directory);
  }
  std::size_t Dots = S.Matches.size();
  DIR* D = opendir(Dir.empty() ? "/" : Dir.c_str());
  if (D == nullptr)
    return;
  while (const dirent* E = readdir(D)) {
    std::string_view Name = E->d_name;
    if (!Name.empty() && Name.front() != '.' && Nameable(Name) && MatchesPattern(Name, Pattern))
      AddName(S, Name, 0);
  }
  closedir(D);
  const char* Arena = S.HostNames.data();
  auto First = S.Matches.begin() + static_cast<std::ptrdiff_t>(Dots);
  std::sort(First, S.Matches.end(), [Arena](const SearchRec::Match& A, const SearchRec::Match& B) {
    return SortsBefore(Arena + A.At, Arena + B.At);
  });
  auto Last = std::unique(First, S.Matches.end(),
                          [Arena](const SearchRec::Match& A, const SearchRec::Match& B) {
                            return SameUpper(Arena + A.At, Arena + B.At);
                          });
  auto Kept = First;
  for (auto It = First; It != Last; ++It)
    if (Describe(Join(Dir, Arena + It->At), Mask, *It))
      *Kept++ = *It;
  S.Matches.erase(Kept, S.Matches.end());
}

// The directory of the running search and the entry it delivered last, so that the worker
// that opens the entry does not resolve its name from the drive's root again.
struct Delivered {
  std::string DosDir;  // as the search expanded it, ending with "\"
  std::string HostDir; // "" for the host root
  std::string DosName; // the entry as delivered, empty for "." and ".."
  std::string HostName;
};

Delivered Last;

bool DeliverNext(SearchRec& S) {
  if (S.Next < S.Matches.size()) {
    const SearchRec::Match& M = S.Matches[S.Next++];
    const char* Name = S.HostNames.data() + M.At;
    S.Name = UpperCase(Name);
    S.Attr = M.Attr;
    S.Size = M.Size;
    Last.DosName = Name[0] == '.' ? std::string() : S.Name;
    Last.HostName = Name;
    return true;
  }
  // The search is over: its memory and what it handed on go.
  S.HostNames = std::string();
  S.Matches = std::vector<SearchRec::Match>();
  S.Next = 0;
  Last = Delivered{};
  return false;
}

// The host spelling of the last component of a name in the host directory Host.
void AddLastComponent(std::string& Host, std::string_view Component, bool Creating) {
  std::string Entry;
  if (Component.empty()) {
    if (Host.empty())
      Host = "/";
  } else if (FindEntry(Host, Component, Entry)) {
    Host = Join(Host, Entry);
  } else {
    Host = Join(Host, Creating ? LowerCase(Component) : std::string(Component));
  }
}

// A name in the directory of the running search resolves there, and the entry just
// delivered as the host name it was found by.
bool InSearchDirectory(const std::string& Full, bool Creating, std::string& Host) {
  const std::string& Dir = Last.DosDir;
  if (Dir.empty() || Full.size() <= Dir.size() || Full.compare(0, Dir.size(), Dir) != 0 ||
      Full.find('\\', Dir.size()) != std::string::npos)
    return false;
  std::string_view Component = std::string_view(Full).substr(Dir.size());
  if (!Creating && Component == Last.DosName) {
    Host = Join(Last.HostDir, Last.HostName);
    return true;
  }
  Host = Last.HostDir;
  AddLastComponent(Host, Component, Creating);
  return true;
}

} // namespace

void InitDrives() {
  Last = Delivered{};
  for (char L = 'A'; L <= 'Z'; ++L)
    ReadDrive(L);
  FindCurrentDrive();
  FindWorkingDirectory();
}

char CurrentDrive() {
  return Current;
}

std::string CurrentDir(char Letter) {
  const Drive* D = DriveOf(Letter);
  return D == nullptr ? std::string() : D->CurDir;
}

int DosNameOf(const std::string& HostPath, std::string& Name) {
  Name.clear();
  std::size_t Best = 0;
  char Letter = 0;
  for (char L = 'A'; L <= 'Z'; ++L) {
    const Drive* D = DriveOf(L);
    if (D == nullptr || (Letter != 0 && D->Folder.size() <= Best))
      continue;
    const std::string& F = D->Folder;
    if (HostPath.compare(0, F.size(), F) == 0 &&
        (HostPath.size() == F.size() || HostPath[F.size()] == '/')) {
      Letter = L;
      Best = F.size();
    }
  }
  std::string_view Rest = std::string_view(HostPath).substr(Best);
  if (Letter == 0 || Rest.find_first_of("\\:") != std::string_view::npos)
    return PathNotFound;
  Name = std::string(1, Letter) + ":";
  for (char C : Rest)
    Name += C == '/' ? '\\' : C;
  if (Name.size() == 2)
    Name += '\\';
  return 0;
}

int HostPath(std::string_view Name, bool Creating, std::string& Host) {
  std::string Full = ExpandName(Name, true);
  const Drive* D = DriveOf(Full[0]);
  if (D == nullptr)
    return DriveNotReady;
  if (InSearchDirectory(Full, Creating, Host))
    return 0;
  Host = D->Folder;
  std::string_view Rest = std::string_view(Full).substr(3);
  std::string_view After;
  if (StartsInWorkingDirectory(*D, Rest, Host, After))
    Rest = After;
  for (;;) {
    std::size_t Sep = Rest.find('\\');
    std::string_view Component = Rest.substr(0, Sep);
    std::string Entry;
    if (Sep == std::string_view::npos) {
      AddLastComponent(Host, Component, Creating);
      return 0;
    }
    if (!FindEntry(Host, Component, Entry) || !IsDirectory(Join(Host, Entry)))
      return PathNotFound;
    Host = Join(Host, Entry);
    Rest = Rest.substr(Sep + 1);
  }
}

bool DriveMapped(char Letter) {
  if (Letter >= 'a' && Letter <= 'z')
    Letter = static_cast<char>(Letter - 'a' + 'A');
  return DriveOf(Letter) != nullptr;
}

std::string HostName(std::string_view Name) {
  std::string Host;
  if (DeviceOf(Name) != DosDevice::None || HostPath(Name, false, Host) != 0)
    return {};
  return Host;
}

void FindFirst(std::string_view PathPattern, std::uint8_t Attr, SearchRec& S) {
  Last = Delivered{};
  S.HostNames.clear();
  S.Matches.clear();
  S.Next = 0;
  std::string Full = ExpandName(PathPattern, true);
  std::size_t Sep = Full.rfind('\\');
  std::string DirName = Full.substr(0, Sep + 1);
  std::string Pattern = Full.substr(Sep + 1);
  std::string Dir;
  DosError = HostPath(DirName, false, Dir);
  if (DosError == 0 && !IsDirectory(Dir))
    DosError = PathNotFound;
  if (DosError != 0) {
    CheckBreak();
    return;
  }
  if (Dir == "/")
    Dir.clear();
  TakeMatches(S, Dir, Pattern, Attr, DirName.size() > 3);
  Last.DosDir = DirName;
  Last.HostDir = Dir;
  DosError = DeliverNext(S) ? 0 : HasWildCards(Pattern) ? NoMoreFiles : FileNotFound;
  CheckBreak();
}

void FindNext(SearchRec& S) {
  DosError = DeliverNext(S) ? 0 : NoMoreFiles;
  CheckBreak();
}
