// Confined children: the rule sets made here, applied in the child between fork and exec.
//
// After fork the child makes system calls alone (open, write, mount, prctl, dup2, the
// Landlock and seccomp calls): everything it needs, strings and the filter included, is
// made before the fork.

#include "dos/host_services.h"
#include "dos/process.h"
#include "dos/runtime.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <random>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- Landlock, as the kernel's interface defines it (the host's header may be older) ----

struct LandlockRulesetAttr {
  std::uint64_t HandledFs;
  std::uint64_t HandledNet;
  std::uint64_t Scoped;
};
struct [[gnu::packed]] LandlockPathBeneath {
  std::uint64_t Allowed;
  std::int32_t ParentFd;
};
constexpr unsigned LandlockVersion = 1U << 0;
constexpr int LandlockRulePathBeneath = 1;

constexpr std::uint64_t FsExecute = 1ULL << 0;
constexpr std::uint64_t FsWriteFile = 1ULL << 1;
constexpr std::uint64_t FsReadFile = 1ULL << 2;
constexpr std::uint64_t FsReadDir = 1ULL << 3;
constexpr std::uint64_t FsRemoveDir = 1ULL << 4;
constexpr std::uint64_t FsRemoveFile = 1ULL << 5;
constexpr std::uint64_t FsMakeChar = 1ULL << 6;
constexpr std::uint64_t FsMakeDir = 1ULL << 7;
constexpr std::uint64_t FsMakeReg = 1ULL << 8;
constexpr std::uint64_t FsMakeSock = 1ULL << 9;
constexpr std::uint64_t FsMakeFifo = 1ULL << 10;
constexpr std::uint64_t FsMakeBlock = 1ULL << 11;
constexpr std::uint64_t FsMakeSym = 1ULL << 12;
constexpr std::uint64_t FsRefer = 1ULL << 13;          // ABI 2
constexpr std::uint64_t FsTruncate = 1ULL << 14;       // ABI 3
constexpr std::uint64_t FsIoctlDev = 1ULL << 15;       // ABI 5
constexpr std::uint64_t FsResolveUnix = 1ULL << 16;    // ABI 9
constexpr std::uint64_t NetBindTcp = 1ULL << 0;        // ABI 4
constexpr std::uint64_t NetConnectTcp = 1ULL << 1;     // ABI 4
constexpr std::uint64_t ScopeAbstractUnix = 1ULL << 0; // ABI 6
constexpr std::uint64_t ScopeSignal = 1ULL << 1;       // ABI 6

// Every right of the ABI that the kernel gives, as the Landlock documentation degrades them.
LandlockRulesetAttr Handled(int Abi) {
  LandlockRulesetAttr A{};
  A.HandledFs = FsExecute | FsWriteFile | FsReadFile | FsReadDir | FsRemoveDir | FsRemoveFile |
                FsMakeChar | FsMakeDir | FsMakeReg | FsMakeSock | FsMakeFifo | FsMakeBlock |
                FsMakeSym | FsRefer | FsTruncate | FsIoctlDev | FsResolveUnix;
  A.HandledNet = NetBindTcp | NetConnectTcp;
  A.Scoped = ScopeAbstractUnix | ScopeSignal;
  if (Abi < 2)
    A.HandledFs &= ~FsRefer;
  if (Abi < 3)
    A.HandledFs &= ~FsTruncate;
  if (Abi < 4)
    A.HandledNet = 0;
  if (Abi < 5)
    A.HandledFs &= ~FsIoctlDev;
  if (Abi < 6)
    A.Scoped = 0;
  if (Abi < 9)
    A.HandledFs &= ~FsResolveUnix;
  return A;
}

constexpr std::uint64_t ReadRights = FsReadFile | FsReadDir;
constexpr std::uint64_t FileRights = FsExecute | FsWriteFile | FsReadFile | FsTruncate | FsIoctlDev;
constexpr std::uint64_t FolderRights = FsWriteFile | FsReadFile | FsReadDir | FsRemoveDir |
                                       FsRemoveFile | FsMakeDir | FsMakeReg | FsRefer | FsTruncate;

int AddRule(int Ruleset, int Fd, std::uint64_t Rights) {
  LandlockPathBeneath Rule{Rights, Fd};
  return static_cast<int>(
      syscall(SYS_landlock_add_rule, Ruleset, LandlockRulePathBeneath, &Rule, 0));
}

