// Building an EPS with binary part out of a PostScript file and its previews.

#include "tests/e2e/sections.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

// Dest is the full DOS name. With wild cards it also carries the count, as in "D:\B.EPS (1 of 2)".
std::string Building(const std::string& Dest) {
  return "Building " + Dest + "\r\n";
}

// The row of stars depends on the number of bytes: 5000 bytes give two stars, 100 bytes give one.
std::string Reading(const std::string& Section, const std::string& Name, const std::string& Bytes) {
  return "Reading " + Section + " section from " + Name + "\r\n" + Stars(Bytes.size());
}

// The file a build writes: header, PostScript, TIFF, WMF, each right after the previous.
std::string Built(const std::string& PS, const std::string& TIFF, const std::string& WMF) {
  // Example with the sizes of the fixture: PostScript 5000, TIFF 4097 and WMF 100 put the TIFF at
  // 30 + 5000 = 5030 and the WMF at 5030 + 4097 = 9127.
  int P = static_cast<int>(PS.size()), T = static_cast<int>(TIFF.size());
  int W = static_cast<int>(WMF.size());
  // An empty text stands for an absent section and gives offset 0 and length 0. Without a TIFF, T
  // is 0 and the WMF directly follows the PostScript. The header names the WMF before the TIFF,
  // the reverse of their order in the file.
  return EpsHeader(30, P, WMF.empty() ? 0 : 30 + P + T, W, TIFF.empty() ? 0 : 30 + P, T) + PS +
         TIFF + WMF;
}

// Gives each test a source and two previews named IMAGE in C:\WORK. The tests run a build and
// compare its output with Building and Reading, and its file with Built; the members keep the
// original bytes for both purposes.
class Build : public E2E {
protected:
  void SetUp() override {
    // The base's set-up comes first because the lines after it already use its folders.
    E2E::SetUp();
    Put(C("work/image.eps"), PS);
    Put(C("work/image.tif"), TIFF);
    Put(C("work/image.wmf"), WMF);
  }
  // Every input as it was before the run.
  void ExpectInputsUnchanged() {
    EXPECT_EQ(Get(C("work/image.eps")), PS);
    EXPECT_EQ(Get(C("work/image.tif")), TIFF);
    EXPECT_EQ(Get(C("work/image.wmf")), WMF);
  }
  // Each section has its own letter and size, so that a wrong order or length is noticed.
  std::string PS = Pattern(5000, 'P'), TIFF = Pattern(4097, 'T'), WMF = Pattern(100, 'W');
};

TEST_F(Build, OnADriveWithAWmfPreview) {
  MapDrive('D');
  // The destination is only a drive, so the file takes the source's name there: D:\IMAGE.EPS.
  RunResult R = Vokt({"d:", "/b", "/eimage", "/w"});
  EXPECT_EQ(R.Out, Banner() + "Building D:\\IMAGE.EPS\r\n"
                              "Reading PostScript section from C:\\WORK\\IMAGE.EPS\r\n"
                              "**\r\n"
                              "Reading WMF section from C:\\WORK\\IMAGE.WMF\r\n"
                              "*\r\n");
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(Get(Drive('D', "image.eps")), Built(PS, "", WMF));
  ExpectInputsUnchanged();
}

TEST_F(Build, AllThreeSectionsInTheirOrder) {
  // The switches come in the reverse order on purpose. The sections are still read and written as
  // PostScript, TIFF, WMF.
  RunResult R = Vokt({"out", "/w", "/t", "/b", "/eimage"});
  EXPECT_EQ(R.Out, Banner() + Building("C:\\WORK\\OUT.EPS") +
                       Reading("PostScript", "C:\\WORK\\IMAGE.EPS", PS) +
                       Reading("TIFF", "C:\\WORK\\IMAGE.TIF", TIFF) +
                       Reading("WMF", "C:\\WORK\\IMAGE.WMF", WMF));
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(Get(C("work/out.eps")), Built(PS, TIFF, WMF));
}

