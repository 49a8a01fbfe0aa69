// VOKT as a Linux user meets it: the default drives (C: the working folder, Z: the host
// root) at any depth, file names with blanks and UTF-8 bytes, --help and --version, the
// help text without a terminal, and a working folder with a twin that differs in case.

#include "tests/e2e/tools.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

const std::string Banner1 = "VOKT " VOKT_VERSION "  PC EPS file utility\r\n";

// A DOS EPS: PostScript at 30 (40 bytes), TIFF at 70 (12 bytes).
const std::string Tiff = std::string("II*\0", 4) + "tiff-bytes";
const std::string Eps =
    EpsHeader(30, 40, 0, 0, 70, static_cast<int>(Tiff.size())) + std::string(40, 'p') + Tiff;
const std::string EpsSections = "  PostScript section starting at offset 30\r\n"
                                "                                   size 40\r\n\r\n"
                                "  TIFF section starting at offset 70\r\n"
                                "                             size 14\r\n\r\n"
                                "  no WMF section\r\n\r\n";

const std::string AtEnd = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: (atend)\r\n%%EndComments\r\n"
                          "showpage\r\n%%Trailer\r\n%%BoundingBox: 0 0 10 20\r\n%%EOF\r\n";
const std::string Moved = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 10 20\r\n%%EndComments\r\n"
                          "showpage\r\n%%Trailer\r\n%%EOF\r\n";

// Place: where the file stands in a batch of more than one, as " (1 of 2)".
std::string Report(const std::string& Name, const std::string& Place = "") {
  return "Structure of " + Name + Place + "\r\n\r\n" + EpsSections;
}

std::string Extracted(const std::string& Name, const std::string& Tif) {
  return "Processing " + Name + "\r\nWriting TIFF section in " + Tif + "\r\n*\r\n\r\n";
}

// The host path of a folder in DOS form as it reads on Z:, the host root.
std::string OnZ(const std::string& HostFolder) {
  std::string Dos = "Z:" + fs::canonical(HostFolder).string() + "\\";
  for (char& Ch : Dos)
    Ch = Ch == '/' ? '\\' : Ch >= 'a' && Ch <= 'z' ? static_cast<char>(Ch - 'a' + 'A') : Ch;
  return Dos;
}

// No VOKT_DRIVE_C: the drives a user gets without setting anything.
class DefaultDrives : public E2E {
protected:
  void SetUp() override {
    E2E::SetUp();
    Env.erase("VOKT_DRIVE_C");
  }
};

TEST_F(DefaultDrives, AWorkingFolderNestedDeepIsDriveCForRelativeNames) {
  std::string Deep = Root + "/newcomer/home/user/projects";
  while (Deep.size() < 120)
    Deep += "/graphics-tools";
  ASSERT_GE(Deep.size(), 120u);
  Put(Deep + "/pics/image.eps", Eps);
  Put(Deep + "/pics/img.eps", "%!PS-Adobe-3.0 EPSF-3.0\r\n");
  Put(Deep + "/pics/img.tif", Tiff);
  fs::create_directories(Deep + "/out");

  RunResult R = Vokt({"pics/image"}, Deep);
  EXPECT_EQ(R.Out, Banner() + Report("C:\\PICS\\IMAGE.EPS"));
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(R.Status, 0);

  R = Vokt({"pics\\image.eps", "/tout\\"}, Deep);
  EXPECT_EQ(R.Out, Banner() + Extracted("C:\\PICS\\IMAGE.EPS", "C:\\OUT\\IMAGE.TIF"));
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(Get(Deep + "/out/image.tif"), Tiff);

  R = Vokt({"built", "/b", "/epics/img", "/tpics/img"}, Deep);
  EXPECT_EQ(R.Out, Banner() + "Building C:\\BUILT.EPS\r\n"
                              "Reading PostScript section from C:\\PICS\\IMG.EPS\r\n*\r\n"
                              "Reading TIFF section from C:\\PICS\\IMG.TIF\r\n*\r\n");
  EXPECT_EQ(R.Err, "");
  const std::string Built = Get(Deep + "/built.eps");
  ASSERT_EQ(Built.size(), 30u + 25u + Tiff.size());
  EXPECT_EQ(Built.substr(55), Tiff);

  // From a folder below, C: is that folder: the names stay short however deep it lies.
  R = Vokt({"image"}, Deep + "/pics");
  EXPECT_EQ(R.Out, Banner() + Report("C:\\IMAGE.EPS"));
}

