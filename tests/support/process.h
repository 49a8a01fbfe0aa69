#pragma once

// The one process runner of the tests: fork and exec (no shell) with standard input,
// output and error, the environment and the working directory given; or, instead of a
// program, a function of the test run in the child. A run can be held at a point (just
// before a read of a given file, under ptrace) or waited on until it is blocked in a read,
// so that no test needs to guess a time.

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

struct RunResult {
  std::string Out;
  std::string Err;
  int Status = -1; // exit status, or 128 + signal number
};

// What to start. Standard output and error go to the descriptor given (OutFd, ErrFd), else
// to the host file named (OutFile, ErrFile), else to a pipe that Finish() reads.
struct Launch {
  std::string Binary;
  std::vector<std::string> Args;
  std::string Cwd;                        // empty: the test's own
  std::map<std::string, std::string> Env; // exactly this, plus a PATH when it has none
  std::string Stdin;                      // written to a pipe, which is then closed
  std::function<void()> Body;             // run in the child instead of Binary
  std::string OutFile, ErrFile;
  int OutFd = -1, ErrFd = -1;
  bool Traced = false; // stops at its start for the test to trace it
};

// A system call that a traced run is about to make.
struct SyscallEntry {
  pid_t Pid;
  long Number; // SYS_...
  unsigned long long Args[6];
};

class Process {
public:
  explicit Process(const Launch& L);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process(); // a run still going is killed

  pid_t Pid() const { return Child; }
  int OutPipe() const { return Out; } // the read end of standard output's pipe, or -1
  // Reads the pipes to their end and waits for the run to end.
  RunResult Finish();
  // Waits for the run to end; its exit status, or 128 + signal number.
  int Wait();

private:
  friend int RunTraced(Launch L, const std::function<void(const SyscallEntry&)>& OnEntry);
  friend int RunTracedWithWorks(Launch L, const std::function<void(const SyscallEntry&)>& OnEntry);
  pid_t Child = -1;
  int Out = -1, Err = -1;
  bool Reaped = false;
  int Status = -1;
};

// The exit status in a waitpid status: the exit code, or 128 + signal number.
int ExitStatus(int WStatus);

// Runs Binary with Args in Cwd, with exactly the environment Env (plus a PATH).
RunResult RunProgram(const std::string& Binary, const std::vector<std::string>& Args,
                     const std::string& Cwd, const std::map<std::string, std::string>& Env,
                     const std::string& Stdin = "");

// Polls Done every PollMs milliseconds until it holds (true) or Seconds have passed
// (false).
bool WaitUntil(const std::function<bool()>& Done, int Seconds = 30, int PollMs = 2);

// Whether Pid has ended (a zombie not yet waited for, or gone).
bool HasEnded(pid_t Pid);
// Waits until Pid is blocked in a read of the host file HostPath (seen in its
// /proc/PID/syscall); false if it ended first or the wait timed out.
bool WaitUntilReading(pid_t Pid, const std::string& HostPath);
// Waits until Pid is blocked in a write (of anything), or in the ppoll that waits until a
// pipe or a device takes bytes; false if it ended or timed out.
bool WaitUntilWriting(pid_t Pid);

// The host path that descriptor Fd of Pid is open on ("pipe:[...]" for a pipe), or empty.
std::string OpenFileOf(pid_t Pid, unsigned long long Fd);

// Runs L traced, calling OnEntry just before each of its system calls (the run waits
// meanwhile). Returns the exit status, or -1 where this host lets no process be traced.
// Standard output and error should go to files or descriptors: the run is not read while
// it is traced.
int RunTraced(Launch L, const std::function<void(const SyscallEntry&)>& OnEntry);
// As RunTraced, with the processes that the run forks (a batch's works) traced too: OnEntry
// sees their calls, each with its own pid.
int RunTracedWithWorks(Launch L, const std::function<void(const SyscallEntry&)>& OnEntry);
// Runs L traced with its works and sends the run itself Signal just before the first write
// of any of them into a file under the host folder Folder. Returns as RunTraced does.
int RunSignalledAtFirstWrite(const Launch& L, int Signal, const std::string& Folder);
// Runs L traced and counts the system calls by which it reads, writes, names and closes
// files (its dynamic loader's included) into Calls. Returns as RunTraced does.
int CountFileCalls(const Launch& L, int& Calls);
// Runs L traced and sends it Signal just before the Nth of those calls (from 1); the run
// goes on from there as the signal has it. Returns as RunTraced does.
int RunSignalledAt(const Launch& L, int Signal, int N);
// Runs L traced: just before the first read from the host file Input for which When(reads
// of Input so far, this one included) holds, the run waits while Change runs (once).
int RunHoldingAt(const Launch& L, const std::string& Input, const std::function<bool(int)>& When,
                 const std::function<void()>& Change);
