// An error on the command line stops every action that writes: a typo beside a file that
// exists leaves it byte for byte, and the run ends with status 2. The actions that write
// nothing run as they do without the typo, and end with 2 too.

#include "tests/e2e/tools.h"
#include "tests/support/e2e.h"

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

const std::string Fig = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n"
                        "2 2 6 6 rectfill\n%%EOF\n";
const std::string Deferred = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n"
                             "2 2 6 6 rectfill\n%%Trailer\n%%BoundingBox: 0 0 10 10\n";
const std::string NothingWritten = "VOKT: nothing written: the command line has errors\r\n";

struct Typo {
  std::vector<std::string> Words;
  std::string Err; // the parser's lines
};

const Typo Typos[] = {
    {{"/x"}, "VOKT: unknown command \"/x\"\r\n"},
    {{"/ix"}, "VOKT: syntax error \"/ix\"\r\n"},
    {{"second"}, "VOKT: EPS file name already specified \"second\"\r\n"},
    {{"/p0"}, "VOKT: /P takes a resolution of 1 to 2400 dpi, not \"0\"\r\n"},
    {{"/p2401"}, "VOKT: /P takes a resolution of 1 to 2400 dpi, not \"2401\"\r\n"},
    {{"/pabc"}, "VOKT: /P takes a resolution of 1 to 2400 dpi, not \"abc\"\r\n"},
    {{"/p", "300"},
     "VOKT: /P takes a resolution of 1 to 2400 dpi, not \"\"\r\n"
     "VOKT: EPS file name already specified \"300\"\r\n"},
    {{"/r7"}, "VOKT: syntax error \"/r7\"\r\n"},
    {{"/i", "-I"}, "VOKT: command \"I\" already specified\r\n"},
};

class CommandLineErrors : public E2E {
protected:
  void SetUp() override {
    E2E::SetUp();
    PutFiles();
  }

  // C:\WORK as every case begins with it.
  void PutFiles() {
    fs::remove_all(C("work"));
    fs::create_directories(C("work"));
    Put(C("work/fig.ps"), Fig);
    Put(C("work/fig.eps"), "an old FIG.EPS");
    Put(C("work/img.tif"), "a TIFF");
    Put(C("work/main.eps"), "an old MAIN.EPS");
    Put(C("work/atend.eps"), Deferred);
    Put(C("work/wide.eps"), Fig);
    Put(C("work/binary.eps"), EpsHeader(30, 5, 0, 0, 35, 6) + "%!PS\na TIFF");
    Put(C("work/out.tif"), "an old OUT.TIF");
  }

  // Every file under C:\WORK, by name.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> All;
    for (const fs::directory_entry& E : fs::recursive_directory_iterator(C("work")))
      All[E.path().string()] = Get(E.path());
    return All;
  }
};

TEST_F(CommandLineErrors, NoActionThatWritesRuns) {
  const struct {
    const char* What;
    std::vector<std::string> Args;
    bool Gs;
  } Actions[] = {
      {"a build", {"fig", "/b", "/efig.ps", "/timg"}, false},
      {"a rendered build", {"fig", "/b", "/efig.ps", "/r"}, true},
      {"a build with the exact box", {"fig", "/b", "/efig.ps", "/timg", "/a"}, true},
      {"a DCS file", {"main", "/dcs", "/cfig.ps"}, false},
      {"an extraction", {"binary", "/tout"}, false},
      {"moving comments", {"atend", "/s"}, false},
      {"an exact box", {"wide", "/a"}, true},
  };
  for (const auto& A : Actions) {
    if (A.Gs && ToolPath("gs").empty())
      continue;
    // Without a typo, the action writes.
    const auto Before = Files();
    RunResult Done = Vokt(A.Args);
    ASSERT_EQ(Done.Status, 0) << A.What << ": " << Done.Err;
    ASSERT_NE(Files(), Before) << A.What;
    for (const Typo& T : Typos) {
      SCOPED_TRACE(std::string(A.What) + " with " + T.Words[0]);
      PutFiles();
      const auto Kept = Files();
      std::vector<std::string> Args = A.Args;
      Args.insert(Args.end(), T.Words.begin(), T.Words.end());
      RunResult R = Vokt(Args);
      EXPECT_EQ(R.Out, Banner());
      EXPECT_EQ(R.Err, T.Err + NothingWritten);
      EXPECT_EQ(R.Status, 2);
      EXPECT_TRUE(Files() == Kept) << "a file changed";
    }
  }
}

// The report, the JSON report and the check write no file: they run as they would, and end
// with 2.
TEST_F(CommandLineErrors, ActionsThatWriteNothingRunAndEndWithTwo) {
  const struct {
    const char* What;
    std::vector<std::string> Args;
    bool Gs;
  } Actions[] = {
      {"a report", {"binary"}, false},
      {"a JSON report", {"binary", "/j"}, false},
      {"a check", {"wide", "/v"}, true},
  };
  for (const auto& A : Actions) {
    if (A.Gs && ToolPath("gs").empty())
      continue;
    const RunResult Clean = Vokt(A.Args);
    ASSERT_EQ(Clean.Status, 0) << Clean.Err;
    for (const Typo& T : Typos) {
      SCOPED_TRACE(std::string(A.What) + " with " + T.Words[0]);
      std::vector<std::string> Args = A.Args;
      Args.insert(Args.end(), T.Words.begin(), T.Words.end());
      const auto Kept = Files();
      RunResult R = Vokt(Args);
      EXPECT_EQ(R.Out, Clean.Out);
      EXPECT_EQ(R.Err, T.Err + Clean.Err);
      EXPECT_EQ(R.Status, 2);
      EXPECT_TRUE(Files() == Kept);
    }
  }
}

} // namespace
