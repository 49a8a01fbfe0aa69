// The fault matrix, access: every action with a destination it may not write, as an
// unprivileged user, and with an input that vanishes or gets shorter while it is read.

#include "tests/e2e/fault_matrix.h"

#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class AccessFaults : public FaultMatrix {
protected:
  // The command that runs vokt as an unprivileged user; empty when the tests already run
  // as one, and "missing" when they run as root without setpriv.
  std::vector<std::string> AsNobody() {
    if (geteuid() != 0)
      return {};
    if (ToolPath("setpriv").empty())
      return {"missing"};
    return {ToolPath("setpriv"), "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  }
};

TEST_F(AccessFaults, ADestinationThatMayNotBeWritten) {
  std::vector<std::string> Prefix = AsNobody();
  if (!Prefix.empty() && Prefix[0] == "missing") {
    SKIP_TEST("missing: setpriv (the tests run as root)");
  }
  // Everything readable by all; D: readable, not writable.
  for (const auto& E : fs::recursive_directory_iterator(Root))
    fs::permissions(E.path(), E.is_directory() ? fs::perms(0755) : fs::perms(0644));
  fs::permissions(Root, fs::perms(0755));
  struct Case {
    std::string Action;
    fs::perms MoverInput; // of D:\ATEND.EPS
    std::string Err;
    bool Own = false; // D:\ATEND.EPS belongs to the user who runs vokt
  } const Cases[] = {
      {"report", fs::perms(0644), ""},
      {"extract", fs::perms(0644),
       "VOKT: unable to create D:\\OUT.EPS\r\nVOKT: unable to create D:\\OUT.TIF\r\n"},
      {"build", fs::perms(0644), "VOKT: unable to create D:\\BUILT.EPS\r\n"},
      {"dcs", fs::perms(0644), "VOKT: unable to create D:\\MAIN.EPS\r\n"},
      // A file it may write in a folder it may not: no temporary file can be made.
      {"move", fs::perms(0666), "VOKT: unable to create D:\\ATEND.$$$\r\n", true},
      // Another user's file, which a result of this user's would take from them.
      {"move", fs::perms(0666),
       "VOKT: cannot rewrite D:\\ATEND.EPS: its owner and group cannot be kept\r\n"},
      // A file it may not write: the mover, which replaces its input, does not open it.
      {"move", fs::perms(0644), "VOKT: unable to open D:\\ATEND.EPS\r\n"},
  };
  std::map<std::string, MatrixAction> ByName;
  for (const MatrixAction& A : Actions())
    ByName[A.Name] = A;
  const std::string Report = Vokt(ByName["report"].Args).Out;
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Action);
    const MatrixAction& A = ByName[K.Action];
    fs::permissions(D("atend.eps"), K.MoverInput);
    if (const passwd* Nobody = getpwnam("nobody"); Nobody != nullptr && geteuid() == 0) {
      const group* NoGroup = getgrnam("nogroup");
      ASSERT_EQ(chown(D("atend.eps").c_str(), K.Own ? Nobody->pw_uid : 0,
                      K.Own && NoGroup != nullptr ? NoGroup->gr_gid : 0),
                0);
    }
    fs::permissions(Root + "/d", fs::perms(0555));
    std::vector<std::string> Line = Prefix;
    Line.push_back(VOKT_BINARY);
    Line.insert(Line.end(), A.Args.begin(), A.Args.end());
    RunResult R =
        RunProgram(Line[0], std::vector<std::string>(Line.begin() + 1, Line.end()), C("work"), Env);
    fs::permissions(Root + "/d", fs::perms(0755));
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    EXPECT_EQ(R.Err, K.Err);
    if (K.Action == "report") {
      EXPECT_EQ(R.Out, Report);
    }
    EXPECT_EQ(Strays(A), std::vector<std::string>{});
    EXPECT_EQ(fs::directory_iterator(Root + "/d")->path().filename(), "atend.eps");
    EXPECT_EQ(Get(D("atend.eps")), AtEndIn);
    ExpectInputsIntact(K.Action);
  }
}

// An input changes while the action reads it: the action is held just before its third
// read of that input, the input is cut or removed, and the action goes on.
struct Change {
  std::string Action;
  std::vector<std::string> Args;
  std::string Input;    // under C:\WORK
  long long Cut;        // the input's new length; -1: it vanishes
  int Status;           // the exit status then
  std::string ErrRegex; // standard error, as a regular expression
};

class ChangingInputs : public FaultMatrix {};

