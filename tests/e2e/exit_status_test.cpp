// The statuses that a script sees: 0 when every file was done, 1 when /v found a file that
// does not conform, 2 when anything else went wrong; a batch goes on past a file it cannot
// do and ends with 2.

#include "tests/e2e/tools.h"
#include "tests/support/e2e.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

const std::string Good = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n"
                         "0 0 10 10 rectfill\n%%EOF\n";
// Marks outside its box: /v finds that it does not conform.
const std::string Wide = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n"
                         "0 0 20 20 rectfill\n%%EOF\n";
const std::string Deferred = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n"
                             "2 2 6 6 rectfill\n%%Trailer\n%%BoundingBox: 0 0 10 10\n";

class ExitStatus : public E2E {
protected:
  void SetUp() override {
    E2E::SetUp();
    Put(C("work/binary.eps"), EpsHeader(30, 5, 0, 0, 35, 4) + "%!PS\nTIFF");
    Put(C("work/good.eps"), Good);
    Put(C("work/wide.eps"), Wide);
    Put(C("work/atend.eps"), Deferred);
    Put(C("work/text.txt"), "not PostScript");
    Put(C("work/img.tif"), "TIFF");
    fs::create_directories(C("work/good"));
    Put(C("work/good/a.eps"), Good);
    Put(C("work/good/b.eps"), Good);
    // A batch with a file that cannot be opened between two that can.
    fs::create_directories(C("work/mixed/b.eps"));
    Put(C("work/mixed/a.eps"), Deferred);
    Put(C("work/mixed/c.eps"), Deferred);
    fs::create_directories(C("work/checks"));
    Put(C("work/checks/good.eps"), Good);
    Put(C("work/checks/wide.eps"), Wide);
  }
};

struct Case {
  const char* What;
  std::vector<std::string> Args;
  int Status;
  bool Gs = false;
};

TEST_F(ExitStatus, OfEachAction) {
  const Case Cases[] = {
      {"the hint", {}, 0},
      {"a report", {"binary"}, 0},
      {"a report of a file without binary part", {"good"}, 0},
      {"a report of a file that is not an EPS", {"text.txt"}, 0},
      {"a report of a file that is not there", {"nosuch"}, 2},
      {"a JSON report of a file that is not there", {"nosuch", "/j"}, 2},
      {"an extraction", {"binary", "/eout", "/tout"}, 0},
      {"an extraction of a section that is not there", {"binary", "/wout"}, 2},
      {"an extraction from a file without binary part", {"good", "/eout"}, 2},
      {"a build", {"new", "/b", "/egood", "/timg"}, 0},
      {"a build whose preview is not there", {"new", "/b", "/egood", "/tnone"}, 2},
      {"a build without its source", {"new", "/b", "/tnone"}, 2},
      {"a DCS file", {"main", "/dcs", "/cgood"}, 0},
      {"a DCS file whose plate is not there", {"main", "/dcs", "/cgood", "/mnone"}, 2},
      {"moving comments", {"atend", "/s"}, 0},
      {"moving comments of a DOS EPS", {"binary", "/s"}, 2},
      {"a check that passes", {"good", "/v"}, 0, true},
      {"a check that fails", {"wide", "/v"}, 1, true},
      {"a check of a file that is not there", {"nosuch", "/v"}, 2, true},
      {"an exact box", {"good", "/a"}, 0, true},
      {"an exact box of a file that is not PostScript", {"text.txt", "/a"}, 2, true},
      {"no file name", {"/s"}, 2},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    if (K.Gs && ToolPath("gs").empty())
      continue;
    RunResult R = Vokt(K.Args);
    EXPECT_EQ(R.Status, K.Status) << R.Err;
  }
}

// A batch does every file it can, whatever it cannot do before or after, and ends with 2;
// the works side by side hand their failures on as one run after another would.
TEST_F(ExitStatus, OfABatch) {
  NEED_TOOLS("gs");
  const Case Cases[] = {
      {"a report of every file", {"good\\*"}, 0},
      {"moving the comments of every file", {"mixed\\*", "/s"}, 2},
      {"a report with a folder among the files", {"mixed\\*"}, 2},
      {"a check that finds a file that does not conform", {"checks\\*", "/v"}, 1},
      {"a check with a folder among the files", {"mixed\\*", "/v"}, 2},
      {"exact boxes with a folder among the files", {"mixed\\*", "/a"}, 2},
  };
  for (const char* Jobs : {"1", "4"}) {
    Env["VOKT_JOBS"] = Jobs;
    for (const Case& K : Cases) {
      SCOPED_TRACE(std::string(K.What) + " with " + Jobs + " jobs");
      Put(C("work/mixed/a.eps"), Deferred);
      Put(C("work/mixed/c.eps"), Deferred);
      RunResult R = Vokt(K.Args);
      EXPECT_EQ(R.Status, K.Status) << R.Err;
      if (K.Args[0] == "mixed\\*" && K.Args.size() > 1 && K.Args[1] != "/v") {
        // Both files around the folder were done.
        EXPECT_NE(Get(C("work/mixed/a.eps")), Deferred);
        EXPECT_NE(Get(C("work/mixed/c.eps")), Deferred);
      }
    }
  }
  // As a shell script sees it.
  RunResult R =
      RunProgram("/bin/sh", {"-c", "\"$0\" 'mixed\\*' /s >/dev/null 2>&1; echo $?", VOKT_BINARY},
                 C("work"), Env);
  EXPECT_EQ(R.Out, "2\n");
}

} // namespace
