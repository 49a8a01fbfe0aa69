#pragma once

// The fault matrix: every action against a full disk, an input that changes while it is
// read, a destination it may not write, and signals. A case runs the action once without
// the fault (the control), then with it, and checks the exit status, the messages, that
// every input is byte for byte as it was, and that no file appears but the action's own.

#include "tests/e2e/sections.h"
#include "tests/e2e/tools.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// One action as the matrix runs it: its switches, with D: the drive that receives what it
// writes; Writes are the names (on D:) of the files it may leave there.
struct MatrixAction {
  std::string Name;
  std::vector<std::string> Args;
  std::vector<std::string> Writes;
};

// The last line of a run that a fatal error ended.
inline bool EndsWithRunError(const std::string& Out, int Code) {
  std::string Number = std::to_string(Code);
  Number.insert(0, 3 - Number.size(), '0');
  return std::regex_search(Out, std::regex("Runtime error " + Number + " at [^\r\n]*\\.\r\n$"));
}

class FaultMatrix : public E2E {
protected:
  void SetUp() override;
  void TearDown() override;

  // The inputs of every action, in C:\WORK: image.eps (a DOS EPS: PostScript and TIFF),
  // src.eps and src.tif (a build's source and preview), c, m, y and k.eps (plates) and
  // preview.tif, atend.eps (PostScript with deferred comments, for /S) and many\ (small
  // DOS EPS files for the report). The mover works where its input is: its copy goes on D:.
  void MakeInputs();
  // The actions, each writing to D: (the report to standard output).
  std::vector<MatrixAction> Actions() const;
  // Remembers every file under C: and checks later that they are all still the same.
  void Snapshot();
  void ExpectInputsIntact(const std::string& Why);
  // Puts the mover's input on D: (again) and empties D: of everything else.
  void ResetDriveD();
  // The files on D: other than those the action may write and the mover's input.
  std::vector<std::string> Strays(const MatrixAction& A) const;

  // A tmpfs of Size bytes at the host folder of D:; false where none can be mounted.
  bool MountD(std::size_t Size);
  void UnmountD();

  // Runs vokt in C:\WORK through /bin/sh with Shell before the exec (a limit, a
  // redirection), so that the limit applies to vokt alone.
  RunResult VoktUnder(const std::string& Shell, const std::vector<std::string>& Args,
                      const std::string& Redirect = "");

  // Starts vokt in C:\WORK with standard output and error going to files (Out(), Err());
  // Traced, it stops at its start for the test to trace it.
  pid_t Start(const std::vector<std::string>& Args, bool Traced = false);
  int Wait(pid_t Pid);
  // Runs vokt like Start, traced: just before its Nth read from the host file Input, the
  // program waits while Change runs. Returns the exit status, or -1 where this host lets
  // no process be traced.
  int RunChangingInput(const std::vector<std::string>& Args, const std::string& Input, int N,
                       const std::function<void()>& Change);
  // The same, but Change runs (once) just before the first read from Input for which
  // When(reads so far, this one included) holds.
  int RunHoldingAt(const std::vector<std::string>& Args, const std::string& Input,
                   const std::function<bool(int)>& When, const std::function<void()>& Change);
  std::string Out() const { return ReadHostFile(Root + "/stdout"); }
  std::string Err() const { return ReadHostFile(Root + "/stderr"); }

  std::string D(const std::string& Rel) const { return Root + "/d/" + Rel; }

  SectionFile Image{Pattern(2 << 20, 'P'), Pattern(256 << 10, 'T'), ""};
  std::string AtEndIn, AtEndOut; // the mover's input and its complete result
  std::map<std::string, std::string> Inputs;
  bool Mounted = false;
};

// ---- The fixture ------------------------------------------------------------------------

// PostScript text of about Bytes bytes with LF line ends, deferred comments at the top and
// their values at the end, and the text the mover makes of it.
inline void DeferredText(std::size_t Bytes, std::string& In, std::string& Out) {
  In = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%Pages: (atend)\n%%EndComments\n";
  Out = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 2 3 4\n%%Pages: 1\n%%EndComments\n";
  for (std::size_t I = 0; In.size() < Bytes; ++I) {
    const std::string Line = std::to_string(I) + " 0 moveto (line " + std::to_string(I) + ") show";
    In += Line + "\n";
    Out += Line + "\n";
  }
  In += "%%Trailer\n%%BoundingBox: 1 2 3 4\n%%Pages: 1\n%%EOF\n";
  Out += "%%Trailer\n%%EOF\n";
}