TEST_F(ChangingInputs, AnInputThatVanishesOrGetsShorterWhileItIsRead) {
  const std::string Shorter = "VOKT: C:\\\\WORK\\\\(SRC\\.EPS|PREVIEW\\.TIF) got shorter while "
                              "being read: only [0-9]+ bytes appended\r\n";
  const std::string InputChanged =
      "VOKT: cannot rewrite C:\\\\WORK\\\\ATEND\\.EPS: it changed while being read\r\n";
  const Change Changes[] = {
      {"extract",
       {"image", "/eout", "/tout"},
       "image.eps",
       100000,
       2,
       "VOKT: input file corrupted\\. C:\\\\WORK\\\\OUT\\.EPS could be not valid\r\n"
       "VOKT: input file corrupted\\. C:\\\\WORK\\\\OUT\\.TIF could be not valid\r\n"},
      {"extract", {"image", "/eout", "/tout"}, "image.eps", -1, 0, ""},
      {"build", {"built", "/b", "/esrc", "/tsrc"}, "src.eps", 300000, 2, Shorter},
      {"build", {"built", "/b", "/esrc", "/tsrc"}, "src.eps", -1, 0, ""},
      {"dcs",
       {"main", "/dcs", "/cc", "/mm", "/yy", "/kk", "/tpreview"},
       "preview.tif",
       300000,
       2,
       Shorter},
      {"dcs", {"main", "/dcs", "/cc", "/mm", "/yy", "/kk", "/tpreview"}, "preview.tif", -1, 0, ""},
      // The mover reads both passes through the one open file and, before its result takes
      // the input's place, finds that the input is no longer the file it read: the input
      // stays as the change left it.
      {"move", {"atend", "/s"}, "atend.eps", 500000, 2, InputChanged},
      {"move", {"atend", "/s"}, "atend.eps", -1, 2, InputChanged},
  };
  for (const Change& K : Changes) {
    SCOPED_TRACE(K.Action + " with " + K.Input + (K.Cut < 0 ? " vanishing" : " cut"));
    const std::string Input = C("work/" + K.Input);
    const std::string Before = Get(Input);
    // Before the third read: the first two windows of the file, its header included, have
    // been read, the rest not yet.
    const int Status = RunChangingInput(K.Args, Input, 3, [&] {
      if (K.Cut < 0)
        fs::remove(Input);
      else
        fs::resize_file(Input, static_cast<std::uintmax_t>(K.Cut));
    });
    if (Status == -1)
      SKIP_TEST("no process can be traced here");
    EXPECT_EQ(Status, K.Status);
    EXPECT_TRUE(std::regex_match(Err(), std::regex(K.ErrRegex))) << Err();
    // What the action wrote is the beginning of what it would have written.
    const std::string Now = K.Cut < 0 ? "" : Before.substr(0, static_cast<std::size_t>(K.Cut));
    if (K.Action == "extract") {
      const std::string Ps = Get(C("work/out.eps")), Tiff = Get(C("work/out.tif"));
      EXPECT_EQ(Ps, Image.PS.substr(0, Ps.size()));
      EXPECT_EQ(Tiff, Image.TIFF.substr(0, Tiff.size()));
      EXPECT_EQ(Ps.size() + Tiff.size() < Image.PS.size() + Image.TIFF.size(), K.Cut >= 0);
    } else if (K.Action == "build" || K.Action == "dcs") {
      const std::string Built = Get(C("work/") + (K.Action == "build" ? "built.eps" : "main.eps"));
      ASSERT_GE(Built.size(), 30u);
      auto Field = [&Built](std::size_t At) {
        return static_cast<std::size_t>(static_cast<unsigned char>(Built[At]) |
                                        static_cast<unsigned char>(Built[At + 1]) << 8 |
                                        static_cast<unsigned char>(Built[At + 2]) << 16);
      };
      // The header names the bytes that are there; the changed file's are a beginning.
      const std::size_t TiffAt = Field(20), TiffLen = Field(24);
      EXPECT_EQ(TiffAt + TiffLen, Built.size());
      const std::string Changed =
          K.Action == "build" ? Built.substr(30, Field(8)) : Built.substr(TiffAt, TiffLen);
      EXPECT_EQ(Changed, Before.substr(0, Changed.size()));
      EXPECT_EQ(Changed.size() < Before.size(), K.Cut >= 0);
      if (K.Action == "build") {
        EXPECT_EQ(Built.substr(TiffAt), Image.TIFF);
      }
    } else {
      // Cut before its trailer, the file has nothing to move: the mover finds the change
      // before it says so.
      EXPECT_EQ(Out(), Banner() + "Reading C:\\WORK\\ATEND.EPS\r\n" +
                           (K.Cut < 0 ? "Rewriting C:\\WORK\\ATEND.EPS\r\n" : ""));
      EXPECT_EQ(HostFileExists(Input), K.Cut >= 0);
      EXPECT_FALSE(HostFileExists(C("work/atend.$$$")));
    }
    // Every other input as it was; the changed one as the change left it.
    for (const char* Out : {"out.eps", "out.tif", "built.eps", "main.eps", "atend.$$$"})
      fs::remove(C("work/") + Out);
    if (K.Cut >= 0) {
      EXPECT_EQ(Get(Input), Now);
    }
    Put(Input, Before);
    ExpectInputsIntact(K.Action);
  }
}