// Adds Rights beneath Path (a file takes the file rights alone). A path that does not exist
// is no rule.
bool AddPath(int Ruleset, std::uint64_t HandledFs, const std::string& Path, std::uint64_t Rights) {
  const int Fd = open(Path.c_str(), O_PATH | O_CLOEXEC);
  if (Fd < 0)
    return errno == ENOENT || errno == ENOTDIR || errno == EACCES;
  struct stat St;
  if (fstat(Fd, &St) == 0 && !S_ISDIR(St.st_mode))
    Rights &= FileRights;
  const bool Added = AddRule(Ruleset, Fd, Rights & HandledFs) == 0;
  close(Fd);
  return Added;
}

// The rule set of one child, but for its private folder's rule, which the child adds (the
// folder is made there); -1 when the kernel refuses it.
int MakeRuleset(const Confinement& K) {
  const int Abi = LandlockAbi();
  if (Abi < 1)
    return -1;
  const LandlockRulesetAttr A = Handled(Abi);
  const int R = static_cast<int>(syscall(SYS_landlock_create_ruleset, &A, sizeof A, 0));
  if (R < 0)
    return -1;
  bool Ok = true;
  for (const std::string& P : K.Read)
    Ok = Ok && AddPath(R, A.HandledFs, P, ReadRights);
  for (const std::string& P : K.Execute)
    Ok = Ok && AddPath(R, A.HandledFs, P, FsExecute | FsReadFile);
  for (const std::string& P : K.Devices)
    Ok = Ok && AddPath(R, A.HandledFs, P, FsReadFile | FsWriteFile | FsTruncate);
  if (!Ok) {
    close(R);
    return -1;
  }
  return R;
}

// ---- seccomp ----------------------------------------------------------------------------

#if defined(__x86_64__)
constexpr std::uint32_t OwnArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t OwnArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this host"
#endif

constexpr std::uint32_t Errno(int E) {
  return SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(E) & SECCOMP_RET_DATA);
}

// What a confined program never needs and an escape would: other processes' memory, new
// namespaces and mounts, the kernel's key store, BPF, performance counters, execution
// domains, rings that bypass this filter, handles to files by number.
constexpr long Denied[] = {
    SYS_ptrace,
    SYS_process_vm_readv,
    SYS_process_vm_writev,
    SYS_mount,
    SYS_umount2,
    SYS_pivot_root,
    SYS_chroot,
    SYS_unshare,
    SYS_setns,
    SYS_keyctl,
    SYS_add_key,
    SYS_request_key,
    SYS_bpf,
    SYS_perf_event_open,
    SYS_personality,
    SYS_userfaultfd,
    SYS_io_uring_setup,
    SYS_io_uring_enter,
    SYS_io_uring_register,
    SYS_open_by_handle_at,
    SYS_name_to_handle_at,
    SYS_kexec_load,
    SYS_kexec_file_load,
    SYS_init_module,
    SYS_finit_module,
    SYS_delete_module,
    SYS_fsopen,
    SYS_fsconfig,
    SYS_fsmount,
    SYS_fspick,
    SYS_move_mount,
    SYS_open_tree,
    SYS_mount_setattr,
    SYS_quotactl,
    SYS_swapon,
    SYS_swapoff,
    SYS_reboot,
    SYS_acct,
    SYS_kcmp,
    SYS_pidfd_getfd,
#if defined(__x86_64__)
    SYS_iopl,
    SYS_ioperm,
#endif
};

constexpr unsigned NamespaceFlags = CLONE_NEWNS | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET |
                                    CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWCGROUP;

sock_filter Stmt(std::uint16_t Code, std::uint32_t K) {
  return {Code, 0, 0, K};
}
sock_filter Jump(std::uint16_t Code, std::uint32_t K, std::uint8_t True, std::uint8_t False) {
  return {Code, True, False, K};
}

