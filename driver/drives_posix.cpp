// The drive table, DOS names resolved to host paths, and the directory search.

#include "driver/drives.h"
#include "driver/runtime.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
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

char LowerChar(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

std::string LowerCase(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    C = LowerChar(C);
  return R;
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

bool HasWildCard(std::string_view S) {
  return S.find_first_of("?*") != std::string_view::npos;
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

// The entries of a directory that match, each name once, in directory order.
std::vector<std::string> MatchingEntries(const std::string& Dir, std::string_view Pattern) {
  std::vector<std::string> Hosts;
  std::unordered_map<std::string, std::size_t> Seen;
  DIR* D = opendir(Dir.empty() ? "/" : Dir.c_str());
  if (D == nullptr)
    return Hosts;
  while (const dirent* E = readdir(D)) {
    std::string_view Name = E->d_name;
    if (Name.empty() || Name.front() == '.' || !MatchesPattern(Name, Pattern))
      continue;
    std::string Upper = UpperCase(Name);
    auto [It, New] = Seen.emplace(Upper, Hosts.size());
    if (New)
      Hosts.emplace_back(Name);
    else if (Prefer(Name, Hosts[It->second], Upper))
      Hosts[It->second] = Name;
  }
  closedir(D);
  return Hosts;
}

std::int32_t Clamp(off_t Size) {
  return Size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(Size);
}

// Attributes and size of a host entry; false when the mask leaves it out.
bool Describe(const std::string& HostName, std::uint8_t Mask, SearchRec& R) {
  struct stat St;
  if (stat(HostName.c_str(), &St) != 0 && lstat(HostName.c_str(), &St) != 0)
    return false;
  R.Attr = 0;
  R.Size = 0;
  if (S_ISDIR(St.st_mode)) {
    if ((Mask & Directory) == 0)
      return false;
    R.Attr = Directory;
  } else {
    R.Size = Clamp(St.st_size);
    if (S_ISREG(St.st_mode))
      R.Attr = Archive;
  }
  if ((St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    R.Attr |= ReadOnly;
  return true;
}

void AddDotEntries(std::string_view Pattern, std::uint8_t Mask, std::vector<SearchRec>& Found) {
  if ((Mask & Directory) == 0)
    return;
  for (const char* Name : {".", ".."}) {
    if (!MatchesPattern(Name, Pattern))
      continue;
    SearchRec R;
    R.Name = Name;
    R.Attr = Directory;
    Found.push_back(R);
  }
}

} // namespace

void InitDrives() {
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

int HostPath(std::string_view Name, bool Creating, std::string& Host) {
  std::string Full = ExpandName(Name, true);
  const Drive* D = DriveOf(Full[0]);
  if (D == nullptr)
    return 152;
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
      if (Component.empty()) {
        if (Host.empty())
          Host = "/";
      } else if (FindEntry(Host, Component, Entry)) {
        Host = Join(Host, Entry);
      } else {
        Host = Join(Host, Creating ? LowerCase(Component) : std::string(Component));
      }
      return 0;
    }
    if (!FindEntry(Host, Component, Entry) || !IsDirectory(Join(Host, Entry)))
      return 3;
    Host = Join(Host, Entry);
    Rest = Rest.substr(Sep + 1);
  }
}

void FindFirst(std::string_view PathPattern, std::uint8_t Attr, SearchRec& S) {
  S.Pending.clear();
  std::string Full = ExpandName(PathPattern, true);
  std::size_t Sep = Full.rfind('\\');
  std::string DirName = Full.substr(0, Sep + 1);
  std::string Pattern = Full.substr(Sep + 1);
  std::string Dir;
  DosError = HostPath(DirName, false, Dir);
  if (DosError == 0 && !IsDirectory(Dir))
    DosError = 3;
  if (DosError != 0) {
    CheckBreak();
    return;
  }
  std::vector<SearchRec> Found;
  if (DirName.size() > 3)
    AddDotEntries(Pattern, Attr, Found);
  if (Dir == "/")
    Dir.clear();
  for (const std::string& Name : MatchingEntries(Dir, Pattern)) {
    SearchRec R;
    R.Name = UpperCase(Name);
    if (Describe(Join(Dir, Name), Attr, R))
      Found.push_back(std::move(R));
  }
  if (Found.empty()) {
    DosError = HasWildCard(Pattern) ? 18 : 2;
    CheckBreak();
    return;
  }
  std::reverse(Found.begin(), Found.end());
  S.Pending = std::move(Found);
  FindNext(S);
}

void FindNext(SearchRec& S) {
  if (S.Pending.empty()) {
    DosError = 18;
  } else {
    SearchRec& Next = S.Pending.back();
    S.Name = std::move(Next.Name);
    S.Attr = Next.Attr;
    S.Size = Next.Size;
    S.Pending.pop_back();
    DosError = 0;
  }
  CheckBreak();
}
