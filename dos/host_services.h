#pragma once

// What the host side of the DOS services shares between its files: the checks that end
// an operation, opening and closing what a DOS name stands for, and writing to a handle.
// Handles and process ids are plain ints here, so that only the _posix files see the
// host's headers.

#include "dos/runtime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct stat;

namespace host {

// Set once the program has begun to end; destructors then leave files alone.
extern bool Finishing;

// Set once the interrupt key ends the program: a final write then never waits.
extern bool Interrupted;

// Leaves Code in InOutRes unless a code is pending already (0 leaves nothing).
void Fail(int Code);

// Ends an operation: the interrupt key, then a pending error outside IOCheckOff.
void Checked(const char* Place);

// The DOS code of a host error number; Otherwise for one without a DOS equivalent.
int DosCode(int Err, int Otherwise);

// A host size or position as DOS's 32-bit numbers hold it: at most 2 GiB - 1.
inline std::int32_t Clamp(std::int64_t V) {
  return V > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(V);
}

// True when no one may write to the entry: its permission bits say so (root may write
// anything, so access() would not tell).
bool ReadOnlyBits(const struct ::stat& St);

enum class OpenMode { Read, ReadWrite, Create, CreateText };

// Opens what a DOS name stands for, a device or a host file; Spooler is the print
// spooler's process behind a printer, else -1. Returns 0 or the DOS code.
int OpenHost(std::string_view Name, OpenMode M, int& Fd, int& Spooler);

// What opening learnt about what it opened, so that the opener need not ask again.
struct HostInfo {
  bool Regular = false;  // a regular file: seekable, and its size is known
  std::int64_t Size = 0; // of a regular file
  bool Sparse = false;   // a regular file with holes: fewer blocks than its size needs
};
int OpenHost(std::string_view Name, OpenMode M, int& Fd, int& Spooler, HostInfo& Info);
int CloseHost(int Fd, int Spooler);

// Creates Name as a new file held by an advisory lock, after removing a file of that name
// that no run holds. Returns 0 or the DOS code (32 when another run holds the file).
int CreateHeldHost(std::string_view Name, int& Fd, std::string& Host);
// The stamp of a host file from its status.
void StampOf(const struct ::stat& St, FileStamp& Stamp);

// Operations on closed files by name. Returns 0 or the DOS code.
int EraseHost(std::string_view Name);
int RenameHost(std::string_view Name, std::string_view NewName);
int ReplaceHost(std::string_view Name, std::string_view OldName);

// Writes all Count bytes, at Offset when the handle is seekable. Returns 0 or the code.
int WriteAll(int Fd, bool Seekable, std::int64_t Offset, const char* Data, std::size_t Count);

// Where the channels' bytes go in a work that runs beside others (RunSideBySide): -1 for
// their handles 1 and 2, else a file that keeps each write as a record (the handle, then
// its length, 4 bytes little-endian, then the bytes), to be handed on later in order.
extern int CaptureFd;
// Writes a channel's bytes to its handle (1 or 2), or as a record while they are captured.
// Returns 0 or the code.
int WriteChannel(int Fd, const char* Data, std::size_t Count);
// Sends the channels to the capture file Fd from now on (StdOutput is flushed first).
void CaptureChannels(int Fd);

// In a work's process at its start: the verdict it waits for is the batch's to give.
void EnterWorkGate();

// At the end: close every binary file, close every text file but the channels and flush
// StdOutput. Each returns the first failure.
int CloseAllFiles();
int CloseAllTexts();

// Opens StdOutput and StdError on handles 1 and 2 unless they are open.
void OpenChannels();

// The open handles of one kind, kept in a list so that the end can flush them all.
template <typename T> void Link(T*& List, T& H) {
  H.PrevOpen = nullptr;
  H.NextOpen = List;
  if (List != nullptr)
    List->PrevOpen = &H;
  List = &H;
}

template <typename T> void Unlink(T*& List, T& H) {
  if (H.PrevOpen != nullptr)
    H.PrevOpen->NextOpen = H.NextOpen;
  else if (List == &H)
    List = H.NextOpen;
  if (H.NextOpen != nullptr)
    H.NextOpen->PrevOpen = H.PrevOpen;
  H.NextOpen = H.PrevOpen = nullptr;
}

} // namespace host