const std::vector<sock_filter>& Filter() {
  static std::vector<sock_filter> F;
  if (!F.empty())
    return F;
  constexpr std::uint32_t Arch = offsetof(seccomp_data, arch);
  constexpr std::uint32_t Nr = offsetof(seccomp_data, nr);
  constexpr std::uint32_t Arg0 = offsetof(seccomp_data, args); // the low half, little-endian
  F.push_back(Stmt(BPF_LD | BPF_W | BPF_ABS, Arch));
  F.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, OwnArch, 1, 0));
  F.push_back(Stmt(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  F.push_back(Stmt(BPF_LD | BPF_W | BPF_ABS, Nr));
#if defined(__x86_64__)
  // The x32 calls, numbered from bit 30, are another way to every call.
  F.push_back(Jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1));
  F.push_back(Stmt(BPF_RET | BPF_K, Errno(ENOSYS)));
#endif
  for (long Call : Denied) {
    F.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(Call), 0, 1));
    F.push_back(Stmt(BPF_RET | BPF_K, Errno(EPERM)));
  }
  // clone3 hides its flags in memory: the C library falls back to clone, whose flags show.
  F.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1));
  F.push_back(Stmt(BPF_RET | BPF_K, Errno(ENOSYS)));
  F.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 4));
  F.push_back(Stmt(BPF_LD | BPF_W | BPF_ABS, Arg0));
  F.push_back(Jump(BPF_JMP | BPF_JSET | BPF_K, NamespaceFlags, 0, 1));
  F.push_back(Stmt(BPF_RET | BPF_K, Errno(EPERM)));
  F.push_back(Stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  F.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3));
  F.push_back(Stmt(BPF_LD | BPF_W | BPF_ABS, Arg0));
  F.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 1, 0));
  F.push_back(Stmt(BPF_RET | BPF_K, Errno(EAFNOSUPPORT)));
  F.push_back(Stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return F;
}

// ---- The child's side: system calls alone ----------------------------------------------

// One report of the keeper's, or of the program before its exec.
struct Report {
  // 'R' set up (Value 1: in namespaces of its own), 'I' the namespace's first process (its
  // pid), 'E' not run, 'S' the end
  char Kind;
  char Step; // for 'E': an index into Steps
  char Pad[2];
  std::int32_t Value; // the host error, the wait status
};

const char* const Steps[] = {"pdeathsig", "no_new_privs", "uid_map", "setgroups", "gid_map",
                             "mount",     "chdir",        "fork",    "handles",   "signals",
                             "limits",    "landlock",     "seccomp", "exec",      "parent"};
enum Step : char {
  StepDeath,
  StepNoNewPrivs,
  StepUidMap,
  StepSetgroups,
  StepGidMap,
  StepMount,
  StepChdir,
  StepFork,
  StepHandles,
  StepSignals,
  StepLimits,
  StepLandlock,
  StepSeccomp,
  StepExec,
  StepParent,
};

// Everything the child needs, made before the fork.
struct Prepared {
  std::vector<char*> Argv, Envp;
  std::vector<int> Handles;
  int Report = -1;  // the child's end
  int Ruleset = -1; // -1: no Landlock
  bool Namespaces = false;
  bool FolderInside = false; // the private tmpfs, added to the rule set in the child
  const char* HostFolder = nullptr;
  bool WithFolder = false;
  std::string UidMap, GidMap, TmpfsSize;
  rlimit Cpu{}, Space{}, Size{}, Files{};
  bool HasCpu = false, HasSpace = false, HasSize = false, HasFiles = false;
  sock_fprog Prog{};
  std::uint64_t FolderMask = 0; // the private folder's rights, as the kernel handles them
};

void Tell(int Fd, char Kind, char S, int Value) {
  Report R{Kind, S, {0, 0}, Value};
  (void)send(Fd, &R, sizeof R, MSG_NOSIGNAL);
}

// What runs in the program's process is not instrumented for address checks: it runs on
// a stack the checker does not know, and its reports would go where the program's go.
[[noreturn, gnu::no_sanitize_address]] void Fail(int ReportFd, char Kind, Step S) {
  Tell(ReportFd, Kind, S, errno);
  _exit(127);
}

