/*
 * Gives each test a temporary folder whose subfolders act as drives, and removes it afterwards.
 * Env collects the drive variables; they reach the environment of the test process itself only
 * through Export, once StartServices has been called. From then on a change of drives or of the
 * current folder is followed by RestartServices. TearDown undoes all this in an order that leaves
 * the folder free to be removed.
 */
#include "tests/support/temp_drive.h"

#include "dos/runtime.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string MakeTempFolder(const std::string& Tag) {
  const char* Tmp = std::getenv("TMPDIR");
  std::string Template =
      std::string(Tmp != nullptr && *Tmp != '\0' ? Tmp : "/tmp") + "/vokt-" + Tag + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so Template then holds the real name.
  return mkdtemp(Template.data()) == nullptr ? "" : Template;
}

void RemoveTempFolder(const std::string& Folder) {
  if (Folder.empty())
    return;
  std::error_code Ignored;
  // A test may leave folders it may not write or search: they are opened up first.
  fs::permissions(Folder, fs::perms::owner_all, fs::perm_options::add, Ignored);
  // Rights are added to a folder before the increment steps into it. Links are left alone, as the
  // change would hit their target, perhaps outside Folder.
  for (auto It = fs::recursive_directory_iterator(Folder, Ignored);
       It != fs::recursive_directory_iterator(); It.increment(Ignored))
    if (It->is_directory(Ignored) && !It->is_symlink(Ignored))
      fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, Ignored);
  fs::remove_all(Folder, Ignored);
}

namespace {

void ClearDriveVariables() {
  for (char L = 'A'; L <= 'Z'; ++L) {
    unsetenv((std::string("VOKT_DRIVE_") + L).c_str());
    unsetenv((std::string("VOKT_CURDIR_") + L).c_str());
  }
}

} // namespace

void RestartServices() {
  char Name[] = "vokt";
  char* Argv[] = {Name, nullptr};
  InitRuntime(1, Argv);
}

void TempDrive::SetUp() {
  Root = MakeTempFolder("test");
  ASSERT_FALSE(Root.empty()) << "no temporary folder";
  fs::create_directories(Root + "/c/work");
  Env["VOKT_DRIVE_C"] = Root + "/c";
}

void TempDrive::TearDown() {
  if (Services) {
    IOResult();
    std::error_code Ignored;
    // The current folder lies inside Root until here, so it is left before Root is removed.
    fs::current_path(OldCwd, Ignored);
    ClearDriveVariables();
    RestartServices();
    Services = false;
  }
  // Last mounted goes first, so that a mount inside another is released before the outer one. A
  // folder still mounted on could not be removed.
  for (auto It = Mounts.rbegin(); It != Mounts.rend(); ++It)
    umount2(It->c_str(), MNT_DETACH);
  Mounts.clear();
  for (const std::string& Name : Exported)
    unsetenv(Name.c_str());
  Exported.clear();
  RemoveTempFolder(Root);
}

std::string TempDrive::MapDrive(char Letter, const std::string& CurDir) {
  const std::string Host = Root + "/" + std::string(1, static_cast<char>(std::tolower(Letter)));
  fs::create_directories(Host);
  const std::string Upper(1, static_cast<char>(std::toupper(Letter)));
  Env["VOKT_DRIVE_" + Upper] = Host;
  if (!CurDir.empty())
    Env["VOKT_CURDIR_" + Upper] = CurDir;
  // MapDrive('D') gives Root/d and sets VOKT_DRIVE_D in Env; running services need the export and
  // restart as well.
  if (Services) {
    Export();
    RestartServices();
  }
  return Host;
}

void TempDrive::StartServices() {
  OldCwd = fs::current_path();
  // Drive variables inherited from outside would otherwise add drives the test did not ask for.
  ClearDriveVariables();
  Export();
  Services = true;
  ChangeTo(C("work"));
}

void TempDrive::ChangeTo(const std::string& HostDir) {
  fs::create_directories(HostDir);
  fs::current_path(HostDir);
  RestartServices();
}

std::string TempDrive::Drive(char Letter, const std::string& Rel) const {
  return Root + "/" + std::string(1, static_cast<char>(std::tolower(Letter))) + "/" + Rel;
}

bool TempDrive::MountTmpfs(const std::string& HostFolder, std::size_t Size) {
  fs::create_directories(HostFolder);
  const std::string Options = "size=" + std::to_string(Size);
  if (mount("tmpfs", HostFolder.c_str(), "tmpfs", 0, Options.c_str()) != 0)
    return false;
  // Only a mount that succeeded is listed for TearDown.
  Mounts.push_back(HostFolder);
  return true;
}

void TempDrive::Unmount(const std::string& HostFolder) {
  auto It = std::find(Mounts.begin(), Mounts.end(), HostFolder);
  if (It == Mounts.end())
    return;
  umount2(HostFolder.c_str(), MNT_DETACH);
  // Taken off the list, so that TearDown does not unmount it again.
  Mounts.erase(It);
}

void TempDrive::Export() {
  for (const auto& [K, V] : Env) {
    setenv(K.c_str(), V.c_str(), 1);
    // Export may run several times, but each name is listed once.
    if (std::find(Exported.begin(), Exported.end(), K) == Exported.end())
      Exported.push_back(K);
  }
}
