#pragma once

// Processes of the program's own and what it waits for, in host-neutral terms: handles and
// process ids are plain ints, so that only the _posix files see the host's headers.
//
// A confined child runs a program that is given untrusted input (gs on any EPS), and holds
// where the program does not. Between fork and exec it takes, in this order: death with its
// parent; its own user, pid, network and mount namespaces where the host gives them, with a
// fresh tmpfs that no path leads to as its private folder (so that a `kill -9` of this
// program leaves no process and no folder behind; elsewhere a fresh 0700 host folder,
// removed when the child is reaped); no new privileges; its handles; limits on CPU time,
// address space, file size and descriptors, no core file; a Landlock domain (read what the
// Confinement names, write its private folder alone, execute its program and that
// program's loader alone, no TCP, abstract Unix sockets and signals scoped to the child); a
// seccomp filter (no sockets but Unix ones, no ptrace, process_vm_*, mount, unshare, setns,
// new namespaces, keyctl, bpf, perf_event_open, personality, io_uring). The rule sets are
// made in the parent; the child makes system calls alone.
//
// This program forks a keeper, which makes the namespaces (so that the fork here stays
// cheap) and the folder; the first process of the new pid namespace starts the program,
// reaps what it leaves and tells how it ended. When that process ends, the kernel ends
// everything in its namespace; each dies with its parent.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Waits ------------------------------------------------------------------------------

inline constexpr std::uint8_t ForReading = 1;
inline constexpr std::uint8_t ForWriting = 2;
inline constexpr std::uint8_t HungUp = 4; // in Got: the other end has closed, or failed

struct Awaited {
  int Handle = -1;
  std::uint8_t Want = 0; // ForReading, ForWriting
  std::uint8_t Got = 0;  // what the wait found
};

// Waits until one of the handles is ready, TimeoutMs milliseconds have passed (negative: no
// limit) or the interrupt key or SIGTERM waits to be handled (BreakPending). The key is
// looked at with the ending signals blocked and let in during the wait alone, so that one
// that comes just before the wait still ends it. Returns how many handles are ready; 0 when
// the time is up, the key waits or another signal came; -1 on a host error.
int AwaitHandles(Awaited* Items, std::size_t Count, std::int64_t TimeoutMs);

// Milliseconds on a clock that never goes back.
std::int64_t MonotonicMs();

// ---- Confined children ------------------------------------------------------------------

// What a confined child may reach besides its private folder.
struct Confinement {
  std::vector<std::string> Read;    // files and folders (all beneath) it may read
  std::vector<std::string> Execute; // files it may execute and read: its program, the loader
  std::vector<std::string> Devices; // device files it may read and write (/dev/null)
  bool Landlock = true;           // false only where the kernel has none and the user accepted that
  bool PrivateFolder = true;      // a fresh 0700 folder: its working folder and TMPDIR, TEMP, TMP
  int CpuSeconds = 0;             // 0: no limit; the hard limit is 5 seconds later
  std::uint64_t AddressSpace = 0; // bytes; 0: no limit
  std::uint64_t FileSize = 0;     // bytes, also the private folder's size; 0: no limit
  int Files = 0;                  // descriptors; 0: no limit
};

struct ChildPlan {
  std::vector<std::string> Argv; // Argv[0] is the program's path, never searched for
  std::vector<std::string> Env;  // as given; TMPDIR, TEMP and TMP are set for the folder
  std::vector<int> Handles;      // Handles[I] becomes the child's handle I (-1: /dev/null)
  Confinement Confine;
};

enum class ChildHow : std::uint8_t {
  Exited,   // Status is the exit status
  Signaled, // Status is the signal
  NotRun,   // the program was never run: Status is the host error, Step where it failed
  Killed,   // ended from outside before it could tell (EndChild, a kill)
};

struct ChildEnd {
  ChildHow How = ChildHow::Killed;
  int Status = 0;
  const char* Step = "";  // for NotRun: "landlock", "seccomp", "exec", ...
  bool OutOfTime = false; // Signaled by its limit on CPU time
};

struct Child {
  int Pid = -1;       // the keeper's, in this program's namespace; its process group's too
  int PidFd = -1;     // readable once the keeper has ended
  int Report = -1;    // the keeper's reports: set-up failures, the program's end
  std::string Folder; // the host folder made where no private tmpfs could be had, removed
  // What the reports have told so far: the program's end, the namespace's first process.
  bool Told = false;
  ChildEnd End;
  int First = -1;
};