bool WriteFile(const char* Path, const std::string& Text) {
  const int Fd = open(Path, O_WRONLY | O_CLOEXEC);
  if (Fd < 0)
    return false;
  const bool Ok = write(Fd, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
  close(Fd);
  return Ok;
}

// The program's process: its handles, limits and domain, then the program.
[[noreturn, gnu::no_sanitize_address]] void Program(const Prepared& P, pid_t Keeper) {
  int Rep = P.Report;
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
    Fail(Rep, 'E', StepDeath);
  if (getppid() != Keeper)
    _exit(127);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    Fail(Rep, 'E', StepNoNewPrivs);
  // The handles go above every number they may come to, then down into place; the reports
  // and the rule set follow them.
  constexpr int Most = 64;
  const int N = static_cast<int>(P.Handles.size());
  if (N > Most)
    Fail(Rep, 'E', StepHandles);
  int Base = std::max({N + 2, P.Report + 1, P.Ruleset + 1});
  for (int Fd : P.Handles)
    Base = std::max(Base, Fd + 1);
  int Moved[Most];
  for (int K = 0; K < N; ++K) {
    const int Given = P.Handles[static_cast<std::size_t>(K)];
    const int From = Given >= 0 ? Given : open("/dev/null", O_RDWR | O_CLOEXEC);
    Moved[K] = From < 0 ? -1 : fcntl(From, F_DUPFD_CLOEXEC, Base);
    if (Moved[K] < 0)
      Fail(Rep, 'E', StepHandles);
  }
  for (int K = 0; K < N; ++K)
    if (dup2(Moved[K], K) != K)
      Fail(Rep, 'E', StepHandles);
  if (dup2(Rep, N) != N || fcntl(N, F_SETFD, FD_CLOEXEC) != 0)
    Fail(Rep, 'E', StepHandles);
  Rep = N;
  int Rules = -1;
  if (P.Ruleset >= 0) {
    Rules = N + 1;
    if (dup2(P.Ruleset, Rules) != Rules)
      Fail(Rep, 'E', StepHandles);
  }
  // Everything else closes: what this program holds, and the moved copies.
  if (syscall(SYS_close_range, static_cast<unsigned>(N + (Rules >= 0 ? 2 : 1)), ~0U, 0) != 0)
    Fail(Rep, 'E', StepHandles);
  struct sigaction Default;
  std::memset(&Default, 0, sizeof Default);
  Default.sa_handler = SIG_DFL;
  for (int S = 1; S < NSIG; ++S)
    if (S != SIGKILL && S != SIGSTOP)
      (void)sigaction(S, &Default, nullptr); // the C library's own refuse; they are not ours
  sigset_t None;
  sigemptyset(&None);
  if (sigprocmask(SIG_SETMASK, &None, nullptr) != 0)
    Fail(Rep, 'E', StepSignals);
  const rlimit NoCore{0, 0};
  if (setrlimit(RLIMIT_CORE, &NoCore) != 0 || (P.HasCpu && setrlimit(RLIMIT_CPU, &P.Cpu) != 0) ||
      (P.HasSpace && setrlimit(RLIMIT_AS, &P.Space) != 0) ||
      (P.HasSize && setrlimit(RLIMIT_FSIZE, &P.Size) != 0) ||
      (P.HasFiles && setrlimit(RLIMIT_NOFILE, &P.Files) != 0))
    Fail(Rep, 'E', StepLimits);
  if (Rules >= 0) {
    if (P.FolderInside) {
      const int Here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (Here < 0 || AddRule(Rules, Here, P.FolderMask) != 0)
        Fail(Rep, 'E', StepLandlock);
      close(Here);
    }
    if (syscall(SYS_landlock_restrict_self, Rules, 0) != 0)
      Fail(Rep, 'E', StepLandlock);
    close(Rules);
  }
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &P.Prog, 0, 0) != 0)
    Fail(Rep, 'E', StepSeccomp);
  execve(P.Argv[0], P.Argv.data(), P.Envp.data());
  Fail(Rep, 'E', StepExec);
}

// Makes a tmpfs that no path leads to, and the working folder: it vanishes with the last
// process that has it as its working folder.
bool PrivateTmpfs(const Prepared& P) {
  const int Fs = static_cast<int>(syscall(SYS_fsopen, "tmpfs", FSOPEN_CLOEXEC));
  if (Fs < 0)
    return false;
  bool Ok = syscall(SYS_fsconfig, Fs, FSCONFIG_SET_STRING, "mode", "0700", 0) == 0 &&
            syscall(SYS_fsconfig, Fs, FSCONFIG_SET_STRING, "nr_inodes", "4096", 0) == 0 &&
            (P.TmpfsSize.empty() ||
             syscall(SYS_fsconfig, Fs, FSCONFIG_SET_STRING, "size", P.TmpfsSize.c_str(), 0) == 0) &&
            syscall(SYS_fsconfig, Fs, FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) == 0;
  const int M =
      Ok ? static_cast<int>(syscall(SYS_fsmount, Fs, FSMOUNT_CLOEXEC,
                                    MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOEXEC))
         : -1;
  close(Fs);
  Ok = M >= 0 && fchdir(M) == 0;
  if (M >= 0)
    close(M);
  return Ok;
}