inline std::string Plate(int Width) {
  return "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 " + std::to_string(Width) +
         " 792\r\n%%EndComments\r\nshowpage\r\n";
}

inline void FaultMatrix::SetUp() {
  E2E::SetUp();
  MapDrive('D', "\\");
  MakeInputs();
  Snapshot();
  ResetDriveD();
}

inline void FaultMatrix::TearDown() {
  UnmountD();
  E2E::TearDown();
}

inline void FaultMatrix::MakeInputs() {
  Put(C("work/image.eps"), Image.Bytes());
  Put(C("work/src.eps"), Image.PS);
  Put(C("work/src.tif"), Image.TIFF);
  Put(C("work/c.eps"), Plate(612));
  Put(C("work/m.eps"), Plate(612));
  Put(C("work/y.eps"), Plate(612));
  Put(C("work/k.eps"), Plate(612));
  Put(C("work/preview.tif"), Pattern(1 << 20, 'V'));
  DeferredText(1 << 20, AtEndIn, AtEndOut);
  Put(C("work/atend.eps"), AtEndIn);
  for (int I = 0; I < 200; ++I) {
    SectionFile Small{Pattern(100, 'p'), Pattern(static_cast<std::size_t>(I), 't'), ""};
    Put(C("work/many/f" + std::to_string(1000 + I) + ".eps"), Small.Bytes());
  }
}

inline std::vector<MatrixAction> FaultMatrix::Actions() const {
  return {
      {"report", {"many\\*"}, {}},
      {"extract", {"image", "/ed:out", "/td:out"}, {"out.eps", "out.tif"}},
      {"build", {"d:built", "/b", "/esrc", "/tsrc"}, {"built.eps"}},
      {"dcs", {"d:main", "/dcs", "/cc", "/mm", "/yy", "/kk", "/tpreview"}, {"main.eps"}},
      {"move", {"d:atend", "/s"}, {"atend.$$$"}},
  };
}

inline void FaultMatrix::Snapshot() {
  Inputs.clear();
  for (const auto& E : std::filesystem::recursive_directory_iterator(Root + "/c"))
    if (E.is_regular_file())
      Inputs[E.path().string()] = ReadHostFile(E.path().string());
}

inline void FaultMatrix::ExpectInputsIntact(const std::string& Why) {
  std::size_t Now = 0;
  for (const auto& E : std::filesystem::recursive_directory_iterator(Root + "/c")) {
    if (!E.is_regular_file())
      continue;
    ++Now;
    auto It = Inputs.find(E.path().string());
    if (It == Inputs.end())
      ADD_FAILURE() << Why << ": a new file " << E.path();
    else if (ReadHostFile(E.path().string()) != It->second)
      ADD_FAILURE() << Why << ": an input changed: " << E.path();
  }
  EXPECT_EQ(Now, Inputs.size()) << Why << ": an input is gone";
}

inline void FaultMatrix::ResetDriveD() {
  std::error_code Ignored;
  for (const auto& E : std::filesystem::directory_iterator(Root + "/d"))
    std::filesystem::remove_all(E.path(), Ignored);
  Put(D("atend.eps"), AtEndIn);
}

inline std::vector<std::string> FaultMatrix::Strays(const MatrixAction& A) const {
  std::vector<std::string> Found;
  for (const auto& E : std::filesystem::directory_iterator(Root + "/d")) {
    const std::string Name = E.path().filename().string();
    if (Name != "atend.eps" && Name != "filler" &&
        std::find(A.Writes.begin(), A.Writes.end(), Name) == A.Writes.end())
      Found.push_back(Name);
  }
  return Found;
}

inline bool FaultMatrix::MountD(std::size_t Size) {
  UnmountD();
  const std::string Options = "size=" + std::to_string(Size);
  if (mount("tmpfs", (Root + "/d").c_str(), "tmpfs", 0, Options.c_str()) != 0)
    return false;
  Mounted = true;
  return true;
}

inline void FaultMatrix::UnmountD() {
  if (Mounted)
    umount2((Root + "/d").c_str(), MNT_DETACH);
  Mounted = false;
}

