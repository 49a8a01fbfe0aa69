#pragma once

// The DOS services the program relies on, declared in DOS terms. Names are DOS names
// (drive, "\" separators, 8.3 components); the host side maps them onto host paths.

#include "support/stringt.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---- Start-up and ending --------------------------------------------------------------

// Reads the drive table and the command words, installs the interrupt-key handler.
void InitRuntime(int Argc, char** Argv);

// Ends the program with the code: flushes StdOutput and every open file, runs the exit
// procedures (the console restores the terminal there), then exits.
[[noreturn]] void Halt(int Code);

// Procedures run by Halt, last registered first.
void AddExitProc(void (*Proc)());

// Writes "Runtime error NNN at PLACE." on standard output and halts with Code.
[[noreturn]] void RunError(int Code, std::string_view Place);

// Ends the program when the interrupt key has been pressed, or another ending signal has
// come, since the last check: through Halt, so that everything is cleaned up as at any
// end, with status BreakCode for the key and SIGTERM, and for any other signal as that
// signal ends a process (the shell reports 128 + its number).
void CheckBreak();

// Whether the interrupt key (or another ending signal) waits to be handled: one that waits
// for something outside the program (a process of its own) stops waiting and calls
// CheckBreak.
bool BreakPending();

// The host's numbers of the ending signals: the interrupt key, SIGTERM, and every other
// signal whose default ends a process, that can be caught and that the program does not
// cause itself (hang-up, quit, the user signals, the alarms, the real-time signals). Their
// handler only takes note; a wait for something outside the program blocks them and lets
// them in only while it waits, so that one coming just before the wait still ends it.
const std::vector<int>& EndingSignals();

// ---- Works side by side ----------------------------------------------------------------

// How many works may run at once: VOKT_JOBS when it is a whole number from 1 to 256, else
// one per processor that the program may use.
int JobSlots();

// Runs Work(Context, I) for I from 0 to Count - 1, up to Slots at a time (each but with one
// slot in a process of its own). What each work writes to StdOutput and StdError is kept
// and handed on whole, in the order of I, so the output is what one work after another
// would have written. A work that ends the program (a fatal error, the interrupt key) ends
// it with its status once the works before it have been handed on; the works still running
// are stopped, and those not yet started never start. Started, when given, is called here
// once the first works have started in processes of their own, for what they wait for.
void RunSideBySide(std::size_t Count, std::size_t Slots, void (*Work)(void* Context, std::size_t I),
                   void* Context, int* Results = nullptr, void (*Started)() = nullptr);
// Hook runs in each work's own process as the work starts, before the work itself: what the
// batch's process holds (a child it runs, say) is the batch's, not the work's.
void OnWorkStart(void (*Hook)());
// Tells that what is left of this work waits (on the disk, say) rather than computes: the
// next work may start beside it. Nothing in a work that runs in this process.
void ReleaseWorkSlot();
// A work's own verdict (0 to 255), which reaches Results[I] of its RunSideBySide in the
// parent, with its output; a work that sets none gives 0.
void SetWorkResult(int Value);
// The lane a work holds while it holds its slot: one of 0 to Slots - 1 that no other work
// running at that moment holds, so that what a lane stands for (a long-lived helper process,
// say) serves one work at a time. -1 outside a work of a batch, and once the work has given
// up its slot.
int WorkLane();
// Prepare, when given, is called in the batch's process just before a work is started on a
// lane (also one that runs in that process), for what the lane stands for; Left is how many
// works of the batch are still to start after this one.
void OnWorkLane(void (*Prepare)(int Lane, std::size_t Left));
// How many descriptors what a lane stands for holds in the batch's process (a helper's pipes,
// say), so that no more works run at once than the descriptors left let run; 0 by default.
void ReserveDescriptorsPerLane(std::size_t Count);

// ---- The run's outcome -----------------------------------------------------------------

// Notes that something the run was asked to do was not done: a file it could not open,
// read, write or take, a wild card that matched nothing, a command line with errors. A work
// side by side hands its note on with its output, so the run notes it too.
void NoteFailure();
// Whether this run (or a work of it whose output has been handed on) noted a failure.
bool RunFailed();

// ---- Errors ----------------------------------------------------------------------------