// Ends at once when the parent has gone (its end of the reports is closed then): a request
// for death with the parent made after it went would never come true.
void EndIfOrphaned(int Report) {
  pollfd Gone{Report, POLLIN, 0};
  if (poll(&Gone, 1, 0) != 0)
    _exit(127);
}

// Starts the program, holds nothing of it (its pipes close when the program's do), reaps
// what it leaves (all of its namespace, where this is the namespace's first process) until
// the program itself has ended, and tells how it ended.
struct ProgramStart {
  const Prepared* P;
  pid_t Keeper;
};

[[gnu::no_sanitize_address]] int StartProgram(void* Arg) {
  const ProgramStart& S = *static_cast<const ProgramStart*>(Arg);
  Program(*S.P, S.Keeper);
}

// The program's process borrows this one's memory until its exec (this one waits till
// then) on a stack of its own: no copy of the memory that only the exec would drop.
alignas(64) char ProgramStack[1 << 16];

[[noreturn]] void StartAndReap(const Prepared& P, bool FirstOfNamespace) {
  const pid_t Self = getpid();
  ProgramStart Start{&P, Self};
  const pid_t Run = clone(StartProgram, ProgramStack + sizeof ProgramStack,
                          CLONE_VM | CLONE_VFORK | SIGCHLD, &Start);
  if (Run < 0)
    Fail(P.Report, 'E', StepFork);
  if (syscall(SYS_close_range, 0, P.Report - 1, 0) != 0 ||
      syscall(SYS_close_range, P.Report + 1, ~0U, 0) != 0)
    Fail(P.Report, 'E', StepHandles);
  for (;;) {
    int Status = 0;
    const pid_t Got = waitpid(FirstOfNamespace ? -1 : Run, &Status, 0);
    if (Got == Run) {
      Tell(P.Report, 'S', 0, Status);
      _exit(0);
    }
    if (Got < 0 && errno != EINTR)
      _exit(127);
  }
}

// The keeper: it makes the namespaces (here, not in the parent, so that the parent's fork
// stays cheap), the private folder, the first process of the new pid namespace, and waits.
// Where the host gives no namespaces, it runs the program itself, in a host folder.
[[noreturn]] void Keeper(const Prepared& P) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
    Fail(P.Report, 'E', StepDeath);
  EndIfOrphaned(P.Report);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    Fail(P.Report, 'E', StepNoNewPrivs);
  setpgid(0, 0);
  const bool Own =
      P.Namespaces && unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWPID) == 0;
  if (Own) {
    if (!WriteFile("/proc/self/uid_map", P.UidMap))
      Fail(P.Report, 'E', StepUidMap);
    if (!WriteFile("/proc/self/setgroups", "deny"))
      Fail(P.Report, 'E', StepSetgroups);
    if (!WriteFile("/proc/self/gid_map", P.GidMap))
      Fail(P.Report, 'E', StepGidMap);
  }
  // Where no tmpfs can be had, a host folder of the name made for it serves instead.
  if (P.WithFolder && !(Own && PrivateTmpfs(P)) &&
      (P.HostFolder == nullptr || mkdir(P.HostFolder, 0700) != 0 || chdir(P.HostFolder) != 0))
    Fail(P.Report, 'E', StepMount);
  Tell(P.Report, 'R', 0, Own ? 1 : 0);
  if (!Own)
    StartAndReap(P, false);
  const pid_t First = _Fork();
  if (First < 0)
    Fail(P.Report, 'E', StepFork);
  if (First == 0) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
      Fail(P.Report, 'E', StepDeath);
    EndIfOrphaned(P.Report);
    StartAndReap(P, true);
  }
  // What the namespace's first process tells is the end; the keeper only waits for it. Its
  // number lets a parent that kills the lot wait until the namespace has gone.
  Tell(P.Report, 'I', 0, First);
  (void)syscall(SYS_close_range, 0, ~0U, 0);
  while (waitpid(First, nullptr, 0) < 0 && errno == EINTR) {
  }
  _exit(0);
}

