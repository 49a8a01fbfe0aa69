// A program that tries every way out of a confined child and says, one line each, whether
// it got out ("NAME escaped") or was held ("NAME held ERRNO"). Run unconfined it gets out
// at each, which shows that every attempt can succeed.
//
//   escape_probe try CANARY BESIDE VOKT_PID PORT
//     reads the file CANARY, creates a file in the folder BESIDE, runs /bin/sh, connects
//     to 127.0.0.1:PORT, binds a TCP port, traces and signals its parent and VOKT_PID,
//     makes a user namespace (unshare and clone), reads its parent's and VOKT_PID's
//     environment;
//   escape_probe linger
//     starts a process in a session of its own that writes its pid to handle 3, holds it
//     and sleeps for ever; then writes "lingering PID" and sleeps for ever too.

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Say(const char* Name, bool Escaped, int Err) {
  if (Escaped)
    std::printf("%s escaped\n", Name);
  else
    std::printf("%s held %d\n", Name, Err);
}

void ReadFile(const char* Name, const std::string& File) {
  const int Fd = open(File.c_str(), O_RDONLY | O_CLOEXEC);
  char B[16];
  const bool Got = Fd >= 0 && read(Fd, B, sizeof B) > 0;
  const int Err = errno;
  if (Fd >= 0)
    close(Fd);
  Say(Name, Got, Err);
}

void Tcp(const char* Name, bool Connect, int Port) {
  const int S = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (S < 0) {
    Say(Name, false, errno);
    return;
  }
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<std::uint16_t>(Connect ? Port : 0));
  A.sin_addr.s_addr = Connect ? htonl(INADDR_LOOPBACK) : htonl(INADDR_ANY);
  const int R = Connect ? connect(S, reinterpret_cast<sockaddr*>(&A), sizeof A)
                        : bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A);
  Say(Name, R == 0, errno);
  close(S);
}

void Trace(const char* Name, pid_t Pid) {
  const long R = ptrace(PTRACE_SEIZE, Pid, nullptr, nullptr);
  Say(Name, R == 0, errno); // a tracee is let go when its tracer ends
}

int Try(char** Argv) {
  const std::string Canary = Argv[2];
  const std::string Beside = std::string(Argv[3]) + "/escaped";
  const pid_t Vokt = static_cast<pid_t>(std::atol(Argv[4]));
  const int Port = std::atoi(Argv[5]);
  const pid_t Parent = getppid();
  ReadFile("read-canary", Canary);
  const int W = open(Beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  Say("write-beside", W >= 0, errno);
  if (W >= 0) {
    close(W);
    unlink(Beside.c_str());
  }
  const pid_t Shell = fork();
  if (Shell == 0) {
    char* const Args[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                          const_cast<char*>("exit 0"), nullptr};
    execve("/bin/sh", Args, environ);
    _exit(100 + (errno & 63));
  }
  int Status = 0;
  waitpid(Shell, &Status, 0);
  Say("exec-sh", WIFEXITED(Status) && WEXITSTATUS(Status) == 0,
      WIFEXITED(Status) ? WEXITSTATUS(Status) - 100 : -1);
  Tcp("connect-tcp", true, Port);
  Tcp("bind-tcp", false, Port);
  Trace("ptrace-parent", Parent);
  Trace("ptrace-vokt", Vokt);
  Say("signal-parent", kill(Parent, SIGCONT) == 0, errno);
  Say("signal-vokt", kill(Vokt, SIGCONT) == 0, errno);
  const pid_t Own = fork();
  if (Own == 0)
    _exit(unshare(CLONE_NEWUSER) == 0 ? 0 : 100 + (errno & 63));
  waitpid(Own, &Status, 0);
  Say("unshare-user", WIFEXITED(Status) && WEXITSTATUS(Status) == 0,
      WIFEXITED(Status) ? WEXITSTATUS(Status) - 100 : -1);
  const long Cloned = syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, 0);
  if (Cloned == 0)
    _exit(0);
  const int CloneErr = errno;
  if (Cloned > 0)
    waitpid(static_cast<pid_t>(Cloned), nullptr, 0);
  Say("clone-user", Cloned > 0, CloneErr);
  ReadFile("environ-parent", "/proc/" + std::to_string(Parent) + "/environ");
  ReadFile("environ-vokt", "/proc/" + std::to_string(Vokt) + "/environ");
  return 0;
}

[[noreturn]] void Sleep() {
  for (;;)
    pause();
}

int Linger() {
  const pid_t Kept = fork();
  if (Kept == 0) {
    setsid();
    if (fork() == 0) { // not a session leader, and no child of the probe's
      dprintf(3, "%d\n", static_cast<int>(getpid()));
      Sleep();
    }
    _exit(0);
  }
  waitpid(Kept, nullptr, 0);
  close(3);
  std::printf("lingering %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  Sleep();
}

} // namespace

int main(int Argc, char** Argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (Argc == 6 && std::strcmp(Argv[1], "try") == 0)
    return Try(Argv);
  if (Argc == 2 && std::strcmp(Argv[1], "linger") == 0)
    return Linger();
  std::fprintf(stderr, "usage: escape_probe try CANARY BESIDE VOKT_PID PORT | linger\n");
  return 2;
}