TEST_F(Build, PreconditionsInTheirOrder) {
  const std::string NoPS =
      "VOKT: you must specify an ASCII EPS file to build an EPS with binary part\r\n";
  const std::string NoPreview =
      "VOKT: you must specify a TIFF or a WMF file to build an EPS with binary part\r\n";
  const std::string NoDest = "VOKT: you must specify a destination path name\r\n";
  // The cases fix which message wins when several things are missing: first the PostScript source,
  // then the preview, then the destination. A bare /e counts as no source.
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  } const Cases[] = {
      {{"/b"}, NoPS},
      {{"/b", "/e"}, NoPS},
      {{"out", "/b", "/e", "/t"}, NoPS},
      {{"/b", "/t", "/w"}, NoPS},
      {{"/b", "/eimage"}, NoPreview},
      {{"out", "/b", "/eimage"}, NoPreview},
      {{"/b", "/eimage", "/t"}, NoDest},
      {{"/b", "/eimage", "/wimage"}, NoDest},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Args.size());
    RunResult R = Vokt(K.Args);
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    // The cases that name a destination use "out", so this file must not appear after a refusal.
    EXPECT_FALSE(HostFileExists(C("work/out.eps")));
  }
  ExpectInputsUnchanged();
}

TEST_F(Build, DestinationNames) {
  MapDrive('D');
  std::filesystem::create_directories(Drive('D', "pics"));
  Put(C("work/image.ps"), PS);
  // A destination that is only a drive or a directory takes the source's name with its extension,
  // so image.ps becomes D:\IMAGE.PS. A name without an extension gets .EPS, and a given one is
  // kept. New files are created in lower case on the host: Out.Bin becomes out.bin.
  struct Case {
    std::string MainFN, Source, Dest, HostPath;
  } const Cases[] = {
      {"d:", "/eimage", "D:\\IMAGE.EPS", Drive('D', "image.eps")},
      {"d:\\pics\\", "/eimage", "D:\\PICS\\IMAGE.EPS", Drive('D', "pics/image.eps")},
      {"d:", "/eimage.ps", "D:\\IMAGE.PS", Drive('D', "image.ps")},
      {"d:\\out", "/eimage", "D:\\OUT.EPS", Drive('D', "out.eps")},
      {"Out.Bin", "/eimage", "C:\\WORK\\OUT.BIN", C("work/out.bin")},
      {"..\\new", "/eimage", "C:\\NEW.EPS", C("new.eps")},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.MainFN + " " + K.Source);
    RunResult R = Vokt({K.MainFN, "/b", K.Source, "/t"});
    std::string Source = K.Source == "/eimage" ? "C:\\WORK\\IMAGE.EPS" : "C:\\WORK\\IMAGE.PS";
    EXPECT_EQ(R.Out, Banner() + Building(K.Dest) + Reading("PostScript", Source, PS) +
                         Reading("TIFF", "C:\\WORK\\IMAGE.TIF", TIFF));
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(Get(K.HostPath), Built(PS, TIFF, ""));
  }
}

