// A batch gives the same run with one job and with eight: the same bytes on standard output
// and standard error, in the same order, and the same files. Files that are one file (a
// link, a hard link) are done once, as the first of them, and a gs that cannot be used is
// reported where the first file that needs it stands.

#include "tests/e2e/render_support.h"

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string Loose =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n10 10 50 50 rectfill\n";

struct Case {
  const char* Name;
  std::vector<std::string> Args;
  bool OldGs;           // a gs too old to use, and a file that is no PostScript first
  std::string Expected; // in the log, as one run writes it
  int Status;
};

const Case Cases[] = {
    {"exact boxes",
     {"*", "/a"},
     false,
     "C:\\WORK\\F2_.EPS is the same file as C:\\WORK\\F2.EPS: done once\r\n"
     "VOKT: cannot rewrite C:\\WORK\\F3.EPS: it has more than one name (hard links)\r\n"
     "C:\\WORK\\F3H.EPS is the same file as C:\\WORK\\F3.EPS: done once\r\n",
     2},
    {"checks",
     {"*", "/v"},
     false,
     "C:\\WORK\\F2_.EPS is the same file as C:\\WORK\\F2.EPS: done once\r\n",
     1},
    {"builds in place",
     {"c:\\work\\", "/b", "/e*", "/r"},
     false,
     "C:\\WORK\\F2_.EPS is the same file as C:\\WORK\\F2.EPS: done once\r\n",
     2},
    {"exact boxes, gs too old",
     {"*", "/a"},
     true,
     "VOKT: C:\\WORK\\A.EPS is not a PostScript file\r\n"
     "VOKT: Ghostscript 9.10.0 is too old: 9.50 or later is needed\r\n",
     2},
    {"checks, gs too old",
     {"*", "/v"},
     true,
     "  error: not a PostScript file\r\nChecking C:\\WORK\\F1.EPS (2 of 6)\r\n"
     "VOKT: Ghostscript 9.10.0 is too old: 9.50 or later is needed\r\n",
     2},
    {"builds, gs too old",
     {"out\\", "/b", "/e*", "/r"},
     true,
     "VOKT: C:\\WORK\\A.EPS has no bounding box: nothing to render\r\n"
     "VOKT: Ghostscript 9.10.0 is too old: 9.50 or later is needed\r\n",
     2},
};

class OneJobOrEight : public E2E {
protected:
  void SetUp() override {
    E2E::SetUp();
    Env["TMPDIR"] = Root;
  }

  // F1 and F2 with boxes to make exact, F2_ a link to F2, F3H a second name of F3; and a
  // file that is no PostScript, first in the batch's order.
  void Reset() {
    fs::remove_all(C("work"));
    fs::create_directories(C("work/out"));
    for (const char* Name : {"f1.eps", "f2.eps", "f3.eps"})
      Put(C("work/") + Name, Loose);
    fs::create_symlink("f2.eps", C("work/f2_.eps"));
    fs::create_hard_link(C("work/f3.eps"), C("work/f3h.eps"));
    Put(C("work/a.eps"), "no PostScript\n");
  }

  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> S;
    for (const fs::directory_entry& E : fs::recursive_directory_iterator(C("work")))
      if (E.is_regular_file())
        S[fs::relative(E.path(), C("work")).string()] = Get(E.path());
    return S;
  }

  // Both channels into one file, as a log takes them; the status.
  int Logged(const std::vector<std::string>& Args, std::string& Log) {
    const std::string LogFile = Root + "/log";
    const int Fd = open(LogFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    Launch L = VoktLaunch(Args);
    L.OutFd = L.ErrFd = Fd;
    Process P(L);
    close(Fd);
    const int Status = P.Wait();
    Log = Get(LogFile);
    return Status;
  }
};

TEST_F(OneJobOrEight, TheSameBytesAndFiles) {
  NEED_TOOLS("gs");
  const std::string OldGs = Root + "/old-gs";
  Put(OldGs, "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 9.10.0; exit 0; fi\nexit 1\n");
  fs::permissions(OldGs, fs::perms::owner_all);
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    if (K.OldGs)
      Env["VOKT_GS"] = OldGs;
    else
      Env.erase("VOKT_GS");
    std::map<std::string, std::string> Logs;
    std::map<std::string, int> Statuses;
    std::map<std::string, std::map<std::string, std::string>> Made;
    for (const char* Jobs : {"1", "8"}) {
      Env["VOKT_JOBS"] = Jobs;
      Reset();
      Statuses[Jobs] = Logged(K.Args, Logs[Jobs]);
      Made[Jobs] = Files();
    }
    EXPECT_EQ(Logs["1"], Logs["8"]);
    EXPECT_EQ(Statuses["1"], Statuses["8"]);
    EXPECT_EQ(Statuses["1"], K.Status);
    EXPECT_TRUE(Made["1"] == Made["8"]);
    EXPECT_NE(Logs["1"].find(K.Expected), std::string::npos) << Logs["1"];
  }
}

// A batch of more files than VOKT may open descriptors, whose first file takes longest: the
// later files' output waits for its turn without a descriptor each, and every file is done.
TEST_F(OneJobOrEight, ABatchLargerThanTheDescriptorLimit) {
  NEED_TOOLS("gs", "prlimit");
  fs::create_directories(C("work"));
  Put(C("work/a000.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
                          "0 1 3000000 { pop } for 10 10 50 50 rectfill\n");
  for (int I = 1; I <= 150; ++I)
    Put(C("work/f" + std::to_string(1000 + I) + ".eps"), Loose);
  std::string Want = "VOKT 2.0A  PC EPS file utility\r\n\r\n";
  for (int I = 0; I <= 150; ++I)
    Want += "Rewriting C:\\WORK\\" +
            (I == 0 ? std::string("A000") : "F" + std::to_string(1000 + I)) + ".EPS (" +
            std::to_string(I + 1) +
            " of 151)\r\n  %%BoundingBox: 0 0 100 100 becomes 9 9 61 61\r\n";
  const std::map<std::string, std::string> Before = Files();
  // With many jobs, each lane's gs worker holds descriptors in the batch's process too.
  for (const char* Jobs : {"4", "15"}) {
    SCOPED_TRACE(Jobs);
    for (const auto& [Name, Bytes] : Before)
      Put(C("work/" + Name), Bytes);
    Env["VOKT_JOBS"] = Jobs;
    Launch L = VoktLaunch({});
    L.Binary = "/usr/bin/prlimit";
    L.Args = {"--nofile=40:40", VOKT_BINARY, "*", "/a"};
    const RunResult R = Process(L).Finish();
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out, Want);
  }
}

} // namespace
