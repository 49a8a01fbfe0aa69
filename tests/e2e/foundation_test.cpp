// The program's entry, command line, name completion, wild cards and structure report,
// run as a user runs them.

#include "tests/support/e2e.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every row of ParseMessages ends with this line, because none of them passes a file name: the
// complaint about the switch does not stop the check for a name.
const std::string NoMain = "VOKT: you must specify the name of an EPS file\r\n";

// Place: where the file stands in a batch of more than one, as " (1 of 2)".
std::string Report(const std::string& Name, const std::string& Sections,
                   const std::string& Place = "") {
  // Place goes directly after the name, so the caller supplies its leading space.
  return "Structure of " + Name + Place + "\r\n\r\n" + Sections;
}

// A DOS EPS of 992 bytes: PostScript at 30 (800 bytes), TIFF at 830 (162 bytes).
std::string SampleEps() {
  // The header takes offset and length pairs, and the data must be laid out to match: 30 + 800 =
  // 830, where the TIFF bytes begin, and 830 + 162 = 992, the end of the file. The middle pair is
  // zero, which the report shows as "no WMF section".
  return EpsHeader(30, 800, 0, 0, 830, 162) + std::string(800, 'p') + std::string(162, 't');
}

// The padding puts each size under its offset, so it depends on the length of the section's name.
// Tests compare this text byte for byte, including the blank line after each section.
const std::string SampleSections = "  PostScript section starting at offset 30\r\n"
                                   "                                   size 800\r\n\r\n"
                                   "  TIFF section starting at offset 830\r\n"
                                   "                             size 162\r\n\r\n"
                                   "  no WMF section\r\n\r\n";

class Foundation : public E2E {};

TEST_F(Foundation, NoParametersPrintsTheHint) {
  RunResult R = Vokt({});
  EXPECT_EQ(R.Out, Banner() + "Type \"vokt ?\" for help\r\n");
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(R.Status, 0);
}

// A switch that is not recognised is "unknown", and a prefix such as "/d" or "-dc" does not count
// as "dcs"; a recognised one with extra text is a "syntax error". Both messages quote the argument
// as typed, while a repeated command is named by its capital letter alone. In the last row "/kx"
// is reported as a repeat, so that check comes before the one for extra text.
TEST_F(Foundation, ParseMessages) {
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  } const Cases[] = {
      {{"/x"}, "VOKT: unknown command \"/x\"\r\n" + NoMain},
      {{"/d"}, "VOKT: unknown command \"/d\"\r\n" + NoMain},
      {{"-dc"}, "VOKT: unknown command \"-dc\"\r\n" + NoMain},
      {{"/"}, "VOKT: unknown command \"/\"\r\n" + NoMain},
      {{"-"}, "VOKT: unknown command \"-\"\r\n" + NoMain},
      {{"/dcsx"}, "VOKT: syntax error \"/dcsx\"\r\n" + NoMain},
      {{"/Bx"}, "VOKT: syntax error \"/Bx\"\r\n" + NoMain},
      {{"/ix"}, "VOKT: syntax error \"/ix\"\r\n" + NoMain},
      {{"/i", "-I"}, "VOKT: command \"I\" already specified\r\n" + NoMain},
      {{"/k", "/kx"}, "VOKT: command \"K\" already specified\r\n" + NoMain},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Args[0]);
    RunResult R = Vokt(C.Args);
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, C.Err);
    // Each present row has a message and so expects 2; the 0 is for a row whose Err is empty.
    EXPECT_EQ(R.Status, C.Err.empty() ? 0 : 2);
  }
}

// Only one.eps is created, so the report can appear only if the first name survives the second.
// The message repeats "Two.eps" as typed, whereas the report shows the completed name in capitals.
TEST_F(Foundation, SecondFileNameIsReportedAndTheFirstKept) {
  Put(C("work/one.eps"), SampleEps());
  RunResult R = Vokt({"one", "Two.eps", "/c"});
  EXPECT_EQ(R.Err, "VOKT: EPS file name already specified \"Two.eps\"\r\n");
  EXPECT_EQ(R.Out, Banner() + Report("C:\\WORK\\ONE.EPS", SampleSections));
}

TEST_F(Foundation, ReportsTheSectionsOfOneFile) {
  Put(C("work/image.eps"), SampleEps());
  const std::vector<std::vector<std::string>> Lines = {
      {"image"}, {"IMAGE.EPS"}, {"image", "/i"}, {"-I", "image"}};
  for (const auto& Args : Lines) {
    SCOPED_TRACE(Args[0]);
    RunResult R = Vokt(Args);
    EXPECT_EQ(R.Out, Banner() + Report("C:\\WORK\\IMAGE.EPS", SampleSections));
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
  }
}

