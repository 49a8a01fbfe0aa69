// No silent nothing: wild cards that match nothing, a folder that is not there and a drive
// that names no folder each say so, once, in every action (and under /j as an object of its
// own); every refusal in a batch names its file.

#include "tests/e2e/tools.h"
#include "tests/support/e2e.h"
#include "tests/support/json_check.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class NoMatch : public E2E {};

struct Pattern {
  std::string Typed;
  std::string Name; // as the messages show it
  std::string Why;
};

const Pattern Patterns[] = {
    {"nomatch*.eps", "C:\\WORK\\NOMATCH*.EPS", "no file matches C:\\WORK\\NOMATCH*.EPS"},
    {"nodir\\*.eps", "C:\\WORK\\NODIR\\*.EPS", "no folder C:\\WORK\\NODIR"},
    {"nodir\\deeper\\*.eps", "C:\\WORK\\NODIR\\DEEPER\\*.EPS", "no folder C:\\WORK\\NODIR\\DEEPER"},
    {"q:\\*.eps", "Q:\\*.EPS", "drive Q: is not mapped (set VOKT_DRIVE_Q to a folder)"},
};

TEST_F(NoMatch, EveryActionSaysSo) {
  Put(C("work/other.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n");
  Put(C("work/img.tif"), "a TIFF");
  const struct {
    const char* What;
    std::vector<std::string> Switches; // after the pattern
    std::string Out;                   // after the banner
    bool Gs;
  } Actions[] = {
      {"the report", {}, "", false},
      {"an extraction", {"/tout"}, "", false},
      {"moving comments", {"/s"}, "", false},
      {"an exact box", {"/a"}, "", true},
      {"a check", {"/v"}, "0 files checked, 0 do not conform\r\n", true},
  };
  for (const auto& A : Actions) {
    if (A.Gs && ToolPath("gs").empty())
      continue;
    for (const Pattern& P : Patterns) {
      SCOPED_TRACE(std::string(A.What) + " of " + P.Typed);
      std::vector<std::string> Args = {P.Typed};
      Args.insert(Args.end(), A.Switches.begin(), A.Switches.end());
      RunResult R = Vokt(Args);
      EXPECT_EQ(R.Out, Banner() + A.Out);
      EXPECT_EQ(R.Err, "VOKT: " + P.Why + "\r\n");
      EXPECT_EQ(R.Status, 2);
    }
  }
  // The build's source.
  for (const Pattern& P : Patterns) {
    SCOPED_TRACE("a build from " + P.Typed);
    RunResult R = Vokt({"out\\", "/b", "/e" + P.Typed, "/timg"});
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, "VOKT: " + P.Why + "\r\n");
    EXPECT_EQ(R.Status, 2);
  }
}

// Under /j the script sees one object for the pattern, with its name and why.
TEST_F(NoMatch, TheJsonReportGivesAnObject) {
  for (const Pattern& P : Patterns) {
    SCOPED_TRACE(P.Typed);
    RunResult R = Vokt({P.Typed, "/j"});
    EXPECT_EQ(R.Err, "VOKT: " + P.Why + "\r\n");
    EXPECT_EQ(R.Status, 2);
    std::string Name = P.Name, Why = P.Why;
    for (std::string* S : {&Name, &Why})
      for (std::size_t At = 0; (At = S->find('\\', At)) != std::string::npos; At += 2)
        S->insert(At, "\\");
    EXPECT_EQ(R.Out, "{\"name\":\"" + Name +
                         "\",\"path\":null,\"size\":null,\"kind\":null,\"checksum\":null,"
                         "\"checksum_ok\":null,\"sections\":null,\"dsc\":null,\"tiff\":null,"
                         "\"wmf\":null,\"error\":\"" +
                         Why + "\"}\n");
  }
}

// A drive that names no folder, for a file that is read or created.
TEST_F(NoMatch, ADriveThatNamesNoFolder) {
  Put(C("work/fig.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n");
  Put(C("work/img.tif"), "a TIFF");
  Put(C("work/binary.eps"), EpsHeader(30, 5, 0, 0, 0, 0) + "%!PS\n");
  const std::string A = ": drive A: is not mapped (set VOKT_DRIVE_A to a folder)\r\n";
  const struct {
    std::vector<std::string> Args;
    std::string Err;
  } Cases[] = {
      {{"a:image"}, "VOKT: unable to open A:\\IMAGE.EPS" + A},
      {{"a:image", "/s"}, "VOKT: unable to open A:\\IMAGE.EPS" + A},
      {{"a:image", "/b", "/efig", "/timg"}, "VOKT: unable to create A:\\IMAGE.EPS" + A},
      {{"image", "/b", "/efig", "/ta:img"}, ""},
      {{"binary", "/ea:out"}, ""},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Args[0] + " " + K.Args.back());
    RunResult R = Vokt(K.Args);
    if (!K.Err.empty())
      EXPECT_EQ(R.Err, K.Err);
    else
      EXPECT_NE(R.Err.find(A), std::string::npos) << R.Err;
    EXPECT_EQ(R.Status, 2);
  }
}

// Each refusal in a batch names the file it refuses.
TEST_F(NoMatch, RefusalsInABatchNameTheirFiles) {
  fs::create_directories(C("work/b"));
  Put(C("work/b/one.eps"), EpsHeader(30, 5, 0, 0, 0, 0) + "%!PS\n");
  Put(C("work/b/two.eps"), "not PostScript");
  Put(C("work/b/three.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%Trailer\n"
                             "%%BoundingBox: 0 0 1 1\n");
  RunResult R = Vokt({"b\\*", "/s"});
  EXPECT_EQ(R.Err, "VOKT: C:\\WORK\\B\\ONE.EPS: input file must be an EPS without binary part\r\n"
                   "VOKT: C:\\WORK\\B\\TWO.EPS: input file must be an EPS without binary part\r\n");
  EXPECT_NE(R.Out.find("Rewriting C:\\WORK\\B\\THREE.EPS"), std::string::npos) << R.Out;
  EXPECT_EQ(R.Status, 2);
}

} // namespace