// ---- The parent's side ------------------------------------------------------------------

enum class Have : std::uint8_t { Unknown, Yes, No };
Have Namespaces = Have::Unknown;

// The children started here and not yet reaped, ended whenever the program ends.
struct Live {
  int Pid;
  std::string Folder;
};
std::vector<Live> Children;
bool ExitProcAdded = false;

void RemoveFolder(const std::string& Folder) {
  if (Folder.empty())
    return;
  std::error_code Ignored;
  std::filesystem::remove_all(Folder, Ignored);
}

// What a keeper killed before it could wait for them leaves: its namespace's first process (or
// the program, without namespaces), this program's child then, as it is a subreaper. The
// first process ends only once all of its namespace has.
void ReapOrphans(int Group) {
  while (waitpid(-Group, nullptr, 0) > 0 || errno == EINTR) {
  }
}

void EndAllChildren() {
  for (const Live& L : Children) {
    kill(-L.Pid, SIGKILL);
    while (waitpid(L.Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ReapOrphans(L.Pid);
    RemoveFolder(L.Folder);
  }
  Children.clear();
}

void Forget(int Pid) {
  for (std::size_t I = 0; I < Children.size(); ++I)
    if (Children[I].Pid == Pid) {
      Children.erase(Children.begin() + static_cast<std::ptrdiff_t>(I));
      return;
    }
}

std::vector<char*> Pointers(std::vector<std::string>& Strings) {
  std::vector<char*> P;
  P.reserve(Strings.size() + 1);
  for (std::string& S : Strings)
    P.push_back(S.data());
  P.push_back(nullptr);
  return P;
}

std::string TempBase() {
  const char* Base = std::getenv("TMPDIR");
  return std::string(Base != nullptr && *Base != '\0' ? Base : "/tmp") + "/vokt-gs-";
}

// A name for the folder that a child makes itself when it cannot have a tmpfs: this
// process's, numbered, with a part no other run can guess.
std::string FolderName() {
  static unsigned Count = 0;
  static const unsigned long long Salt = [] {
    std::random_device R;
    return (static_cast<unsigned long long>(R()) << 32) ^ R();
  }();
  char Tail[64];
  std::snprintf(Tail, sizeof Tail, "%ld-%u-%llx", static_cast<long>(getpid()), ++Count, Salt);
  return TempBase() + Tail;
}

bool Start(const ChildPlan& Plan, Child& C, bool WithNamespaces) {
  C = Child{};
  const Confinement& K = Plan.Confine;
  if (Plan.Argv.empty())
    return false;
  if (K.PrivateFolder)
    C.Folder = FolderName(); // made only where the child has no tmpfs
  Prepared P;
  P.Namespaces = WithNamespaces;
  P.FolderInside = K.PrivateFolder;
  P.HostFolder = C.Folder.empty() ? nullptr : C.Folder.c_str();
  std::vector<std::string> Argv = Plan.Argv;
  std::vector<std::string> Env;
  for (const std::string& E : Plan.Env) {
    const std::string_view Name = std::string_view(E).substr(0, E.find('='));
    if (Name != "TMPDIR" && Name != "TEMP" && Name != "TMP")
      Env.push_back(E);
  }
  if (K.PrivateFolder)
    for (const char* Name : {"TMPDIR=", "TEMP=", "TMP="})
      Env.push_back(std::string(Name) + "."); // the folder is its working folder
  P.Argv = Pointers(Argv);
  P.Envp = Pointers(Env);
  P.Handles = Plan.Handles;
  // Inside, the owner is no one in particular: root outside would be root inside, with every
  // right over the namespace.
  const uid_t U = geteuid();
  const gid_t G = getegid();
  P.UidMap = std::to_string(U == 0 ? 65534 : U) + " " + std::to_string(U) + " 1\n";
  P.GidMap = std::to_string(U == 0 ? 65534 : G) + " " + std::to_string(G) + " 1\n";
  P.WithFolder = K.PrivateFolder;
  if (K.FileSize > 0)
    P.TmpfsSize = std::to_string(K.FileSize);
  if (K.CpuSeconds > 0) {
    P.HasCpu = true;
    P.Cpu = {static_cast<rlim_t>(K.CpuSeconds), static_cast<rlim_t>(K.CpuSeconds) + 5};
  }
  if (K.AddressSpace > 0) {
    P.HasSpace = true;
    P.Space = {K.AddressSpace, K.AddressSpace};
  }
  if (K.FileSize > 0) {
    P.HasSize = true;
    P.Size = {K.FileSize, K.FileSize};
  }
  if (K.Files > 0) {
    P.HasFiles = true;
    P.Files = {static_cast<rlim_t>(K.Files), static_cast<rlim_t>(K.Files)};
    // A limit is only ever lowered: under a lower one of the program's own (ulimit -n 64),
    // raising it would fail and the child would not run at all.
    rlimit Own{};
    if (getrlimit(RLIMIT_NOFILE, &Own) == 0 && Own.rlim_max < P.Files.rlim_max)
      P.Files = {Own.rlim_max, Own.rlim_max};
  }
  const std::vector<sock_filter>& F = Filter();
  P.Prog = {static_cast<unsigned short>(F.size()), const_cast<sock_filter*>(F.data())};
  P.FolderMask = FolderRights & Handled(LandlockAbi()).HandledFs;
  if (K.Landlock && (P.Ruleset = MakeRuleset(K)) < 0) {
    RemoveFolder(C.Folder);
    return false;
  }
  int Ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, Ends) != 0) {
    if (P.Ruleset >= 0)
      close(P.Ruleset);
    RemoveFolder(C.Folder);
    return false;
  }
  P.Report = Ends[1];
  if (!ExitProcAdded) {
    AddExitProc(EndAllChildren);
    ExitProcAdded = true;
  }
  // A keeper killed before it told its first process's number leaves that process here (in
  // each process that starts children: a fork does not inherit it).
  (void)prctl(PR_SET_CHILD_SUBREAPER, 1);
  // Not fork(): the keeper makes system calls alone, and this program's fork handlers
  // (a batch's work's start) are not its.
  const long Pid = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, 0);
  if (Pid == 0)
    Keeper(P);
  const int CloneErr = errno;
  close(Ends[1]);
  if (P.Ruleset >= 0)
    close(P.Ruleset);
  if (Pid < 0) {
    close(Ends[0]);
    RemoveFolder(C.Folder);
    errno = CloneErr;
    return false;
  }
  C.Pid = static_cast<int>(Pid);
  C.Report = Ends[0];
  setpgid(C.Pid, C.Pid); // as the keeper does itself, so that a kill of the group never misses
  C.PidFd = static_cast<int>(syscall(SYS_pidfd_open, C.Pid, 0));
  Children.push_back({C.Pid, C.Folder});
  if (C.PidFd < 0) {
    EndChild(C);
    return false;
  }
  return true;
}