TEST_F(Foundation, NameCompletion) {
  Put(C("work/image.eps"), SampleEps());
  Put(C("work/image.ps"), SampleEps());
  // This file has no extension, and its folder's name contains a dot. The matching row expects the
  // name to stay without ".EPS"; a completed name would find no file here.
  Put(C("v1.0/image"), SampleEps());
  std::filesystem::create_directories(C("work/sub"));
  // D: gets \WORK as its current directory, so "d:pict", which has no leading backslash, becomes
  // D:\WORK\PICT.EPS.
  MapDrive('D', "\\WORK");
  Put(Drive('D', "work/pict.eps"), SampleEps());
  struct Case {
    std::vector<std::string> Args;
    // The starting folder, relative to the root of C:; an empty string starts the program in the
    // root itself.
    std::string Cwd;
    std::string Name;
  } const Cases[] = {
      {{"image.ps"}, "work", "C:\\WORK\\IMAGE.PS"},
      {{"..\\image"}, "work/sub", "C:\\WORK\\IMAGE.EPS"},
      {{"../image"}, "work/sub", "C:\\WORK\\IMAGE.EPS"},
      {{"image"}, "v1.0", "C:\\V1.0\\IMAGE"},
      {{"d:pict"}, "work", "D:\\WORK\\PICT.EPS"},
      {{"\\work\\image"}, "", "C:\\WORK\\IMAGE.EPS"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Args[0]);
    RunResult R = Vokt(K.Args, C(K.Cwd));
    EXPECT_EQ(R.Out, Banner() + Report(K.Name, SampleSections));
    EXPECT_EQ(R.Err, "");
  }
}

// An empty file name is completed like any other: the current directory of D:, then nothing, then
// ".EPS". The folder exists, so it is the file that cannot be opened.
TEST_F(Foundation, BareDriveGetsTheDefaultExtension) {
  MapDrive('D', "\\WORK");
  std::filesystem::create_directories(Drive('D', "work"));
  RunResult R = Vokt({"d:"});
  EXPECT_EQ(R.Out, Banner());
  EXPECT_EQ(R.Err, "VOKT: unable to open D:\\WORK\\.EPS\r\n");
}

// A bare "*" takes the default extension and so selects the same two files as "*.eps", while "*.*"
// also reaches names with another extension or none.
TEST_F(Foundation, WildCardsRunOncePerMatch) {
  Put(C("work/a.eps"), SampleEps());
  Put(C("work/b.eps"), "%!PS-Adobe-3.0\n");
  Put(C("work/c.tif"), "II*");
  Put(C("work/noext"), "x");
  RunResult Star = Vokt({"*"});
  RunResult Eps = Vokt({"*.eps"});
  RunResult All = Vokt({"*.*"});
  RunResult None = Vokt({"*.xyz"});
  for (const RunResult* R : {&Star, &Eps}) {
    // The count includes B.EPS, although that file yields a message instead of a report. A search
    // is used because this report is not the only output of the batch.
    EXPECT_NE(R->Out.find(Report("C:\\WORK\\A.EPS", SampleSections, " (1 of 2)")),
              std::string::npos);
    EXPECT_EQ(R->Err, "VOKT: C:\\WORK\\B.EPS is an EPS file without binary part\r\n");
  }
  EXPECT_NE(All.Err.find("VOKT: C:\\WORK\\C.TIF is not an EPS file\r\n"), std::string::npos);
  EXPECT_NE(All.Err.find("VOKT: C:\\WORK\\NOEXT is not an EPS file\r\n"), std::string::npos);
  EXPECT_EQ(None.Out, Banner());
  EXPECT_EQ(None.Err, "VOKT: no file matches C:\\WORK\\*.XYZ\r\n");
  // A missing folder has its own message, distinct from a folder in which nothing matches. Joining
  // the two streams shows that nothing else was printed on either.
  RunResult Missing = Vokt({"\\nodir\\*.eps"});
  EXPECT_EQ(Missing.Out + Missing.Err, Banner() + "VOKT: no folder C:\\NODIR\r\n");
}

// A directory that matches the pattern is tried like a file, fails to open and still counts: the
// long-named file is "1 of 2" because SUB.EPS is the other.
TEST_F(Foundation, WildCardsReachDirectoriesAndLongNames) {
  std::filesystem::create_directories(C("work/sub.eps"));
  Put(C("work/A Long Name.eps"), SampleEps());
  RunResult R = Vokt({"*.eps"});
  EXPECT_NE(R.Err.find("VOKT: unable to open C:\\WORK\\SUB.EPS\r\n"), std::string::npos);
  EXPECT_NE(R.Out.find(Report("C:\\WORK\\A LONG NAME.EPS", SampleSections, " (1 of 2)")),
            std::string::npos);
}