// The DOS codes the program uses: in InOutRes and DosError, and as its exit status.
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int NotSameDevice = 17;
inline constexpr int NoMoreFiles = 18;
inline constexpr int ShareError = 32;      // a file that another run holds (the sharing violation)
inline constexpr int DiskReadError = 100;  // a read that ended before the bytes asked for
inline constexpr int DiskWriteError = 101; // a short write: the disk is full
inline constexpr int FileNotOpen = 103;
inline constexpr int FileNotOpenForOutput = 105;
inline constexpr int DiskWriteProtected = 150;
inline constexpr int DriveNotReady = 152;    // also a drive letter that names no folder
inline constexpr int SeekError = 156;        // a move on a pipe or a device
inline constexpr int DeviceWriteFault = 160; // the print spooler failed
inline constexpr int HardwareFault = 162;    // a host error with no DOS equivalent
inline constexpr int HeapOverflow = 203;     // out of memory
inline constexpr int BreakCode = 255;        // the interrupt key or SIGTERM

// The pending error code; sticky: a later success does not clear it. While it is not 0,
// file operations do nothing.
extern int InOutRes;

// Reads and clears InOutRes.
int IOResult();

// Within the scope of an IOCheckOff, failing operations leave their code in InOutRes
// instead of ending the program (the caller reads it with IOResult).
class IOCheckOff {
public:
  IOCheckOff();
  ~IOCheckOff();
  IOCheckOff(const IOCheckOff&) = delete;
  IOCheckOff& operator=(const IOCheckOff&) = delete;

private:
  bool Saved;
};

// ---- Command words ---------------------------------------------------------------------

// The words the program was started with, numbered from 1, each as the host handed it over
// (blanks inside a word stay in it; an empty word is left out); ParamStr(0) is the
// program's own name.
int ParamCount();
std::string ParamStr(int I);

// ---- Names and directories -------------------------------------------------------------

// Full name: drive, directory from the root, capitals; "/" is taken as a separator too.
std::string FExpand(std::string_view Name);

// Whether the drive letter (A to Z, either case) names a folder; a letter that does not is
// a drive without a disk (DriveNotReady).
bool DriveMapped(char Letter);

// The host path that a DOS name leads to (an existing file, or where a new one would be),
// or empty when it leads to none: a device, a drive without a folder, a missing directory.
std::string HostName(std::string_view Name);

struct SplitName {
  std::string Dir;  // through the last "\" or ":", at most 67 characters
  std::string Name; // to the next ".", at most 8
  std::string Ext;  // the rest, at most 4
};
SplitName FSplit(std::string_view Name);

inline constexpr std::uint8_t ReadOnly = 0x01;
inline constexpr std::uint8_t Hidden = 0x02;
inline constexpr std::uint8_t SysFile = 0x04;
inline constexpr std::uint8_t VolumeID = 0x08;
inline constexpr std::uint8_t Directory = 0x10;
inline constexpr std::uint8_t Archive = 0x20;
inline constexpr std::uint8_t AnyFile = 0x3F;

struct SearchRec {
  std::string Name; // NAME.EXT in capitals (longer host names in full)
  std::uint8_t Attr = 0;
  std::int32_t Size = 0;
  // The search's own state: the matches, taken when it starts, in the order of delivery,
  // with their host names one after another in one arena, each ended by a NUL.
  struct Match {
    std::uint32_t At; // where the host name begins in HostNames
    std::int32_t Size;
    std::uint8_t Attr;
  };
  std::string HostNames;
  std::vector<Match> Matches;
  std::size_t Next = 0;
};

// 0 when an entry was found, else FileNotFound, PathNotFound or NoMoreFiles.
extern int DosError;

// Does the name (no directory) match the pattern, field by field as DOS matches?
bool MatchesPattern(std::string_view Name, std::string_view Pattern);

void FindFirst(std::string_view PathPattern, std::uint8_t Attr, SearchRec& S);
void FindNext(SearchRec& S);

// True when two names with different texts lead to one existing file (through drives that
// share a folder, or links), which a writer must then not create over the other; or, when
// neither file is there, to one host file that creating either would make.
bool SameFile(std::string_view A, std::string_view B);

