#pragma once

// The one temporary drive of the tests: a fresh folder under $TMPDIR (or /tmp) mapped as
// drive C: with C:\WORK in it, more drives on request, all removed at the end of the test
// (whatever permissions a test left on them, and with the tmpfs it mounted unmounted).
// The drives are recorded in Env, the environment a run of the program gets; a test that
// calls the program's code in its own process puts them into its environment (Export).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// A fresh host folder under $TMPDIR (default /tmp), its name beginning vokt-<Tag>-; empty
// when none can be made.
std::string MakeTempFolder(const std::string& Tag);
// Removes Folder and everything in it, read-only parts included.
void RemoveTempFolder(const std::string& Folder);

class TempDrive : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Maps drive Letter to a fresh folder <Root>/<letter> (with CurDir its current
  // directory); returns its host path.
  std::string MapDrive(char Letter, const std::string& CurDir = "");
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
};