TEST_F(Foundation, ClassifiesShortAndForeignFiles) {
  // The first four bytes of a binary header. The rows that use it are 4 + 16 = 20 and 4 + 25 = 29
  // bytes long, the second just one byte short of the 30-byte header, and neither is accepted as
  // an EPS file. Text files need only "%!" at the very start, so a leading space or a UTF-8 byte
  // order mark disqualifies them.
  const std::string Marker = EpsHeader(0, 0, 0, 0, 0, 0).substr(0, 4);
  struct Case {
    std::string Bytes;
    std::string Verdict;
  } const Cases[] = {
      {"", " is not an EPS file"},
      {"%", " is not an EPS file"},
      {"%!", " is an EPS file without binary part"},
      {"%!" + std::string(27, 'x'), " is an EPS file without binary part"},
      {"%!PS-Adobe-3.0 EPSF-3.0\r\n" + std::string(40, 'x'), " is an EPS file without binary part"},
      {"%%" + std::string(40, 'x'), " is not an EPS file"},
      {" %!", " is not an EPS file"},
      {"\xEF\xBB\xBF%!PS", " is not an EPS file"},
      {Marker + std::string(16, '\0'), " is not an EPS file"},
      {Marker + std::string(25, '\0'), " is not an EPS file"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(std::to_string(K.Bytes.size()) + " bytes");
    Put(C("work/x.eps"), K.Bytes);
    RunResult R = Vokt({"x"});
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, "VOKT: C:\\WORK\\X.EPS" + K.Verdict + "\r\n");
    // A verdict on the file's kind is not an error status, unlike a file that cannot be opened,
    // which gives 2.
    EXPECT_EQ(R.Status, 0);
  }
}

TEST_F(Foundation, ReportsSenselessHeadersWithoutRefusing) {
  // File of 200 bytes; each row is one PostScript section.
  struct Case {
    // A section passes when its offset is at least 30, past the header, and offset + length lies
    // from 30 to 200. So 30 + 170 = 200 passes and 30 + 171 = 201 does not. Negative lengths
    // follow the same sum: 100 - 70 = 30 passes, 100 - 71 = 29 does not. The row with 0x7FFFFFFF
    // has a sum too large for a 32-bit int and must still be reported as corrupted.
    int Offset, Length;
    bool Corrupted;
  } const Cases[] = {
      {30, 170, false}, {30, 171, true},         {200, 1, true},    {29, 10, true},
      {0, 10, true},    {100, -1, false},        {100, -70, false}, {100, -71, true},
      {-5, 10, true},   {100, 0x7FFFFFFF, true}, {199, 1, false},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(std::to_string(K.Offset) + "+" + std::to_string(K.Length));
    std::string Bytes = EpsHeader(K.Offset, K.Length, 0, 0, 0, 0, 0x1234);
    // Padding fixes the file size at 200, the upper bound that the rows are built around.
    Bytes.resize(200, 'x');
    Put(C("work/x.eps"), Bytes);
    RunResult R = Vokt({"x"});
    std::string Sections = "  PostScript section starting at offset " + std::to_string(K.Offset) +
                           "\r\n                                   size " +
                           std::to_string(K.Length) + "\r\n" +
                           (K.Corrupted ? "  PostScript section corrupted\r\n" : "") +
                           "\r\n  no TIFF section\r\n\r\n  no WMF section\r\n\r\n";
    EXPECT_EQ(R.Out, Banner() + Report("C:\\WORK\\X.EPS", Sections));
  }
}

// Offset and length both zero mean that the section is absent, not corrupted; offset 0 with length
// 10 in the test above is corrupted.
TEST_F(Foundation, ProvisionalHeaderReportsNoSections) {
  Put(C("work/x.eps"), EpsHeader(0, 0, 0, 0, 0, 0));
  RunResult R = Vokt({"x"});
  EXPECT_EQ(R.Out, Banner() + Report("C:\\WORK\\X.EPS", "  no PostScript section\r\n\r\n"
                                                        "  no TIFF section\r\n\r\n"
                                                        "  no WMF section\r\n\r\n"));
}

TEST_F(Foundation, UnopenableFiles) {
  std::filesystem::create_directories(C("work/dir.eps"));
  RunResult Missing = Vokt({"missing"});
  RunResult Dir = Vokt({"dir.eps"});
  RunResult NoDrive = Vokt({"q:\\x.eps"});
  EXPECT_EQ(Missing.Err, "VOKT: unable to open C:\\WORK\\MISSING.EPS\r\n");
  EXPECT_EQ(Dir.Err, "VOKT: unable to open C:\\WORK\\DIR.EPS\r\n");
  EXPECT_EQ(
      NoDrive.Err,
      "VOKT: unable to open Q:\\X.EPS: drive Q: is not mapped (set VOKT_DRIVE_Q to a folder)\r\n");
  // Whatever the cause, the banner is still printed, nothing else reaches standard output, and the
  // status is 2.
  for (const RunResult* R : {&Missing, &Dir, &NoDrive}) {
    EXPECT_EQ(R->Out, Banner());
    EXPECT_EQ(R->Status, 2);
  }
}

