#pragma once

// End-to-end helpers: the temporary drive (C:, C:\WORK current, more drives on request)
// and a run of the built vokt binary through the one process runner.

#include "tests/support/process.h"
#include "tests/support/skip.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Bytes of a host file; empty when it cannot be read.
std::string ReadHostFile(const std::string& HostPath);
void WriteHostFile(const std::string& HostPath, const std::string& Bytes);
bool HostFileExists(const std::string& HostPath);

// The folders of sample files, each with its MANIFEST.md: the one made at test set-up from
// the programs that .ci/run installs (always there), then the real files beside the clone
// that no installed program can make, when they are there.
std::vector<std::string> SampleFolders();
// The folder of samples made at test set-up.
std::string MadeSamples();
// The folder of real samples beside the clone, or "" when it is not there.
std::string SharedSamples();

// The banner and empty line every run prints first.
std::string Banner();

// Little-endian 30-byte DOS EPS header.
std::string EpsHeader(int PSOffset, int PSLen, int WMFOffset, int WMFLen, int TIFFOffset,
                      int TIFFLen, unsigned Checksum = 0xFFFF);

// The last Count bytes of Text (all of it when it is shorter): for messages on failure.
std::string Tail(const std::string& Text, std::size_t Count = 100);

// The lines of a file, each with its own line end (CR LF, CR or LF).
std::vector<std::string> Lines(const std::string& Bytes);

// A line as Lines gives it, without its line end.
std::string WithoutLineEnd(const std::string& Line);

// A test with its own drives: C: is <tmp>/c with C:\WORK the current directory.
class E2E : public TempDrive {
protected:
  void Put(const std::string& HostPath, const std::string& Bytes) {
    WriteHostFile(HostPath, Bytes);
  }
  std::string Get(const std::string& HostPath) const { return ReadHostFile(HostPath); }

  // What a run of vokt with C:\WORK current (or the host folder Cwd) is started with.
  Launch VoktLaunch(const std::vector<std::string>& Args, const std::string& Cwd = "") const;
  // Runs vokt with C:\WORK current (or the host folder Cwd).
  RunResult Vokt(const std::vector<std::string>& Args, const std::string& Cwd = "");
};
