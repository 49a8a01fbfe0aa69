#pragma once

// What the fuzz targets share: a fresh folder mapped as drive C: (on /dev/shm when the host
// has it, so that the files cost no disk), with C:\WORK current; files written and read
// through the DOS services; and the two output channels caught in files, so that a target
// can check what the program printed. A target that hands the program a File reads from a
// file over memory instead (AssignBytes) and needs no drive.

#include "dos/runtime.h"
#include "fuzz/fuzz_checks.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Once per process: makes the drive, starts the DOS services. The folder goes at exit.
void OpenFuzzDrive();

// Erases every entry of C:\WORK (a fuzz input's files must not meet the next one's).
void ClearWork();

// Writes Bytes to the DOS file Name, created anew.
void PutFile(std::string_view Name, std::string_view Bytes);
// How a target that reads a named file begins each input: the drive made (once), C:\WORK
// emptied and the input written to Name. Gives the input's bytes.
std::string_view PutInput(std::string_view Name, const std::uint8_t* Data, std::size_t Size);
// The bytes of the DOS file Name; Exists tells whether it could be opened.
std::string GetFile(std::string_view Name, bool* Exists = nullptr);
bool FileExists(std::string_view Name);

// The names in C:\WORK, upper-cased, in directory order.
std::string WorkEntries();

struct Printed {
  std::string Out, Err;
};
// From BeginPrinting to EndPrinting, StdOutput and StdError write into files of drive C:.
void BeginPrinting();
Printed EndPrinting();