// The name with its last component as the host spells the existing file it leads to (on a
// host that tells case apart, readers look for that spelling); the name itself when it
// leads to no file.
std::string HostSpelling(std::string_view Name);

// ---- Binary files ----------------------------------------------------------------------

struct HostFile;

// GCC 12 takes the scoped enumerator for a shadow of the attribute ReadOnly; it is not one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class Access { ReadOnly, ReadWrite };
#pragma GCC diagnostic pop

// A file of bytes (record size 1). Closed when destroyed if still open.
struct File {
  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  std::string Name; // as assigned
  std::unique_ptr<HostFile> Host;
};

void Assign(File& F, std::string_view Name);
// A file over memory, as a file variable can be assigned to a device of one's own instead of
// a name. After AssignBytes, Reset(F, Access::ReadOnly) opens Bytes for reading (they must
// outlive F's use; writing is AccessDenied). After AssignBuffer, Rewrite empties Buffer and
// Reset opens what it holds; what is written lands in Buffer by Commit or Close. Every file
// service honours such a file as it would a disk file: RewriteHeld creates it as Rewrite
// does (no other run can hold it); it has no name to Erase, Rename or Replace
// (AccessDenied) and no stamp or access bits (GetFileStamp, CopyAccess: InvalidHandle);
// IsDiskFile and MayKeepOwner are false. Assign binds F to a name again.
void AssignBytes(File& F, std::string_view Bytes);
void AssignBuffer(File& F, std::string& Buffer);
// Opens an existing file at position 0 (an open file is closed first); leaves InOutRes.
void Reset(File& F, Access Mode);
// Creates the file, emptying an existing one; leaves InOutRes.
void Rewrite(File& F);
// Reads up to Count bytes; Result tells how many arrived (a short read is no error).
void BlockRead(File& F, void* Buf, std::int32_t Count, std::int32_t& Result);
// Reads exactly Count bytes; a short read is error 100.
void BlockRead(File& F, void* Buf, std::int32_t Count);
// Writes Count bytes; a short write or a full disk is error 101.
void BlockWrite(File& F, const void* Buf, std::int32_t Count);
// Copies up to Count bytes from In's position to Out's position, both moving on; Result
// tells how many arrived (fewer only at the input's end). Consecutive calls move the bytes
// in large transfers straight between the two files, whatever Count is; a failing write is
// reported where the bytes are handed to the system (a full disk is error 101).
void BlockCopy(File& In, File& Out, std::int32_t Count, std::int32_t& Result);
void Seek(File& F, std::int32_t Pos);
std::int32_t FilePos(File& F);
std::int32_t FileSize(File& F);
// The same in 64 bits, for text that is read or rewritten whatever its size: the three above
// hold a DOS position (a size beyond 2 GiB reads as INT32_MAX), and the binary header's
// offsets are 32-bit anyway. A negative position is a seek error.
void Seek64(File& F, std::int64_t Pos);
std::int64_t FilePos64(File& F);
std::int64_t FileSize64(File& F);
bool Eof(File& F);
// Hands written data to the disk (fsync), so that it survives a power loss; a buffer then
// holds everything written.
void Commit(File& F);
void Close(File& F);
// Erases or renames a closed file, or one that the program holds (RewriteHeld).
void Erase(File& F);
void Rename(File& F, std::string_view NewName);
// Renames the file F (closed, or open and held) onto the existing file Name, which it
// replaces in one step, so that there is no moment without a file of that name; the file
// then bears the very host name that the replaced file had.
void Replace(File& F, std::string_view Name);

// ---- Files that a rewrite holds -------------------------------------------------------

// Where an open disk file lies and when its contents last changed (times in nanoseconds):
// two equal stamps name one file in one state.
struct FileStamp {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t Modified = 0;
  std::int64_t Changed = 0;
  std::uint64_t Links = 1; // the names the file has (hard links); not part of its state
};

inline bool SameStamp(const FileStamp& A, const FileStamp& B) {
  return A.Device == B.Device && A.Inode == B.Inode && A.Size == B.Size &&
         A.Modified == B.Modified && A.Changed == B.Changed;
}
inline bool SameInode(const FileStamp& A, const FileStamp& B) {
  return A.Device == B.Device && A.Inode == B.Inode;
}

