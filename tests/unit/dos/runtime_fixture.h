#pragma once

// A fresh temporary folder mapped as drive C: with C:\WORK the working directory, and a
// way to run a piece of the program in a child process and see its standard output and
// exit status (the fatal path ends the process and writes to standard output, which
// GoogleTest's death tests do not capture).

#include "dos/runtime.h"

#include "tests/support/process.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

inline void ClearDriveVariables() {
  for (char L = 'A'; L <= 'Z'; ++L) {
    unsetenv((std::string("VOKT_DRIVE_") + L).c_str());
    unsetenv((std::string("VOKT_CURDIR_") + L).c_str());
  }
}

inline void ReinitRuntime() {
  char Name[] = "vokt";
  char* Argv[] = {Name, nullptr};
  InitRuntime(1, Argv);
}

inline std::string ReadBytes(const std::string& HostPath) {
  std::ifstream In(HostPath, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

inline void WriteBytes(const std::string& HostPath, const std::string& Bytes) {
  std::filesystem::create_directories(std::filesystem::path(HostPath).parent_path());
  std::ofstream Out(HostPath, std::ios::binary | std::ios::trunc);
  Out << Bytes;
}

class TempDrives : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    OldCwd = std::filesystem::current_path();
    ClearDriveVariables();
    Export();
    ChangeTo(Root + "/c/work");
  }

  void TearDown() override {
    IOResult();
    std::filesystem::current_path(OldCwd);
    TempDrive::TearDown();
    ClearDriveVariables();
    ReinitRuntime();
  }

  // Maps a drive letter to a fresh folder <Root>/<letter>, with its current directory.
  std::string Map(char Letter, const std::string& CurDir = "") {
    const std::string Folder = MapDrive(Letter, CurDir);
    Export();
    ReinitRuntime();
    return Folder;
  }

  void ChangeTo(const std::string& HostDir) {
    std::filesystem::create_directories(HostDir);
    std::filesystem::current_path(HostDir);
    ReinitRuntime();
  }

  std::filesystem::path OldCwd;
};

using ChildResult = RunResult;

// Runs Body in a child whose standard output is a pipe; Body ends by Halt or RunError
// (returning from it counts as Halt(0)).
inline ChildResult RunChild(const std::function<void()>& Body) {
  Launch L;
  L.ErrFd = 2;
  L.Body = [&Body] {
    RewriteText(StdOutput);
    Body();
    Halt(0);
  };
  return Process(L).Finish();
}
