#pragma once

// Files of bytes for the unit tests: a fresh host folder, mapped as drive C: once per
// process, in which a test writes a file and then opens it by its DOS name.

#include "dos/runtime.h"
#include "tests/support/e2e.h"

#include <cstdlib>
#include <string>

inline const std::string& TestDrive() {
  // Never destroyed, so that the exit handler that removes the folder can still name it.
  static const std::string* Root = [] {
    auto* Made = new std::string(MakeTempFolder("unit"));
    setenv("VOKT_DRIVE_C", Made->c_str(), 1);
    static char Name[] = "unit_postscript";
    static char* Argv[] = {Name, nullptr};
    InitRuntime(1, Argv);
    std::atexit([] { RemoveTempFolder(TestDrive()); });
    return Made;
  }();
  return *Root;
}

// Writes Bytes to a new host file and returns its DOS name ("C:\T1.BIN", ...).
inline std::string PutTestFile(const std::string& Bytes) {
  static int Count = 0;
  const std::string Base = "t" + std::to_string(++Count) + ".bin";
  WriteHostFile(TestDrive() + "/" + Base, Bytes);
  return "C:\\T" + std::to_string(Count) + ".BIN";
}
