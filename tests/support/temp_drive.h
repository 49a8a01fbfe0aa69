#pragma once

// The one temporary drive of the tests: a fresh folder under $TMPDIR (or /tmp) mapped as
// drive C: with C:\WORK in it, more drives on request, all removed at the end of the test
// (whatever permissions a test left on them, and with the tmpfs it mounted unmounted).
// The drives are recorded in Env, the environment a run of the program gets; a test that
// calls the program's code in its own process starts the DOS services on them
// (StartServices), and they are started again, without drives, at the end of the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A fresh host folder under $TMPDIR (default /tmp), its name beginning vokt-<Tag>-; empty
// when none can be made.
std::string MakeTempFolder(const std::string& Tag);
// Removes Folder and everything in it, read-only parts included.
void RemoveTempFolder(const std::string& Folder);

// Starts the DOS services of this process anew, with no command words, on the drives that
// the environment names.
void RestartServices();

class TempDrive : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Maps drive Letter to a fresh folder <Root>/<letter> (with CurDir its current
  // directory); returns its host path. Once the services run, they see it at once.
  std::string MapDrive(char Letter, const std::string& CurDir = "");

  // The program's DOS services in this process, on these drives (and no others) with
  // C:\WORK current, until the end of the test.
  void StartServices();
  // Makes the host folder (created if need be) the working directory, as the services see
  // it when they start, and starts them again.
  void ChangeTo(const std::string& HostDir);
  // Host path of a relative name under drive C: ("work/image.eps").
  std::string C(const std::string& Rel) const { return Root + "/c/" + Rel; }
  std::string Drive(char Letter, const std::string& Rel) const;

  // Mounts a tmpfs of Size bytes at the host folder (unmounted at the end of the test);
  // false where this machine lets no test mount file systems.
  bool MountTmpfs(const std::string& HostFolder, std::size_t Size);
  void Unmount(const std::string& HostFolder);

  // Sets Env's variables in this process (they are unset again at the end of the test).
  void Export();

  std::string Root;
  std::map<std::string, std::string> Env;

private:
  std::vector<std::string> Mounts, Exported;
  bool Services = false;
  std::filesystem::path OldCwd;
};
