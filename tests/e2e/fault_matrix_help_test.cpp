// The fault matrix, the help printout: the viewer runs in an 80x25 tmux window and prints
// its text to D:, which is full at several points, or may not be written by the user, or
// the viewer is interrupted or killed at the print prompt. The viewer says so on its
// status bar and goes on; what it printed is a beginning of the whole text.

#include "tests/e2e/fault_matrix.h"

namespace {

namespace fs = std::filesystem;

const std::string StatusBarStart = "      \u2193 \u2191 PgUp PgDn Home End   P print   Esc q quit";

class HelpFaults : public FaultMatrix {
protected:
  void TearDown() override {
    if (!Sock.empty())
      Tmux({"kill-server"});
    FaultMatrix::TearDown();
  }

  RunResult Tmux(std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"-S", Sock});
    return RunProgram(ToolPath("tmux"), Args, "/", {{"LANG", "C.UTF-8"}});
  }

  // Starts "vokt ?" in C:\WORK behind Prefix (a user switch), after the shell commands
  // Limit (no single quotes), which apply to vokt alone; its process id and exit status
  // go to files.
  void StartHelp(const std::string& Prefix = "", const std::string& Limit = "true") {
    // Every start gets a server of its own: a new session on the socket of a server that
    // is still going away can fail to start under load.
    if (!Sock.empty())
      Tmux({"kill-server"});
    Sock = Root + "/tmux" + std::to_string(++Starts) + ".sock";
    fs::remove(Root + "/status");
    fs::remove(Root + "/pid");
    std::string Drives;
    for (const auto& [K, V] : Env)
      Drives += K + "='" + V + "' ";
    Put(Root + "/run.sh", "cd '" + C("work") + "'\n" + Drives + "LANG=C.UTF-8 sh -c 'echo $$ >\"" +
                              Root + "/pid\"; " + Limit + "; exec " + Prefix + " \"" + VOKT_BINARY +
                              "\" ?'\necho $? >\"" + Root + "/status\"\nexec sleep 600\n");
    Tmux({"-u", "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-s", "help",
          "sh " + Root + "/run.sh"});
    ASSERT_TRUE(WaitRow(StatusBarStart)) << Screen();
  }

  std::string Screen() { return Tmux({"capture-pane", "-p", "-t", "help"}).Out; }
  std::string Row25() {
    std::string S = Screen();
    std::size_t Rows = 0, At = 0;
    for (std::size_t End; Rows < 24 && (End = S.find('\n', At)) != std::string::npos; ++Rows)
      At = End + 1;
    // A pane that is not there yet, or shorter than 25 rows, shows no status bar.
    if (Rows < 24)
      return "";
    std::string Row = S.substr(At, S.find('\n', At) - At);
    return Row.substr(0, Row.find_last_not_of(' ') + 1);
  }
  // Waits until row 25 begins with Text.
  bool WaitRow(const std::string& Text) {
    // Up to 30 seconds: a loaded machine starts a terminal slowly.
    return WaitUntil([&] { return Row25().rfind(Text, 0) == 0; }, 30, 25);
  }
  void Keys(const std::string& K) { Tmux({"send-keys", "-t", "help", K}); }
  void Typed(const std::string& T) { Tmux({"send-keys", "-t", "help", "-l", T}); }
  int Status() {
    // The shell creates the file before it writes the status into it.
    WaitUntil([&] { return HostFileExists(Root + "/status") && !Get(Root + "/status").empty(); },
              10, 25);
    const std::string S = Get(Root + "/status");
    return S.empty() ? -1 : std::stoi(S);
  }

  // Opens the print dialog and types Name; returns what row 25 then shows.
  std::string Print(const std::string& Name) {
    Keys("p");
    EXPECT_TRUE(WaitRow("Print help to:"));
    Typed(Name);
    EXPECT_TRUE(WaitRow("Print help to: " + Name));
    Keys("Enter");
    std::string Row;
    WaitUntil(
        [&] {
          Row = Row25();
          return Row.rfind("Print help to:", 0) != 0;
        },
        10, 25);
    return Row;
  }

  void ExpectOnlyHelpOnD(const std::string& Text) {
    for (const auto& E : fs::directory_iterator(Root + "/d")) {
      const std::string Name = E.path().filename().string();
      if (Name == "atend.eps" || Name == "filler")
        continue;
      EXPECT_EQ(Name, "help.txt");
      const std::string Printed = Get(E.path().string());
      EXPECT_LT(Printed.size(), Text.size());
      EXPECT_EQ(Printed, Text.substr(0, Printed.size()));
    }
    EXPECT_EQ(Get(D("atend.eps")), AtEndIn);
    ExpectInputsIntact("help");
  }

  std::string Sock;
  int Starts = 0;
};