std::string Head(const std::string& Name, std::size_t Count) {
  std::ifstream In(Name, std::ios::binary);
  std::string Bytes(Count, '\0');
  In.read(Bytes.data(), static_cast<std::streamsize>(Count));
  Bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(In.gcount(), 0)));
  return Bytes;
}

std::uint64_t Little(const std::string& B, std::size_t At, std::size_t Width) {
  std::uint64_t V = 0;
  for (std::size_t I = Width; I-- > 0;)
    V = V << 8 | static_cast<unsigned char>(B[At + I]);
  return V;
}

void AddChain(const std::string& Name, std::vector<std::string>& Into, int Depth) {
  std::error_code E;
  const fs::path Real = fs::canonical(Name, E);
  if (E || Depth > 3)
    return;
  Into.push_back(Real.string());
  const std::string B = Head(Real.string(), 4096);
  if (B.size() > 2 && B[0] == '#' && B[1] == '!') {
    const std::size_t From = B.find_first_not_of(" \t", 2);
    const std::size_t To = From == std::string::npos ? From : B.find_first_of(" \t\r\n", From);
    if (From != std::string::npos && To != std::string::npos)
      AddChain(B.substr(From, To - From), Into, Depth + 1);
    return;
  }
  if (B.size() < 64 ||
      B.compare(0, 4,
                "\x7f"
                "ELF") != 0 ||
      B[4] != 2 || B[5] != 1)
    return;
  const std::uint64_t PhOff = Little(B, 0x20, 8);
  const std::uint64_t PhSize = Little(B, 0x36, 2);
  const std::uint64_t PhNum = Little(B, 0x38, 2);
  for (std::uint64_t I = 0; I < PhNum; ++I) {
    const std::uint64_t At = PhOff + I * PhSize;
    if (PhSize < 0x28 || At + 0x28 > B.size())
      return;
    if (Little(B, static_cast<std::size_t>(At), 4) != 3) // PT_INTERP
      continue;
    const std::uint64_t Off = Little(B, static_cast<std::size_t>(At + 8), 8);
    const std::uint64_t Len = Little(B, static_cast<std::size_t>(At + 0x20), 8);
    if (Off + Len > B.size() || Len < 2)
      return;
    AddChain(B.substr(static_cast<std::size_t>(Off), static_cast<std::size_t>(Len - 1)), Into,
             Depth + 1);
    return;
  }
}

} // namespace