// What executing Name runs, each as its real path: Name itself, then a script's
// interpreter or a program's loader (the interpreter that a 64-bit little-endian ELF file
// names), then theirs. Empty when Name leads nowhere.
std::vector<std::string> ExecutionChain(const std::string& Name);

// The highest Landlock ABI that the running kernel gives (0: none).
int LandlockAbi();
// Whether children get namespaces of their own here (known once one has been started).
bool ChildNamespaces();

// Starts a confined child. False when it could not be started; nothing is left then.
// A child that cannot take its confinement does not run its program: its end says why.
[[nodiscard]] bool StartChild(const ChildPlan& Plan, Child& C);

// Takes the keeper's reports that have come; true once the program's end is among them.
bool TakeReports(Child& C);
// Reaps an ended child (its PidFd is readable, or it was killed) and tells how its
// program ended; everything it started goes with it, and its folder.
ChildEnd ReapChild(Child& C);
// Kills the child and everything it started, reaps it and removes its folder.
void EndChild(Child& C);
// Kills what the child's process group holds, without reaping (the pipes then close).
void KillChild(const Child& C);

// What the children of a work that runs beside others (RunSideBySide) inherit belongs to
// the batch's process: the work forgets them at its start, and never ends them.
void ForgetChildren();

// ---- Serving a child's pipes ------------------------------------------------------------

// A pipe, both ends closed on exec (a child gets its end through ChildPlan::Handles). False
// when the host has none to give.
[[nodiscard]] bool MakePipe(int& ReadEnd, int& WriteEnd);
// Asks for a pipe that holds Bytes (fewer turns for a large transfer); the host may refuse.
void GrowPipe(int Handle, std::size_t Bytes);
// Closes the handle, if open, and leaves -1 in it.
void CloseHandle(int& Handle);

// One of the child's pipes, as this program holds it. An input gets its bytes from Next
// (false: there are no more, and the pipe is closed); an output hands what arrives to Take
// in pieces of at most Piece bytes (false: the data is refused, and the child is killed).
struct ChildStream {
  int Handle = -1;
  bool Input = false;
  void* Context = nullptr;
  bool (*Next)(void* Context, const char*& Data, std::size_t& Count) = nullptr;
  bool (*Take)(void* Context, const unsigned char* Data, std::size_t Count) = nullptr;
  std::size_t Piece = 8192;
  // Input only: where the bytes Next gave stand.
  const char* Pending = nullptr;
  std::size_t Left = 0;
  // Input only: nothing is fed while this is set (an output's Take may clear it).
  bool Held = false;
};

// Something to do once, when the clock (MonotonicMs) reaches At while the child is served;
// false from Call ends the child as a refusal of its data does.
struct ChildAlarm {
  std::int64_t At = -1; // never
  void* Context = nullptr;
  bool (*Call)(void* Context) = nullptr;
};

enum class Served : std::uint8_t { Ended, TimedOut, Refused };

// Serves the child's streams until it has ended and its outputs are closed, Seconds have
// passed or an output refuses; closes every stream's handle and reaps the child. The
// interrupt key or SIGTERM ends the child and then the program (BreakCode).
// With Reap false it is done as soon as the program has told its end and its outputs are
// closed: what is left of the child is killed then, and its namespaces go down while this
// program goes on; ReapChild or EndChild (or the program's end) reaps it later.
Served ServeChild(Child& C, std::vector<ChildStream>& Streams, int Seconds, ChildEnd& End,
                  bool Reap = true, ChildAlarm* Alarm = nullptr);

// ---- The verdict that a batch's works wait for -----------------------------------------

// A batch's works start while something they need is being judged in the batch's process;
// each, in a process of its own, waits for the verdict before it uses it. Opened before the
// works start; false when it cannot be.
[[nodiscard]] bool OpenVerdict();
// In the batch's process: gives every work the verdict (once), and with a verdict against,
// Why: what a work that needed it says (at most 1 KiB).
void GiveVerdict(bool Yes, std::string_view Why = {});
// Whether this process is a work that waits for a verdict.
bool AwaitsVerdict();
// In a work: waits up to TimeoutMs for the verdict; false on a verdict against, with Why
// given with it into Why, or when the batch's process has gone or the time is up (Why
// empty).
bool AwaitVerdict(std::int64_t TimeoutMs, std::string& Why);