#define NEED_TMUX_AND_TMPFS()                                                                      \
  NEED_TOOLS("tmux");                                                                              \
  if (!MountD(4096))                                                                               \
    SKIP_TEST("no tmpfs can be mounted here (needs root)");                                        \
  UnmountD()

TEST_F(HelpFaults, PrintingToAFullDiskAtSeveralPoints) {
  NEED_TMUX_AND_TMPFS();
  StartHelp();
  ASSERT_EQ(Print("HELP.TXT").rfind(StatusBarStart, 0), 0u) << Screen();
  const std::string Text = Get(C("work/help.txt"));
  fs::remove(C("work/help.txt"));
  ASSERT_GT(Text.size(), 4096u);
  const std::size_t InputPages = (AtEndIn.size() + 4095) / 4096 * 4096;
  for (std::size_t Room : {std::size_t{0}, std::size_t{4096}}) {
    SCOPED_TRACE(std::to_string(Room) + " bytes free");
    ASSERT_TRUE(MountD(InputPages + std::max<std::size_t>(Room, 4096)));
    if (Room == 0)
      Put(D("filler"), std::string(4096, 'f'));
    Put(D("atend.eps"), AtEndIn);
    EXPECT_EQ(Print("D:\\HELP.TXT"), "Unable to write on D:\\HELP.TXT");
    Keys("z");
    EXPECT_TRUE(WaitRow(StatusBarStart));
    ExpectOnlyHelpOnD(Text);
    UnmountD();
  }
  Keys("Escape");
  EXPECT_EQ(Status(), 0);
  // Finer points: a limit on the size of any file the viewer writes.
  for (int Blocks : {0, 4, 12}) {
    SCOPED_TRACE(std::to_string(Blocks) + " blocks allowed");
    ResetDriveD();
    StartHelp("", "trap \"\" XFSZ; ulimit -f " + std::to_string(Blocks));
    EXPECT_EQ(Print("D:\\HELP.TXT"), "Unable to write on D:\\HELP.TXT");
    EXPECT_EQ(Get(D("help.txt")).size(), static_cast<std::size_t>(Blocks) * 512);
    Keys("z");
    EXPECT_TRUE(WaitRow(StatusBarStart));
    Keys("Escape");
    EXPECT_EQ(Status(), 0);
    ExpectOnlyHelpOnD(Text);
  }
}

TEST_F(HelpFaults, PrintingWhereTheUserMayNotWrite) {
  NEED_TOOLS("tmux");
  std::string Prefix;
  if (geteuid() == 0) {
    NEED_TOOLS("setpriv");
    Prefix = ToolPath("setpriv") + " --reuid=nobody --regid=nogroup --clear-groups --";
    for (const auto& E : fs::recursive_directory_iterator(Root))
      fs::permissions(E.path(), E.is_directory() ? fs::perms(0755) : fs::perms(0644));
    fs::permissions(Root, fs::perms(0755));
  }
  fs::permissions(Root + "/d", fs::perms(0555));
  StartHelp(Prefix);
  EXPECT_EQ(Print("D:\\HELP.TXT"), "Unable to open D:\\HELP.TXT");
  Keys("z");
  EXPECT_TRUE(WaitRow(StatusBarStart));
  Keys("Escape");
  EXPECT_EQ(Status(), 0);
  fs::permissions(Root + "/d", fs::perms(0755));
  ExpectOnlyHelpOnD("");
}

// At the print prompt: the interrupt key ends the viewer with 255, a kill ends it at
// once; neither leaves a file.
TEST_F(HelpFaults, InterruptedOrKilledAtThePrintPrompt) {
  NEED_TOOLS("tmux");
  for (const char* Way : {"C-c", "KILL"}) {
    SCOPED_TRACE(Way);
    StartHelp();
    Keys("p");
    ASSERT_TRUE(WaitRow("Print help to:"));
    Typed("D:\\HELP");
    ASSERT_TRUE(WaitRow("Print help to: D:\\HELP"));
    if (std::string(Way) == "KILL")
      kill(std::stoi(Get(Root + "/pid")), SIGKILL);
    else
      Keys(Way);
    EXPECT_EQ(Status(), std::string(Way) == "KILL" ? 128 + SIGKILL : 255);
    ExpectOnlyHelpOnD("");
  }
}

} // namespace