std::vector<std::string> ExecutionChain(const std::string& Name) {
  std::vector<std::string> Into;
  AddChain(Name, Into, 0);
  return Into;
}

void ForgetChildren() {
  Children.clear();
}

int LandlockAbi() {
  static int Abi = -1;
  if (Abi < 0) {
    const long V = syscall(SYS_landlock_create_ruleset, nullptr, 0, LandlockVersion);
    Abi = V > 0 ? static_cast<int>(std::min<long>(V, INT_MAX)) : 0;
  }
  return Abi;
}

bool ChildNamespaces() {
  return Namespaces == Have::Yes;
}

bool StartChild(const ChildPlan& Plan, Child& C) {
  return Start(Plan, C, Namespaces != Have::No);
}

void KillChild(const Child& C) {
  if (C.Pid > 0)
    kill(-C.Pid, SIGKILL);
}

bool TakeReports(Child& C) {
  Report R{};
  while (C.Report >= 0 && recv(C.Report, &R, sizeof R, MSG_DONTWAIT) == sizeof R) {
    if (R.Kind == 'I') {
      C.First = R.Value;
    } else if (R.Kind == 'S') {
      C.Told = true;
      C.End.How = WIFEXITED(R.Value) ? ChildHow::Exited : ChildHow::Signaled;
      C.End.Status = WIFEXITED(R.Value) ? WEXITSTATUS(R.Value) : WTERMSIG(R.Value);
      C.End.OutOfTime = WIFSIGNALED(R.Value) && WTERMSIG(R.Value) == SIGXCPU;
    } else if (R.Kind == 'R') {
      // Where the host gave none, the next children do not ask again.
      Namespaces = R.Value != 0 ? Have::Yes : Have::No;
    } else if (R.Kind == 'E') {
      C.Told = true;
      C.End.How = ChildHow::NotRun;
      C.End.Status = R.Value;
      const auto S = static_cast<std::size_t>(static_cast<unsigned char>(R.Step));
      C.End.Step = S < sizeof Steps / sizeof Steps[0] ? Steps[S] : "";
    }
  }
  return C.Told;
}

ChildEnd ReapChild(Child& C) {
  if (C.Pid > 0) {
    while (waitpid(C.Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ReapOrphans(C.Pid);
    Forget(C.Pid);
    C.Pid = -1;
  }
  (void)TakeReports(C);
  if (C.First > 0) {
    // A keeper that was killed leaves its namespace's first process to end on its own:
    // nothing of the child outlives this call.
    const int First = static_cast<int>(syscall(SYS_pidfd_open, C.First, 0));
    if (First >= 0) {
      pollfd Gone{First, POLLIN, 0};
      while (poll(&Gone, 1, 5000) < 0 && errno == EINTR) {
      }
      close(First);
    }
    C.First = -1;
  }
  const ChildEnd End = C.End;
  C.Told = false;
  C.End = ChildEnd{};
  for (int* Fd : {&C.Report, &C.PidFd})
    if (*Fd >= 0) {
      close(*Fd);
      *Fd = -1;
    }
  RemoveFolder(C.Folder);
  C.Folder.clear();
  return End;
}

void EndChild(Child& C) {
  KillChild(C);
  (void)ReapChild(C);
}