// A preview switch without a name takes the source's base name; a drive or a directory
// is not completed from the source, so it names the file ".TIF" there.
TEST_F(Build, PreviewNames) {
  MapDrive('D');
  // At 20 bytes and with another letter, this preview cannot be confused with IMAGE.TIF.
  std::string Other = Pattern(20, 'O');
  Put(C("work/pict.tif"), Other);
  Put(Drive('D', "pics/pict.bmp"), Other);
  Put(Drive('D', ".tif"), Other);
  // Exists tells whether the file called Name was put there. If not, the build goes on without the
  // preview, and only the PostScript section is expected.
  struct Case {
    std::string Switch, Name;
    bool Exists;
  } const Cases[] = {
      {"/t", "C:\\WORK\\IMAGE.TIF", true},
      {"/tpict", "C:\\WORK\\PICT.TIF", true},
      {"/td:\\pics\\pict.bmp", "D:\\PICS\\PICT.BMP", true},
      {"/td:", "D:\\.TIF", true},
      {"/td:\\pics\\", "D:\\PICS\\.TIF", false},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Switch);
    RunResult R = Vokt({"out", "/b", "/eimage", K.Switch});
    // Only the bare /t leads to the fixture's TIFF; the other switches that find a file find one
    // holding Other.
    const std::string& Bytes = K.Switch == "/t" ? TIFF : Other;
    std::string Out =
        Banner() + Building("C:\\WORK\\OUT.EPS") + Reading("PostScript", "C:\\WORK\\IMAGE.EPS", PS);
    if (K.Exists) {
      EXPECT_EQ(R.Out, Out + Reading("TIFF", K.Name, Bytes));
      EXPECT_EQ(R.Err, "");
      EXPECT_EQ(Get(C("work/out.eps")), Built(PS, Bytes, ""));
    } else {
      EXPECT_EQ(R.Out, Out);
      EXPECT_EQ(R.Err, "VOKT: unable to open " + K.Name + "\r\n");
      EXPECT_EQ(Get(C("work/out.eps")), Built(PS, "", ""));
    }
  }
}

TEST_F(Build, ADestinationThatIsAnInputIsRefusedBeforeItIsCreated) {
  // The clash may be with the source or with either preview. In the first case, the destination is
  // a directory and becomes the source itself once its name is completed.
  struct Case {
    std::vector<std::string> Args;
    std::string Dest;
  } const Cases[] = {
      {{"c:\\work\\", "/b", "/eimage", "/t"}, "C:\\WORK\\IMAGE.EPS"},
      {{"image", "/b", "/eimage", "/timage.eps"}, "C:\\WORK\\IMAGE.EPS"},
      {{"image.tif", "/b", "/eimage", "/t"}, "C:\\WORK\\IMAGE.TIF"},
      {{"x.wmf", "/b", "/eimage", "/t", "/wx"}, "C:\\WORK\\X.WMF"},
      {{"hard", "/b", "/eimage", "/t"}, "C:\\WORK\\HARD.EPS"},
  };
  Put(C("work/x.wmf"), WMF);
  // The TIFF preview under a second name.
  std::filesystem::create_hard_link(C("work/image.tif"), C("work/hard.eps"));
  // The hard link has a name that differs from each input, so comparing names alone would not find
  // it. Creating HARD.EPS would empty the TIFF, which ExpectInputsUnchanged would show.
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Args[0]);
    RunResult R = Vokt(K.Args);
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, "VOKT: output file " + K.Dest + " is also input file\r\n");
    ExpectInputsUnchanged();
    EXPECT_EQ(Get(C("work/x.wmf")), WMF);
  }
}

// A drive on the source's folder names the source under another text.
TEST_F(Build, TheSourceThroughAnotherDriveIsRefused) {
  Put(C("pics/image.eps"), PS);
  // D: now leads to the folder that C: calls \PICS. The destination D:\IMAGE.EPS and the source
  // C:\PICS\IMAGE.EPS are therefore the same file.
  Env["VOKT_DRIVE_D"] = C("pics");
  RunResult R = Vokt({"d:", "/b", "/e\\pics\\image", "/w"});
  EXPECT_EQ(R.Out, Banner());
  EXPECT_EQ(R.Err, "VOKT: output file D:\\IMAGE.EPS is also input file\r\n");
  EXPECT_EQ(Get(C("pics/image.eps")), PS);
}

