#include "tests/support/e2e.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

std::string ReadHostFile(const std::string& HostPath) {
  std::ifstream In(HostPath, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

void WriteHostFile(const std::string& HostPath, const std::string& Bytes) {
  std::filesystem::create_directories(std::filesystem::path(HostPath).parent_path());
  std::ofstream Out(HostPath, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

bool HostFileExists(const std::string& HostPath) {
  return std::filesystem::exists(std::filesystem::symlink_status(HostPath));
}

namespace {

struct Signaller {
  int Signal = 0;
  int DelayMs = 0;
  bool (*Ready)(const std::string&) = nullptr;
  std::string ReadyArg;
};

RunResult Run(const std::string& Binary, const std::vector<std::string>& Args,
              const std::string& Cwd, const std::map<std::string, std::string>& Env,
              const std::string& Stdin, const Signaller* Sig) {
  int OutPipe[2], ErrPipe[2], InPipe[2];
  if (pipe(OutPipe) != 0 || pipe(ErrPipe) != 0 || pipe(InPipe) != 0)
    return {};
  pid_t Pid = fork();
  if (Pid == 0) {
    dup2(InPipe[0], 0);
    dup2(OutPipe[1], 1);
    dup2(ErrPipe[1], 2);
    for (int Fd : {OutPipe[0], OutPipe[1], ErrPipe[0], ErrPipe[1], InPipe[0], InPipe[1]})
      close(Fd);
    if (!Cwd.empty() && chdir(Cwd.c_str()) != 0)
      _exit(126);
    std::vector<std::string> EnvText;
    for (const auto& [K, V] : Env)
      EnvText.push_back(K + "=" + V);
    if (!Env.count("PATH"))
      EnvText.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    std::vector<char*> EnvP, ArgP;
    for (auto& E : EnvText)
      EnvP.push_back(E.data());
    EnvP.push_back(nullptr);
    std::string Bin = Binary;
    ArgP.push_back(Bin.data());
    std::vector<std::string> Copy = Args;
    for (auto& A : Copy)
      ArgP.push_back(A.data());
    ArgP.push_back(nullptr);
    execve(Bin.c_str(), ArgP.data(), EnvP.data());
    _exit(127);
  }
  close(OutPipe[1]);
  close(ErrPipe[1]);
  close(InPipe[0]);
  if (!Stdin.empty() && write(InPipe[1], Stdin.data(), Stdin.size()) < 0)
    std::perror("write");
  close(InPipe[1]);
  if (Sig) {
    // Output is collected after the signal; pipes hold enough for these short runs.
    for (int Waited = 0; Waited < 10000; Waited += 5) {
      if (Sig->Ready ? Sig->Ready(Sig->ReadyArg) : Waited >= Sig->DelayMs)
        break;
      usleep(5000);
    }
    kill(Pid, Sig->Signal);
  }
  RunResult R;
  pollfd Fds[2] = {{OutPipe[0], POLLIN, 0}, {ErrPipe[0], POLLIN, 0}};
  int Open = 2;
  char Buf[65536];
  while (Open > 0) {
    if (poll(Fds, 2, -1) < 0 && errno != EINTR)
      break;
    for (int I = 0; I < 2; ++I) {
      if (Fds[I].fd < 0 || !(Fds[I].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      ssize_t N = read(Fds[I].fd, Buf, sizeof Buf);
      if (N <= 0) {
        close(Fds[I].fd);
        Fds[I].fd = -1;
        --Open;
      } else {
        (I == 0 ? R.Out : R.Err).append(Buf, static_cast<std::size_t>(N));
      }
    }
  }
  int WStatus = 0;
  waitpid(Pid, &WStatus, 0);
  R.Status = WIFEXITED(WStatus) ? WEXITSTATUS(WStatus) : 128 + WTERMSIG(WStatus);
  return R;
}

} // namespace

RunResult RunProgram(const std::string& Binary, const std::vector<std::string>& Args,
                     const std::string& Cwd, const std::map<std::string, std::string>& Env,
                     const std::string& Stdin) {
  return Run(Binary, Args, Cwd, Env, Stdin, nullptr);
}

RunResult RunAndSignal(const std::string& Binary, const std::vector<std::string>& Args,
                       const std::string& Cwd, const std::map<std::string, std::string>& Env,
                       int Signal, int DelayMs, bool (*Ready)(const std::string&),
                       const std::string& ReadyArg) {
  Signaller Sig{Signal, DelayMs, Ready, ReadyArg};
  return Run(Binary, Args, Cwd, Env, "", &Sig);
}

std::string Banner() {
  // The notice after the version is ours; tests compare the whole first line.
  return "VOKT " VOKT_VERSION "  PC EPS file utility\r\n\r\n";
}

std::string EpsHeader(int PSOffset, int PSLen, int WMFOffset, int WMFLen, int TIFFOffset,
                      int TIFFLen, unsigned Checksum) {
  std::string H;
  auto Put32 = [&H](std::uint32_t V) {
    for (int I = 0; I < 4; ++I)
      H.push_back(static_cast<char>((V >> (8 * I)) & 0xFF));
  };
  Put32(0xC6D3D0C5u);
  for (int V : {PSOffset, PSLen, WMFOffset, WMFLen, TIFFOffset, TIFFLen})
    Put32(static_cast<std::uint32_t>(V));
  H.push_back(static_cast<char>(Checksum & 0xFF));
  H.push_back(static_cast<char>((Checksum >> 8) & 0xFF));
  return H;
}

void E2E::SetUp() {
  char Template[] = "/tmp/vokt-e2e-XXXXXX";
  char* Made = mkdtemp(Template);
  ASSERT_NE(Made, nullptr);
  Root = Made;
  std::filesystem::create_directories(Root + "/c/work");
  Env["VOKT_DRIVE_C"] = Root + "/c";
}

void E2E::TearDown() {
  for (auto It = Mounts.rbegin(); It != Mounts.rend(); ++It)
    umount2(It->c_str(), MNT_DETACH);
  if (!Root.empty()) {
    std::error_code Ignored;
    std::filesystem::permissions(Root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, Ignored);
    std::filesystem::remove_all(Root, Ignored);
  }
}

bool E2E::MountTmpfs(const std::string& HostFolder, std::size_t Size) {
  std::filesystem::create_directories(HostFolder);
  std::string Options = "size=" + std::to_string(Size);
  if (mount("tmpfs", HostFolder.c_str(), "tmpfs", 0, Options.c_str()) != 0)
    return false;
  Mounts.push_back(HostFolder);
  return true;
}

std::string E2E::MapDrive(char Letter, const std::string& CurDir) {
  char Lower = static_cast<char>(std::tolower(Letter));
  std::string Host = Root + "/" + std::string(1, Lower);
  std::filesystem::create_directories(Host);
  std::string Upper(1, static_cast<char>(std::toupper(Letter)));
  Env["VOKT_DRIVE_" + Upper] = Host;
  if (!CurDir.empty())
    Env["VOKT_CURDIR_" + Upper] = CurDir;
  return Host;
}

std::string E2E::Drive(char Letter, const std::string& Rel) const {
  return Root + "/" + std::string(1, static_cast<char>(std::tolower(Letter))) + "/" + Rel;
}

RunResult E2E::Vokt(const std::vector<std::string>& Args, const std::string& Cwd) {
  return RunProgram(VOKT_BINARY, Args, Cwd.empty() ? C("work") : Cwd, Env);
}
