#pragma once

// A fresh temporary folder mapped as drive C: with C:\WORK the working directory, and a
// way to run a piece of the program in a child process and see its standard output and
// exit status (the fatal path ends the process and writes to standard output, which
// GoogleTest's death tests do not capture).

#include "dos/runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

class TempDrives : public ::testing::Test {
protected:
  void SetUp() override {
    char Template[] = "/tmp/vokt-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Root = Template;
    std::filesystem::create_directories(Root + "/c/work");
    OldCwd = std::filesystem::current_path();
    ClearDriveVariables();
    setenv("VOKT_DRIVE_C", (Root + "/c").c_str(), 1);
    ChangeTo(Root + "/c/work");
  }

  void TearDown() override {
    IOResult();
    std::filesystem::current_path(OldCwd);
    std::filesystem::permissions(Root, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(Root);
    ClearDriveVariables();
    ReinitRuntime();
  }

  // Maps a drive letter to a fresh folder <Root>/<letter>, with its current directory.
  std::string Map(char Letter, const std::string& CurDir = "") {
    std::string Folder = Root + "/" + static_cast<char>(Letter - 'A' + 'a');
    std::filesystem::create_directories(Folder);
    setenv((std::string("VOKT_DRIVE_") + Letter).c_str(), Folder.c_str(), 1);
    if (!CurDir.empty())
      setenv((std::string("VOKT_CURDIR_") + Letter).c_str(), CurDir.c_str(), 1);
    ReinitRuntime();
    return Folder;
  }

  void ChangeTo(const std::string& HostDir) {
    std::filesystem::create_directories(HostDir);
    std::filesystem::current_path(HostDir);
    ReinitRuntime();
  }

  // A host path under drive C:.
  std::string C(const std::string& Rel) const { return Root + "/c/" + Rel; }

  std::string Root;
  std::filesystem::path OldCwd;
};

struct ChildResult {
  std::string Out;
  int Status = -1; // exit status, or 128 + signal
};

// Runs Body in a child whose standard output is a pipe; Body ends by Halt or RunError
// (returning from it counts as Halt(0)).
inline ChildResult RunChild(const std::function<void()>& Body) {
  int Pipe[2];
  if (pipe(Pipe) != 0)
    return {};
  pid_t Pid = fork();
  if (Pid == 0) {
    dup2(Pipe[1], 1);
    close(Pipe[0]);
    close(Pipe[1]);
    RewriteText(StdOutput);
    Body();
    Halt(0);
  }
  close(Pipe[1]);
  ChildResult R;
  char Buf[4096];
  ssize_t N;
  while ((N = read(Pipe[0], Buf, sizeof Buf)) > 0)
    R.Out.append(Buf, static_cast<std::size_t>(N));
  close(Pipe[0]);
  int Status = 0;
  waitpid(Pid, &Status, 0);
  R.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  return R;
}