// A preview that cannot be opened is reported and left out: the header records no such
// section. A destination that cannot be created is reported.
TEST_F(Build, APreviewThatCannotBeOpenedIsLeftOut) {
  RunResult R = Vokt({"out", "/b", "/eimage", "/t", "/wnone"});
  EXPECT_EQ(R.Out, Banner() + Building("C:\\WORK\\OUT.EPS") +
                       Reading("PostScript", "C:\\WORK\\IMAGE.EPS", PS) +
                       Reading("TIFF", "C:\\WORK\\IMAGE.TIF", TIFF));
  EXPECT_EQ(R.Err, "VOKT: unable to open C:\\WORK\\NONE.WMF\r\n");
  EXPECT_EQ(Get(C("work/out.eps")), Built(PS, TIFF, ""));

  // The directory does not exist and is not created by the build. The failure comes before the
  // "Building" line, so only the banner is printed.
  RunResult Dir = Vokt({"nodir\\out", "/b", "/eimage", "/t"});
  EXPECT_EQ(Dir.Out, Banner());
  EXPECT_EQ(Dir.Err, "VOKT: unable to create C:\\WORK\\NODIR\\OUT.EPS\r\n");
}

// A build whose result nobody could use leaves an existing destination as it was: the
// inputs are opened and looked at before it is created. A pipe that nobody writes must not
// hold the run (the test would then hang rather than fail).
TEST_F(Build, InputsThatWouldGiveAnUnusableFileLeaveTheDestination) {
  Put(C("work/empty.eps"), "");
  Put(C("work/empty.tif"), "");
  Put(C("work/empty.wmf"), "");
  std::filesystem::create_directory(C("work/folder.eps"));
  // Opening a pipe for reading normally waits for a writer. The build has to recognize it without
  // waiting.
  ASSERT_EQ(mkfifo(C("work/pipe.eps").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(C("work/pipe.tif").c_str(), 0600), 0);
  // The destination is the same in each case, and the faulty input is the source or one of the
  // previews. An empty or irregular preview stops the build, unlike a missing one, which is only
  // left out.
  struct Case {
    const char* What;
    std::vector<std::string> Args;
    std::string Err;
  } const Cases[] = {
      {"a source that is not there",
       {"keep", "/b", "/etypo", "/t"},
       "VOKT: unable to open C:\\WORK\\TYPO.EPS\r\n"},
      {"a source that is a folder",
       {"keep", "/b", "/efolder.eps", "/timage"},
       "VOKT: unable to open C:\\WORK\\FOLDER.EPS\r\n"},
      {"a source that is a pipe",
       {"keep", "/b", "/epipe", "/timage"},
       "VOKT: C:\\WORK\\PIPE.EPS is not a regular file\r\n"},
      {"a source that is a device",
       {"keep", "/b", "/enul", "/timage"},
       "VOKT: C:\\WORK\\NUL.EPS is not a regular file\r\n"},
      {"an empty source",
       {"keep", "/b", "/eempty", "/timage"},
       "VOKT: C:\\WORK\\EMPTY.EPS is empty\r\n"},
      {"an empty TIFF",
       {"keep", "/b", "/eimage", "/tempty", "/w"},
       "VOKT: C:\\WORK\\EMPTY.TIF is empty\r\n"},
      {"an empty WMF",
       {"keep", "/b", "/eimage", "/t", "/wempty"},
       "VOKT: C:\\WORK\\EMPTY.WMF is empty\r\n"},
      {"a TIFF that is a pipe",
       {"keep", "/b", "/eimage", "/tpipe"},
       "VOKT: C:\\WORK\\PIPE.TIF is not a regular file\r\n"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    // Written before each run, so that a case cannot profit from, or suffer under, what the
    // previous one did.
    Put(C("work/keep.eps"), "kept");
    const RunResult R = Vokt(K.Args);
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    EXPECT_EQ(Get(C("work/keep.eps")), "kept");
    ExpectInputsUnchanged();
  }
}

TEST_F(Build, EveryMatchOfAWildCard) {
  MapDrive('D');
  // The second pair has other letters and other sizes, so a preview joined to the wrong source
  // would show in the bytes. The bare /t has to follow the name of each match.
  std::string OtherPS = Pattern(10, 'p'), OtherTIFF = Pattern(11, 't');
  Put(C("work/b.eps"), OtherPS);
  Put(C("work/b.tif"), OtherTIFF);
  RunResult R = Vokt({"d:", "/b", "/e*.eps", "/t"});
  EXPECT_EQ(R.Err, "");
  // B.EPS sorts before IMAGE.EPS.
  EXPECT_NE(R.Out.find(Building("D:\\IMAGE.EPS (2 of 2)") +
                       Reading("PostScript", "C:\\WORK\\IMAGE.EPS", PS) +
                       Reading("TIFF", "C:\\WORK\\IMAGE.TIF", TIFF)),
            std::string::npos);
  EXPECT_NE(R.Out.find(Building("D:\\B.EPS (1 of 2)") +
                       Reading("PostScript", "C:\\WORK\\B.EPS", OtherPS) +
                       Reading("TIFF", "C:\\WORK\\B.TIF", OtherTIFF)),
            std::string::npos);
  EXPECT_EQ(Get(Drive('D', "image.eps")), Built(PS, TIFF, ""));
  EXPECT_EQ(Get(Drive('D', "b.eps")), Built(OtherPS, OtherTIFF, ""));

  // Into a single file, every match rebuilds it in turn.
  RunResult One = Vokt({"d:one", "/b", "/e*.eps", "/t"});
  // The source named last in the output is the one whose build remains, so the expected bytes
  // follow from the order in which the matches were really taken.
  std::string Last = One.Out.rfind("C:\\WORK\\B.EPS") > One.Out.rfind("C:\\WORK\\IMAGE.EPS")
                         ? Built(OtherPS, OtherTIFF, "")
                         : Built(PS, TIFF, "");
  EXPECT_EQ(Get(Drive('D', "one.eps")), Last);

  // Without a match nothing is built, and the pattern is reported with drive and directory.
  RunResult None = Vokt({"d:", "/b", "/e*.xyz", "/t"});
  EXPECT_EQ(None.Out + None.Err, Banner() + "VOKT: no file matches C:\\WORK\\*.XYZ\r\n");
  EXPECT_EQ(None.Status, 2);
}

// A file whose size is larger than what it delivers (as files of the kernel's are) ends
// the copy at the first read that brings nothing, and the header records what was
// appended; the stars are those of the size the file gave.
TEST_F(Build, AnInputThatDeliversLessThanItsSize) {
  const std::string Host = "/sys/devices/system/cpu/online";
  std::string Content = Get(Host);
  // The test needs a file that gives some bytes, but fewer than its size says. An empty Content
  // ends the condition early, so file_size is not asked about a file that may not exist, which
  // would throw.
  if (Content.empty() || std::filesystem::file_size(Host) <= Content.size())
    SKIP_TEST(Host + " does not deliver less than its size here");
  // The link gives the host file a name that can be reached from C:\WORK.
  std::filesystem::create_symlink(Host, C("work/short.wmf"));
  RunResult R = Vokt({"out", "/b", "/eimage", "/wshort"});
  EXPECT_EQ(R.Out, Banner() + Building("C:\\WORK\\OUT.EPS") +
                       Reading("PostScript", "C:\\WORK\\IMAGE.EPS", PS) +
                       "Reading WMF section from C:\\WORK\\SHORT.WMF\r\n*\r\n");
  EXPECT_EQ(R.Err, "VOKT: C:\\WORK\\SHORT.WMF got shorter while being read: only " +
                       std::to_string(Content.size()) + " bytes appended\r\n");
  EXPECT_EQ(R.Status, 2);
  // Built takes the length from Content, so the header must state the bytes really appended and
  // not the larger size of the file. The run still counts as failed, with status 2, although the
  // file is consistent.
  EXPECT_EQ(Get(C("work/out.eps")), Built(PS, "", Content));
}

} // namespace
