#pragma once

// End-to-end helpers: a fresh temporary folder mapped as drive C: (C:\WORK current),
// more drives on request, and a runner of the built vokt binary (fork/exec, no shell).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

struct RunResult {
  std::string Out;
  std::string Err;
  int Status = -1; // exit status, or 128 + signal number
};

// Bytes of a host file; empty when it cannot be read.
std::string ReadHostFile(const std::string& HostPath);
void WriteHostFile(const std::string& HostPath, const std::string& Bytes);
bool HostFileExists(const std::string& HostPath);

// Runs Binary with Args in Cwd, with exactly the environment Env (plus PATH and HOME).
RunResult RunProgram(const std::string& Binary, const std::vector<std::string>& Args,
                     const std::string& Cwd, const std::map<std::string, std::string>& Env,
                     const std::string& Stdin = "");

// Like RunProgram, but sends Signal to the program once Ready() returns true (polled every
// few milliseconds, for at most ten seconds) or, with no Ready, after DelayMs.
RunResult RunAndSignal(const std::string& Binary, const std::vector<std::string>& Args,
                       const std::string& Cwd, const std::map<std::string, std::string>& Env,
                       int Signal, int DelayMs, bool (*Ready)(const std::string&) = nullptr,
                       const std::string& ReadyArg = "");

// Skips the test when the folder of real sample files is not there.
#define NEED_SAMPLES()                                                                             \
  do {                                                                                             \
    if (!HostFileExists(std::string(VOKT_SHARED_SAMPLES) + "/MANIFEST.md"))                        \
      GTEST_SKIP() << "no samples at " << VOKT_SHARED_SAMPLES;                                     \
  } while (false)

// The banner and empty line every run prints first.
std::string Banner();

// Little-endian 30-byte DOS EPS header.
std::string EpsHeader(int PSOffset, int PSLen, int WMFOffset, int WMFLen, int TIFFOffset,
                      int TIFFLen, unsigned Checksum = 0xFFFF);

// A test with its own drives: C: is <tmp>/c with C:\WORK the current directory.
class E2E : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Maps drive Letter to a fresh folder <tmp>/<letter>; returns its host path.
  std::string MapDrive(char Letter, const std::string& CurDir = "");
  // Host path of a DOS-ish relative name under drive C: ("work/image.eps").
  std::string C(const std::string& Rel) const { return Root + "/c/" + Rel; }
  std::string Drive(char Letter, const std::string& Rel) const;

  void Put(const std::string& HostPath, const std::string& Bytes) {
    WriteHostFile(HostPath, Bytes);
  }
  std::string Get(const std::string& HostPath) const { return ReadHostFile(HostPath); }

  // Mounts a tmpfs of Size bytes at the host folder (unmounted at the end of the test);
  // false where this machine lets no test mount file systems.
  bool MountTmpfs(const std::string& HostFolder, std::size_t Size);

  // Runs vokt with C:\WORK current (or the host folder Cwd).
  RunResult Vokt(const std::vector<std::string>& Args, const std::string& Cwd = "");

  std::string Root;
  std::map<std::string, std::string> Env;

private:
  std::vector<std::string> Mounts;
};