TEST_F(Foundation, ReadOnlyFilesAreReported) {
  Put(C("work/ro.eps"), SampleEps());
  std::filesystem::permissions(C("work/ro.eps"), std::filesystem::perms::owner_read);
  // The folder loses write permission too, so the report must manage with reading alone; execute
  // permission stays because a file in the folder cannot be reached without it.
  std::filesystem::permissions(C("work"), std::filesystem::perms::owner_read |
                                              std::filesystem::perms::owner_exec);
  RunResult R = Vokt({"ro"});
  EXPECT_EQ(R.Out, Banner() + Report("C:\\WORK\\RO.EPS", SampleSections));
  EXPECT_EQ(R.Err, "");
}

TEST_F(Foundation, StandardOutputOnAFullDiskIsFatal) {
  Put(C("work/image.eps"), SampleEps());
  // A shell is the simplest way to hand the program /dev/full as standard output.
  RunResult R =
      RunProgram("/bin/sh", {"-c", std::string(VOKT_BINARY) + " image >/dev/full"}, C("work"), Env);
  // The shell returns the status of its last command, so this is the program's own status.
  EXPECT_EQ(R.Status, 101);
}

TEST_F(Foundation, PlateSwitchWithoutDcsRunsTheReport) {
  Put(C("work/image.eps"), SampleEps());
  RunResult R = Vokt({"image", "/cimage_c.eps"});
  EXPECT_EQ(R.Out, Banner() + Report("C:\\WORK\\IMAGE.EPS", SampleSections));
}

TEST_F(Foundation, LongNamesAreNeverCut) {
  // From a directory whose full name is 58 characters with its final "\", the worker
  // receives names of up to 70 characters, uncut.
  std::string Dir = "work/" + std::string(49, 'd');
  Put(C(Dir + "/abcdefgh.eps"), SampleEps());
  std::string DosDir = "C:\\WORK\\" + std::string(49, 'D') + "\\";
  // Guards the arithmetic: 8 characters for "C:\WORK\", 49 for the folder and 1 for the final
  // backslash. ABCDEFGH.EPS adds 12, which makes the 70.
  ASSERT_EQ(DosDir.size(), 58u);
  RunResult R = Vokt({"*.eps"}, C(Dir));
  EXPECT_EQ(R.Out, Banner() + Report(DosDir + "ABCDEFGH.EPS", SampleSections));
  // A typed name longer than 64 characters is refused as typed: cut, it would name
  // another file.
  RunResult Cut = Vokt({std::string(70, 'n')});
  EXPECT_EQ(Cut.Out, Banner());
  EXPECT_EQ(Cut.Err, "VOKT: name too long: " + std::string(70, 'n') + "\r\n");
}

} // namespace

namespace {

TEST_F(Foundation, InterruptKeyEndsWith255) {
  // Reading a FIFO whose writer sends nothing blocks: the interrupt must end the wait.
  ASSERT_EQ(mkfifo(C("work/fifo.eps").c_str(), 0644), 0);
  // Opened for reading and writing, a FIFO does not block on Linux and keeps a writer present. The
  // program's own open therefore succeeds, and its read waits instead of meeting end of file.
  int Writer = open(C("work/fifo.eps").c_str(), O_RDWR);
  ASSERT_GE(Writer, 0);
  Process Run(VoktLaunch({"fifo"}));
  // The signal must not be sent before the program is in the read, or the test would not show that
  // a blocked read is ended. The result is asserted only after the process has finished and the
  // descriptor is closed, so a failure leaves neither behind.
  const bool Waiting = WaitUntilReading(Run.Pid(), C("work/fifo.eps"));
  kill(Run.Pid(), SIGINT);
  RunResult R = Run.Finish();
  close(Writer);
  ASSERT_TRUE(Waiting) << "vokt never waited in a read of the FIFO";
  EXPECT_EQ(R.Status, 255);
  EXPECT_EQ(R.Out.substr(0, Banner().size()), Banner());
}

} // namespace

namespace {

// The host file system allows "*" in a name, so without the refusal a file literally called
// "*.tif" could appear; the last check looks for exactly that.
TEST_F(Foundation, NamesWithWildCardsAreNotCreated) {
  Put(C("work/image.eps"), SampleEps());
  RunResult R = Vokt({"image", "/t*.tif"});
  EXPECT_EQ(R.Err, "VOKT: unable to create C:\\WORK\\*.TIF\r\n");
  EXPECT_FALSE(HostFileExists(C("work/*.tif")));
}

} // namespace