TEST_F(DefaultDrives, ZReachesAbsolutePathsAndDotDotStopsAtTheRootOfC) {
  const std::string Work = C("work");
  Put(Root + "/elsewhere/logo.eps", Eps);
  Put(Work + "/image.eps", Eps);
  const std::string Logo = OnZ(Root + "/elsewhere") + "LOGO.EPS";
  struct Case {
    std::string Name;
    std::string Full;
  } const Cases[] = {
      {"z:" + Root + "/elsewhere/logo.eps", Logo},
      {"Z:" + Root + "/elsewhere/LOGO", Logo},
      {"..\\..\\image", "C:\\IMAGE.EPS"},
      {"../image.eps", "C:\\IMAGE.EPS"},
      {"\\..\\image", "C:\\IMAGE.EPS"},
      {"c:..\\image", "C:\\IMAGE.EPS"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    RunResult R = Vokt({K.Name}, Work);
    EXPECT_EQ(R.Out, Banner() + Report(K.Full));
    EXPECT_EQ(R.Err, "");
  }
  // The TIFF of a file in the working folder, written to an absolute host path; a word
  // beginning with "/" is a switch, so the path goes behind z:.
  RunResult R = Vokt({"image", "/tz:" + Root + "/elsewhere/out.tif"}, Work);
  EXPECT_EQ(R.Out, Banner() + Extracted("C:\\IMAGE.EPS", OnZ(Root + "/elsewhere") + "OUT.TIF"));
  EXPECT_EQ(Get(Root + "/elsewhere/out.tif"), Tiff);
  // VOKT_DRIVE_Z moves Z: elsewhere.
  Env["VOKT_DRIVE_Z"] = Root + "/elsewhere";
  R = Vokt({"z:logo"}, Work);
  EXPECT_EQ(R.Out, Banner() + Report("Z:\\LOGO.EPS"));
}

// The shell passes each name whole: blanks and bytes beyond ASCII stay in it, through the
// report, the extraction, a wild card and the move of comments.
TEST_F(DefaultDrives, FileNamesWithBlanksAndUtf8Bytes) {
  const std::string Work = C("work");
  Put(Work + "/My Drawing.eps", Eps);
  Put(Work + "/Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0.eps", Eps);
  struct Case {
    std::string Name;
    std::string Full;
    std::string Tif;
    std::string HostTif;
  } const Cases[] = {
      {"My Drawing.eps", "C:\\MY DRAWING.EPS", "C:\\MY DRAWING.TIF", "my drawing.tif"},
      {"Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0", "C:\\CAF\xc3\xa9 D\xc3\xa9J\xc3\xa0.EPS",
       "C:\\CAF\xc3\xa9 D\xc3\xa9J\xc3\xa0.TIF", "caf\xc3\xa9 d\xc3\xa9j\xc3\xa0.tif"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    RunResult R = Vokt({K.Name}, Work);
    EXPECT_EQ(R.Out, Banner() + Report(K.Full));
    EXPECT_EQ(R.Err, "");
    R = Vokt({K.Name, "/t"}, Work);
    EXPECT_EQ(R.Out, Banner() + Extracted(K.Full, K.Tif));
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(Get(Work + "/" + K.HostTif), Tiff);
  }
  RunResult All = Vokt({"*.eps"}, Work);
  EXPECT_NE(All.Out.find(Report("C:\\MY DRAWING.EPS", " (2 of 2)")), std::string::npos);
  EXPECT_NE(All.Out.find(Report(Cases[1].Full, " (1 of 2)")), std::string::npos);
  EXPECT_EQ(All.Err, "");

  const std::string Pure[] = {"my pure file.eps", "D\xc3\xa9j\xc3\xa0 vu.eps"};
  for (const std::string& Name : Pure) {
    SCOPED_TRACE(Name);
    Put(Work + "/" + Name, AtEnd);
    RunResult R = Vokt({Name, "/s"}, Work);
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(Get(Work + "/" + Name), Moved);
  }
  // Unquoted, the name is three: the command line has errors, and nothing is written.
  EXPECT_EQ(Vokt({"my", "pure", "file.eps", "/s"}, Work).Err,
            "VOKT: EPS file name already specified \"pure\"\r\n"
            "VOKT: EPS file name already specified \"file.eps\"\r\n"
            "VOKT: nothing written: the command line has errors\r\n");
}

class HostConventions : public E2E {};

// The working directory is read by its own host path, never through a sibling that differs
// from it only in case, with C: mapped explicitly around both.
TEST_F(HostConventions, TheWorkingFolderWinsOverItsCaseTwin) {
  const std::string Own = C("case/work"), Twin = C("case/WORK");
  Put(Own + "/image.eps", Eps);
  Put(Twin + "/image.eps", EpsHeader(30, 1, 0, 0, 0, 0) + "p");
  RunResult R = Vokt({"image", "/t"}, Own);
  EXPECT_EQ(R.Out, Banner() + Extracted("C:\\CASE\\WORK\\IMAGE.EPS", "C:\\CASE\\WORK\\IMAGE.TIF"));
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(Get(Own + "/image.tif"), Tiff);
  EXPECT_FALSE(HostFileExists(Twin + "/image.tif"));
  R = Vokt({"C:\\CASE\\WORK\\IMAGE"}, Own);
  EXPECT_EQ(R.Out, Banner() + Report("C:\\CASE\\WORK\\IMAGE.EPS"));
}

// The whole help text as the viewer's printout writes it.
std::string HelpText() {
  RunResult R = RunProgram(VOKT_BINARY, {"--help"}, "/", {});
  return R.Out;
}

TEST_F(HostConventions, HelpAndVersionAreWholeArgumentsInAnyPosition) {
  const std::string Help = HelpText();
  std::size_t Lines = 0;
  for (std::size_t At = 0; (At = Help.find("\r\n", At)) != std::string::npos; At += 2)
    ++Lines;
  EXPECT_EQ(Lines, 330u);
  EXPECT_EQ(Help.rfind("VOKT is a program for the manipulation of PC EPS files.\r\n\r\n", 0), 0u);
  const std::string Last = "\r\n     The source and its README come with every copy of VOKT.\r\n";
  ASSERT_GT(Help.size(), Last.size());
  EXPECT_EQ(Help.substr(Help.size() - Last.size()), Last);
  Put(C("work/image.eps"), Eps);
  struct Case {
    std::vector<std::string> Args;
    std::string Out;
  } const Cases[] = {
      {{"--help"}, Help},
      {{"image", "/t", "--help"}, Help},
      {{"/x", "--help", "--version"}, Help},
      {{"--version"}, Banner1},
      {{"image", "/t", "--version", "--help"}, Banner1},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Args.back());
    RunResult R = Vokt(K.Args);
    EXPECT_EQ(R.Out, K.Out);
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
  }
  EXPECT_FALSE(HostFileExists(C("work/image.tif")));
  // Anything else that begins with "-" stays a switch (-help points to --help: Messages).
  for (const char* Other : {"--Help", "--helpx", "--version=1"}) {
    SCOPED_TRACE(Other);
    RunResult R = Vokt({Other});
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, "VOKT: unknown command \"" + std::string(Other) +
                         "\"\r\nVOKT: you must specify the name of an EPS file\r\n");
  }
}

TEST_F(HostConventions, HelpIntoAPipeAndWithoutATerminal) {
  NEED_TOOLS("bash", "head", "setsid");
  const std::string Help = HelpText();
  // Once head has gone, writing the rest fails as any write into a closed pipe does; head
  // has what it asked for, and nothing goes to standard error.
  RunResult R = RunProgram(ToolPath("bash"), {"-c", "\"$0\" --help | head -n 3", VOKT_BINARY},
                           C("work"), Env);
  EXPECT_EQ(R.Out, Help.substr(0, Help.find("\r\n\r\n") + 4) + "With VOKT you can:\r\n");
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(R.Status, 0);
  // A new session has no terminal: "vokt ?" writes the text after the banner and a line
  // that says so.
  for (const char* Help1 : {"?", "/?"}) {
    SCOPED_TRACE(Help1);
    R = RunProgram(ToolPath("setsid"), {"-w", VOKT_BINARY, "image", Help1}, C("work"), Env);
    EXPECT_EQ(R.Out, Banner() +
                         "The help viewer needs a terminal of at least 80x24, and there is none; "
                         "here is the text of \"vokt --help\".\r\n\r\n" +
                         Help);
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
  }
}

} // namespace