// Creates the file as a new one that this program holds until it closes it. A regular file
// of that name that nobody holds (left by an interrupted run) is removed first; one that
// another run holds is left alone with the code ShareError, and anything else of that name
// (a folder, a link, a pipe) with AccessDenied. Leaves InOutRes. Should the program end
// while the file is still open under its name (a fatal error, the interrupt key), the file
// is erased.
void RewriteHeld(File& F);
// True when the open file is a disk file, not a device, a pipe or a directory.
bool IsDiskFile(File& F);
// The stamp of the open file.
void GetFileStamp(File& F, FileStamp& Stamp);
// The stamp of the file that Name leads to now; leaves InOutRes (2: there is none).
void GetNameStamp(std::string_view Name, FileStamp& Stamp);
// The name of the file that Name leads to once its last component's links are followed,
// as a full DOS name in the host's spelling on the drive whose folder holds it: Name
// itself when it is no link. A link that leads to no file (yet) gives the name that its
// last link names, in a folder that must be there. Leaves InOutRes (PathNotFound when no
// drive names it, or the folder is missing).
void FollowLinks(std::string_view Name, std::string& Target);
// Whether this program may give a file of its own the owner and group of the open file F.
bool MayKeepOwner(File& F);
// Gives the open file To the owner and group, the extended attributes (access control
// lists among them) and the permission bits of the open file From. Leaves InOutRes
// (AccessDenied when one of them cannot be given).
void CopyAccess(File& From, File& To);

// ---- Text files ------------------------------------------------------------------------

struct HostText;

// A text file for writing. The empty name is standard output.
struct Text {
  Text();
  ~Text();
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  std::string Name;
  std::unique_ptr<HostText> Host;
};

void AssignText(Text& T, std::string_view Name);
// Creates the text file for writing; leaves InOutRes.
void RewriteText(Text& T);
void CloseText(Text& T);

// One write statement's pieces; EndWrite ends the statement (a console shows it then).
void WriteText(Text& T, std::string_view S);
void EndWrite(Text& T);
// True when what is written to T is seen as it is written: a terminal, and not the output
// of a work side by side, which is handed on once the work has ended.
bool ShownAsWritten(Text& T);

// The channels every action prints through: standard output (buffered) and standard error
// (unbuffered).
extern Text StdOutput;
extern Text StdError;

namespace runtime_detail {
inline void Put(Text& T, std::string_view S) {
  WriteText(T, S);
}
inline void Put(Text& T, const char* S) {
  WriteText(T, S);
}
inline void Put(Text& T, const std::string& S) {
  WriteText(T, S);
}
template <std::size_t N> void Put(Text& T, const BoundedString<N>& S) {
  WriteText(T, S.View());
}
inline void Put(Text& T, char C) {
  WriteText(T, std::string_view(&C, 1));
}
inline void Put(Text& T, long long V) {
  WriteText(T, std::to_string(V));
}
inline void Put(Text& T, int V) {
  Put(T, static_cast<long long>(V));
}
inline void Put(Text& T, long V) {
  Put(T, static_cast<long long>(V));
}
inline void Put(Text& T, unsigned V) {
  Put(T, static_cast<long long>(V));
}
} // namespace runtime_detail

// Write(T, a, b, ...) and WriteLn(T, a, b, ...): one write statement each; WriteLn ends
// the line with CR LF.
template <typename... Args> void Write(Text& T, const Args&... A) {
  (runtime_detail::Put(T, A), ...);
  EndWrite(T);
}
template <typename... Args> void WriteLn(Text& T, const Args&... A) {
  (runtime_detail::Put(T, A), ...);
  WriteText(T, "\r\n");
  EndWrite(T);
}

// One error line on standard error: "VOKT: " and the pieces. It tells of something the run
// was asked to do and did not (NoteFailure).
template <typename... Args> void Message(const Args&... A) {
  NoteFailure();
  WriteLn(StdError, "VOKT: ", A...);
}

// A line on standard error as Message writes it, of what is no failure: a warning after
// the work was done, or what a report finds a file to be.
template <typename... Args> void Warning(const Args&... A) {
  WriteLn(StdError, "VOKT: ", A...);
}