// The report of many files, held up by a full pipe on standard output while the files not
// yet reported vanish or are cut to 10 bytes: each file is then reported as it was, or as
// missing, or as too short, and the batch goes on to its end.
TEST_F(ChangingInputs, FilesThatVanishWhileTheReportRuns) {
  constexpr int Files = 1000;
  for (int I = 0; I < Files; ++I) {
    SectionFile Small{Pattern(50, 'p'), Pattern(static_cast<std::size_t>(I % 7), 't'), ""};
    Put(C("work/batch/f" + std::to_string(10000 + I) + ".eps"), Small.Bytes());
  }
  // Each file's report, from a run before anything changes.
  std::map<std::string, std::string> Full; // name -> its report
  const std::string Control = Vokt({"batch\\*"}).Out;
  const std::string Head = "Structure of C:\\WORK\\BATCH\\";
  for (std::size_t At = Control.find(Head); At != std::string::npos;) {
    const std::size_t Next = Control.find(Head, At + 1);
    const std::string Report = Control.substr(At, Next - At);
    // "Structure of C:\WORK\BATCH\F10000.EPS (1 of 1000)"
    Full[Report.substr(Head.size(), Report.find(' ', Head.size()) - Head.size())] = Report;
    At = Next;
  }
  ASSERT_EQ(Full.size(), static_cast<std::size_t>(Files));
  Launch L = VoktLaunch({"batch\\*"});
  L.ErrFile = Root + "/stderr";
  Process Run(L);
  // The pipe holds 64 KiB; the reports of all files take several times that.
  int Waiting = 0;
  ASSERT_TRUE(WaitUntil([&] {
    ioctl(Run.OutPipe(), FIONREAD, &Waiting);
    return Waiting >= 60000;
  })) << "the report did not fill the pipe";
  int Changed = 0;
  for (const auto& [Name, Report] : Full) {
    std::string Host = C("work/batch/f" + Name.substr(1, 5) + ".eps");
    if (++Changed % 2 == 0)
      fs::remove(Host);
    else
      fs::resize_file(Host, 10);
  }
  std::string All;
  char Buf[65536];
  for (ssize_t N; (N = read(Run.OutPipe(), Buf, sizeof Buf)) > 0;)
    All.append(Buf, static_cast<std::size_t>(N));
  // Files that vanished could not be opened: the batch goes on and ends with status 2.
  EXPECT_EQ(Run.Wait(), 2);
  const std::string Errors = Err();
  int Reported = 0, Missing = 0, Short = 0;
  for (const auto& [Name, Report] : Full) {
    const std::string Dos = "C:\\WORK\\BATCH\\" + Name;
    const bool Whole = All.find(Report) != std::string::npos;
    const bool Gone = Errors.find("VOKT: unable to open " + Dos + "\r\n") != std::string::npos;
    const bool Cut = Errors.find("VOKT: " + Dos + " is not an EPS file\r\n") != std::string::npos;
    EXPECT_EQ(Whole + Gone + Cut, 1) << Name;
    Reported += Whole;
    Missing += Gone;
    Short += Cut;
  }
  EXPECT_EQ(Reported + Missing + Short, Files);
  EXPECT_GT(Missing, 0);
  EXPECT_GT(Short, 0);
  fs::remove_all(C("work/batch"));
  ExpectInputsIntact("report");
}

} // namespace

namespace {

// The mover's temporary name is taken already, by what an earlier run or someone else left:
// the result never goes through a link into another file, and what cannot be replaced is
// reported before anything is written.
TEST_F(AccessFaults, ATemporaryNameThatIsTakenAlready) {
  struct Case {
    const char* Taken;
    std::function<void(const std::string&, const std::string&)> Make; // temporary, other file
    std::string Err;
  } const Cases[] = {
      // Anything but a regular file under the name is no file of this program's.
      {"by a link to another file",
       [](const std::string& T, const std::string& O) { fs::create_symlink(O, T); },
       "VOKT: unable to create D:\\ATEND.$$$\r\n"},
      {"by a second name of another file",
       [](const std::string& T, const std::string& O) { fs::create_hard_link(O, T); }, ""},
      {"by a file left behind",
       [](const std::string& T, const std::string&) { WriteHostFile(T, "stale"); }, ""},
      {"by a pipe", [](const std::string& T, const std::string&) { mkfifo(T.c_str(), 0644); },
       "VOKT: unable to create D:\\ATEND.$$$\r\n"},
      {"by a directory", [](const std::string& T, const std::string&) { fs::create_directory(T); },
       "VOKT: unable to create D:\\ATEND.$$$\r\n"},
      {"by a read-only file",
       [](const std::string& T, const std::string&) {
         WriteHostFile(T, "stale");
         fs::permissions(T, fs::perms(0444));
       },
       "VOKT: unable to create D:\\ATEND.$$$\r\n"},
  };
  const std::string Other = Pattern(5000, 'O');
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Taken);
    ResetDriveD();
    Put(D("other.eps"), Other);
    K.Make(D("atend.$$$"), D("other.eps"));
    RunResult R = Vokt({"d:atend", "/s"});
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_TRUE(Get(D("other.eps")) == Other) << "another file changed";
    EXPECT_FALSE(fs::is_symlink(D("atend.eps")));
    EXPECT_EQ(Get(D("atend.eps")), K.Err.empty() ? AtEndOut : AtEndIn);
    EXPECT_EQ(HostFileExists(D("atend.$$$")), !K.Err.empty());
    ExpectInputsIntact(K.Taken);
  }
}

} // namespace