inline RunResult FaultMatrix::VoktUnder(const std::string& Shell,
                                        const std::vector<std::string>& Args,
                                        const std::string& Redirect) {
  std::vector<std::string> Line = {"-c", Shell + "; exec \"$0\" \"$@\"" + Redirect, VOKT_BINARY};
  Line.insert(Line.end(), Args.begin(), Args.end());
  return RunProgram("/bin/sh", Line, C("work"), Env);
}

inline pid_t FaultMatrix::Start(const std::vector<std::string>& Args, bool Traced) {
  std::vector<std::string> Text = {VOKT_BINARY};
  Text.insert(Text.end(), Args.begin(), Args.end());
  std::vector<std::string> EnvText = {"PATH=/usr/bin:/bin"};
  for (const auto& [K, V] : Env)
    EnvText.push_back(K + "=" + V);
  const std::string OutFile = Root + "/stdout", ErrFile = Root + "/stderr", Cwd = C("work");
  const pid_t Pid = fork();
  if (Pid == 0) {
    std::vector<char*> ArgP, EnvP;
    for (auto& S : Text)
      ArgP.push_back(S.data());
    for (auto& S : EnvText)
      EnvP.push_back(S.data());
    ArgP.push_back(nullptr);
    EnvP.push_back(nullptr);
    const int OutFd = open(OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int ErrFd = open(ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (OutFd < 0 || ErrFd < 0 || dup2(OutFd, 1) < 0 || dup2(ErrFd, 2) < 0 ||
        chdir(Cwd.c_str()) != 0 || (Traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0))
      _exit(126);
    execve(ArgP[0], ArgP.data(), EnvP.data());
    _exit(127);
  }
  return Pid;
}

inline int FaultMatrix::Wait(pid_t Pid) {
  int WStatus = 0;
  waitpid(Pid, &WStatus, 0);
  return WIFEXITED(WStatus) ? WEXITSTATUS(WStatus) : 128 + WTERMSIG(WStatus);
}

inline int FaultMatrix::RunChangingInput(const std::vector<std::string>& Args,
                                         const std::string& Input, int N,
                                         const std::function<void()>& Change) {
  return RunHoldingAt(
      Args, Input, [N](int Reads) { return Reads == N; }, Change);
}

inline int FaultMatrix::RunHoldingAt(const std::vector<std::string>& Args, const std::string& Input,
                                     const std::function<bool(int)>& When,
                                     const std::function<void()>& Change) {
  // The sanitizers' leak check stops the world by tracing it, which a traced process
  // cannot.
  Env["ASAN_OPTIONS"] = "detect_leaks=0";
  const pid_t Pid = Start(Args, true);
  Env.erase("ASAN_OPTIONS");
  int WStatus = 0;
  if (waitpid(Pid, &WStatus, 0) != Pid || !WIFSTOPPED(WStatus)) // at the exec
    return WIFEXITED(WStatus) && WEXITSTATUS(WStatus) == 126 ? -1 : Wait(Pid);
  ptrace(PTRACE_SETOPTIONS, Pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  const std::string Wanted = std::filesystem::canonical(Input).string();
  int Reads = 0, Pass = 0;
  bool Changed = false;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, Pid, nullptr, Pass) != 0)
      break;
    if (waitpid(Pid, &WStatus, 0) != Pid || !WIFSTOPPED(WStatus))
      break;
    Pass = 0;
    if (WSTOPSIG(WStatus) != (SIGTRAP | 0x80)) {
      Pass = WSTOPSIG(WStatus) == SIGTRAP ? 0 : WSTOPSIG(WStatus);
      continue;
    }
    __ptrace_syscall_info Info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, Pid, sizeof Info, &Info) <= 0 ||
        Info.op != PTRACE_SYSCALL_INFO_ENTRY ||
        (Info.entry.nr != SYS_read && Info.entry.nr != SYS_pread64))
      continue;
    std::error_code Error;
    const auto Fd = std::filesystem::read_symlink(
        "/proc/" + std::to_string(Pid) + "/fd/" + std::to_string(Info.entry.args[0]), Error);
    if (!Error && Fd == Wanted && !Changed && When(++Reads)) {
      Changed = true;
      Change();
    }
  }
  return WIFEXITED(WStatus) ? WEXITSTATUS(WStatus) : 128 + WTERMSIG(WStatus);
}
