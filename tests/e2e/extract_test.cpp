// Extraction of the PostScript, TIFF and WMF sections into files of their own.

#include "tests/e2e/sections.h"

#include <filesystem>

namespace {

// Takes the input's full DOS name in upper case. A wild card run also passes the place in the
// batch as part of Name, as in "C:\\WORK\\A.EPS (1 of 2)", so that it lands before the line end.
std::string Processing(const std::string& Name) {
  return "Processing " + Name + "\r\n";
}

// Stars brings its own line end, so the "\r\n" that callers add after the last section is the
// empty line that closes the file's output. Without it a comparison of the whole output fails.
std::string Writing(const std::string& Section, const std::string& Dest, const std::string& Bytes) {
  return "Writing " + Section + " section in " + Dest + "\r\n" + Stars(Bytes.size());
}

class Extraction : public E2E {};

// Each row gives one switch and where its section must land. A bare "/t" puts the file next to the
// input under the input's name, while a typed name such as "/timg" counts from the current folder,
// here C:\\WORK, although the input is in C:\\PICS. An extension is added where none was typed:
// "/tpict.bmp" keeps its own.
TEST_F(Extraction, DestinationNames) {
  SectionFile Image = ThreeSections();
  Put(C("pics/image.eps"), Image.Bytes());
  MapDrive('D');
  // The folder is there for both "/td:/out/" and "/td:/out". The final slash decides, not the
  // folder's existence: with it the input's name goes inside, without it the output is the file
  // OUT.TIF beside the folder.
  std::filesystem::create_directories(Drive('D', "out"));
  MapDrive('A');
  // Dest is the DOS name that the program prints, HostPath the same file as the test reads it
  // back.
  struct Case {
    std::string Switch, Section, Dest, HostPath, Bytes;
  } const Cases[] = {
      {"/t", "TIFF", "C:\\PICS\\IMAGE.TIF", C("pics/image.tif"), Image.TIFF},
      {"/timg", "TIFF", "C:\\WORK\\IMG.TIF", C("work/img.tif"), Image.TIFF},
      {"/wd:\\out\\", "Windows Meta File", "D:\\OUT\\IMAGE.WMF", Drive('D', "out/image.wmf"),
       Image.WMF},
      {"/ea:", "PostScript", "A:\\IMAGE.EPS", Drive('A', "image.eps"), Image.PS},
      {"/tpict.bmp", "TIFF", "C:\\WORK\\PICT.BMP", C("work/pict.bmp"), Image.TIFF},
      {"-Wd:", "Windows Meta File", "D:\\IMAGE.WMF", Drive('D', "image.wmf"), Image.WMF},
      // "/" ends a directory as "\\" does.
      {"/td:/out/", "TIFF", "D:\\OUT\\IMAGE.TIF", Drive('D', "out/image.tif"), Image.TIFF},
      {"/td:/out", "TIFF", "D:\\OUT.TIF", Drive('D', "out.tif"), Image.TIFF},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Switch);
    RunResult R = Vokt({"\\pics\\image", K.Switch});
    EXPECT_EQ(R.Out, Banner() + Processing("C:\\PICS\\IMAGE.EPS") +
                         Writing(K.Section, K.Dest, K.Bytes) + "\r\n");
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(Get(K.HostPath), K.Bytes);
  }
}

TEST_F(Extraction, PostScriptNextToAnEpsInputIsTheInputItself) {
  SectionFile Image = ThreeSections();
  Put(C("work/image.eps"), Image.Bytes());
  Put(C("work/image.bin"), Image.Bytes());
  RunResult Refused = Vokt({"image", "/e"});
  EXPECT_EQ(Refused.Out, Banner() + Processing("C:\\WORK\\IMAGE.EPS") + "\r\n");
  EXPECT_EQ(Refused.Err, "VOKT: output file C:\\WORK\\IMAGE.EPS is also input file\r\n");
  // An output opened before the comparison would already have emptied the input, so its bytes are
  // compared as well as the message.
  EXPECT_EQ(Get(C("work/image.eps")), Image.Bytes());

  // The refused run leaves image.eps in place. It is removed so that the file read at the end can
  // only come from the second run.
  std::filesystem::remove(C("work/image.eps"));
  RunResult Bin = Vokt({"image.bin", "/e"});
  EXPECT_EQ(Bin.Out, Banner() + Processing("C:\\WORK\\IMAGE.BIN") +
                         Writing("PostScript", "C:\\WORK\\IMAGE.EPS", Image.PS) + "\r\n");
  EXPECT_EQ(Get(C("work/image.eps")), Image.PS);
}

// Another drive on the input's folder, or a link, names the input under another text.
TEST_F(Extraction, TheInputUnderAnotherNameIsRefused) {
  SectionFile Image = ThreeSections();
  Put(C("pics/image.eps"), Image.Bytes());
  // The root of D: is the folder C:\\PICS, so D:\\IMAGE.EPS is the input although the two names
  // share no folder.
  Env["VOKT_DRIVE_D"] = C("pics");
  // The target is relative to the link's own folder, so it points at pics/image.eps. The link ends
  // in .tif because "/t\\pics\\link" gets that extension by default and must hit the link.
  std::filesystem::create_symlink("image.eps", C("pics/link.tif"));
  struct Case {
    std::string Switch, Dest;
  } const Cases[] = {
      {"/ed:", "D:\\IMAGE.EPS"},
      {"/t\\pics\\link", "C:\\PICS\\LINK.TIF"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Switch);
    RunResult R = Vokt({"\\pics\\image", K.Switch});
    EXPECT_EQ(R.Out, Banner() + Processing("C:\\PICS\\IMAGE.EPS") + "\r\n");
    EXPECT_EQ(R.Err, "VOKT: output file " + K.Dest + " is also input file\r\n");
    // The text of the two names differs in both rows, so a comparison of names alone would let the
    // write through and destroy these bytes.
    EXPECT_EQ(Get(C("pics/image.eps")), Image.Bytes());
  }
}

// The expected text is spelled out here, stars included, so this test does not depend on Writing
// or Stars. The run starts in the input's folder, which lets "image" be found without a path.
TEST_F(Extraction, TwoSectionsToADriveAndNextToTheInput) {
  SectionFile Image = ThreeSections();
  Put(C("pics/image.eps"), Image.Bytes());
  MapDrive('A');
  RunResult R = Vokt({"image", "/ea:", "/w"}, C("pics"));
  EXPECT_EQ(R.Out, Banner() + "Processing C:\\PICS\\IMAGE.EPS\r\n"
                              "Writing PostScript section in A:\\IMAGE.EPS\r\n"
                              "***\r\n"
                              "Writing Windows Meta File section in C:\\PICS\\IMAGE.WMF\r\n"
                              "**\r\n"
                              "\r\n");
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(Get(Drive('A', "image.eps")), Image.PS);
  EXPECT_EQ(Get(C("pics/image.wmf")), Image.WMF);
  // The input has a TIFF section too, but no switch asked for it.
  EXPECT_FALSE(HostFileExists(C("pics/image.tif")));
}

// The sizes stand on both sides of each block boundary: 4096 bytes are still one block and one
// star, 4097 are two, 8192 are two and 8193 are three. A single byte gives a star as well.
TEST_F(Extraction, OneStarPerBlockOfAtMost4096Bytes) {
  for (std::size_t Size : {1u, 4095u, 4096u, 4097u, 8192u, 8193u}) {
    SCOPED_TRACE(Size);
    // The sections are given in the order PostScript, TIFF, WMF; an empty string leaves that
    // section out.
    SectionFile Image{Pattern(Size, 'S'), "", ""};
    Put(C("work/image.eps"), Image.Bytes());
    RunResult R = Vokt({"image", "/eout"});
    EXPECT_EQ(R.Out, Banner() + Processing("C:\\WORK\\IMAGE.EPS") +
                         "Writing PostScript section in C:\\WORK\\OUT.EPS\r\n" +
                         std::string(Size <= 4096   ? 1
                                     : Size <= 8192 ? 2
                                                    : 3,
                                     '*') +
                         "\r\n\r\n");
    EXPECT_EQ(Get(C("work/out.eps")), Image.PS);
  }
}

// Two outputs that are one file are refused (OutputsInOneFileAreRefused).
TEST_F(Extraction, SectionsComeInTheirOwnOrder) {
  SectionFile Image = ThreeSections();
  Put(C("work/image.eps"), Image.Bytes());
  RunResult R = Vokt({"image", "/wx.dat", "/ty.dat", "/ez.dat"});
  EXPECT_EQ(R.Out, Banner() + Processing("C:\\WORK\\IMAGE.EPS") +
                       Writing("PostScript", "C:\\WORK\\Z.DAT", Image.PS) +
                       Writing("TIFF", "C:\\WORK\\Y.DAT", Image.TIFF) +
                       Writing("Windows Meta File", "C:\\WORK\\X.DAT", Image.WMF) + "\r\n");
  EXPECT_EQ(Get(C("work/z.dat")), Image.PS);
  EXPECT_EQ(Get(C("work/y.dat")), Image.TIFF);
  EXPECT_EQ(Get(C("work/x.dat")), Image.WMF);
}

// Two outputs that are one file would leave only the later section in it: the file is
// refused before anything is written, whichever way the names meet.
TEST_F(Extraction, OutputsInOneFileAreRefused) {
  SectionFile Image = ThreeSections();
  Put(C("work/image.eps"), Image.Bytes());
  Env["VOKT_DRIVE_D"] = Root + "/c"; // D: is C: under another letter
  // The target is relative, so link.tif leads to out.eps in the same folder, which exists in each
  // row below.
  std::filesystem::create_symlink("out.eps", C("work/link.tif"));
  // Outputs that are not there yet: the first one made would be the other.
  std::filesystem::create_symlink("sub/../new.eps", C("work/new.tif"));
  // The link new.tif goes through "sub/..", which the host can follow only when sub exists. One
  // row also types that detour, and the message still shows D:\\WORK\\NEW.EPS, with the ".."
  // folded away.
  std::filesystem::create_directory(C("work/sub"));
  struct Case {
    const char* What;
    std::vector<std::string> Switches;
    std::string Err;
  } const Cases[] = {
      {"one name", {"/eout.eps", "/tout.eps"}, "C:\\WORK\\OUT.EPS and C:\\WORK\\OUT.EPS"},
      {"one name in two spellings",
       {"/tOut.Eps", "/wout.eps"},
       "C:\\WORK\\OUT.EPS and C:\\WORK\\OUT.EPS"},
      {"one name, found by its default extension",
       {"/eout", "/w", "/tout.eps"},
       "C:\\WORK\\OUT.EPS and C:\\WORK\\OUT.EPS"},
      {"a link to the other", {"/eout", "/tlink"}, "C:\\WORK\\OUT.EPS and C:\\WORK\\LINK.TIF"},
      {"another drive on the folder",
       {"/eout", "/wd:\\work\\out.eps"},
       "C:\\WORK\\OUT.EPS and D:\\WORK\\OUT.EPS"},
      {"another drive, neither there yet",
       {"/tnew.eps", "/wd:\\work\\sub\\..\\new.eps"},
       "C:\\WORK\\NEW.EPS and D:\\WORK\\NEW.EPS"},
      {"a link to a file not there yet",
       {"/enew", "/tnew"},
       "C:\\WORK\\NEW.EPS and C:\\WORK\\NEW.TIF"},
  };
  // In the row with "/w" that output clashes with nothing, yet image.wmf must not appear either:
  // one clash stops the whole extraction, not just the two sections concerned.
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    // Written again for each row, so that an output opened and emptied before the refusal would
    // show as a loss of "kept", and one row's damage cannot reach the next.
    Put(C("work/out.eps"), "kept");
    std::vector<std::string> Args = {"image"};
    Args.insert(Args.end(), K.Switches.begin(), K.Switches.end());
    const RunResult R = Vokt(Args);
    EXPECT_EQ(R.Out, Banner() + Processing("C:\\WORK\\IMAGE.EPS") + "\r\n");
    EXPECT_EQ(R.Err, "VOKT: output files " + K.Err + " are one file\r\n");
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(Get(C("work/out.eps")), "kept");
    EXPECT_FALSE(HostFileExists(C("work/image.wmf")));
    // Rows that name new.eps meet before the file exists, so the clash has to be found from the
    // names and links without creating the file to compare it.
    EXPECT_FALSE(HostFileExists(C("work/new.eps")));
  }
}

// A name that does not fit in 64 characters is refused, never cut into the name of another
// file: as typed, once expanded, and when a wild card's match gives it.
TEST_F(Extraction, NamesTooLongAreRefused) {
  SectionFile Image = ThreeSections();
  // Two folders whose full names are 58 characters with the final "\\".
  const std::string Deep = "work/" + std::string(49, 'd'), Wild = "work/" + std::string(49, 'w');
  const std::string DosDeep = "C:\\WORK\\" + std::string(49, 'D') + "\\";
  const std::string DosWild = "C:\\WORK\\" + std::string(49, 'W') + "\\";
  Put(C("work/image.eps"), Image.Bytes());
  Put(C(Deep + "/a.eps"), Image.Bytes());
  Put(C(Wild + "/abcdefgh.eps"), Image.Bytes());
  // 65 characters, one more than fits: 3 for "z:/", 40 for the folder, 1 for the slash and 21 for
  // the file name. The refusal comes before the input is processed, so no "Processing" line is
  // expected.
  const std::string Typed = "z:/" + std::string(40, 'o') + "/output_postscript.eps";
  struct Case {
    const char* What;
    std::vector<std::string> Args;
    std::string Cwd, Out, Err;
  } const Cases[] = {
      {"typed", {"image", "/e" + Typed}, "", "", "VOKT: name too long: " + Typed + "\r\n"},
      {"typed main file",
       {std::string(65, 'm'), "/t"},
       "",
       "",
       "VOKT: name too long: " + std::string(65, 'm') + "\r\n"},
      {"expanded",
       {"a", "/tabcdefgh"},
       Deep,
       Processing(DosDeep + "A.EPS") + "\r\n",
       "VOKT: name too long: ABCDEFGH\r\n"},
      {"the main file expanded",
       {"abcdefghi", "/t"},
       Deep,
       "",
       "VOKT: name too long: abcdefghi\r\n"},
      {"from a wild card's match",
       {"*.eps", "/t"},
       Wild,
       Processing(DosWild + "ABCDEFGH.EPS") + "\r\n",
       "VOKT: name too long: " + DosWild + "ABCDEFGH.TIF\r\n"},
  };
  // Where names cut to 64 characters would have written.
  for (const std::string& Folder : {Deep, Wild})
    Put(C(Folder + "/abcdef"), "kept");
  // With a folder of 58 characters, "abcdefgh" makes 66 even before its extension, while "*.eps"
  // makes 63 and fits. The wild card is therefore accepted as typed, and the refusal comes only
  // when the match gives the output name, 58 + 12 = 70 characters.
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    const RunResult R = Vokt(K.Args, K.Cwd.empty() ? "" : C(K.Cwd));
    EXPECT_EQ(R.Out, Banner() + K.Out);
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
  }
  // After 58 characters of folder there is room for six more, so a cut name would end in "abcdef"
  // and overwrite that file. The count of two, the input and "abcdef", shows that no other file
  // was left behind.
  for (const std::string& Folder : {Deep, Wild}) {
    EXPECT_EQ(Get(C(Folder + "/abcdef")), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(C(Folder)), {}), 2);
  }
}

// A section that is refused does not stop those after it: the WMF comes last and is still written.
TEST_F(Extraction, RefusedSectionsLeaveTheOthersToRun) {
  SectionFile OnlyWMF{"", "", Pattern(10, 'W')};
  Put(C("work/image.eps"), OnlyWMF.Bytes());
  // The folder nodir does not exist, but the message is about the missing TIFF section: the
  // section is looked for before the destination is tried.
  RunResult R = Vokt({"image", "/e", "/tnodir\\pict", "/w"});
  EXPECT_EQ(R.Out, Banner() + Processing("C:\\WORK\\IMAGE.EPS") +
                       Writing("Windows Meta File", "C:\\WORK\\IMAGE.WMF", OnlyWMF.WMF) + "\r\n");
  EXPECT_EQ(R.Err, "VOKT: C:\\WORK\\IMAGE.EPS has not a PostScript section\r\n"
                   "VOKT: C:\\WORK\\IMAGE.EPS has not a TIFF section\r\n");
  EXPECT_EQ(Get(C("work/image.wmf")), OnlyWMF.WMF);
  EXPECT_FALSE(HostFileExists(C("work/image.tif")));

  // With a TIFF section present, the same switch gets as far as creating the file and now fails on
  // the folder.
  SectionFile OnlyTIFF{"", Pattern(10, 'T'), ""};
  Put(C("work/image.eps"), OnlyTIFF.Bytes());
  RunResult Create = Vokt({"image", "/tnodir\\pict"});
  EXPECT_EQ(Create.Out, Banner() + Processing("C:\\WORK\\IMAGE.EPS") + "\r\n");
  EXPECT_EQ(Create.Err, "VOKT: unable to create C:\\WORK\\NODIR\\PICT.TIF\r\n");
}

// An input refused at this stage gets no "Processing" line, so the output is the banner alone. The
// folder sub.eps is reported like a file that cannot be opened, not as one that is not an EPS.
TEST_F(Extraction, InputsThatAreNotExtracted) {
  Put(C("work/pure.eps"), "%!PS-Adobe-3.0 EPSF-3.0\r\n");
  Put(C("work/text.eps"), "hello");
  std::filesystem::create_directories(C("work/sub.eps"));
  struct Case {
    std::string Name, Err;
  } const Cases[] = {
      {"none", "VOKT: unable to open C:\\WORK\\NONE.EPS\r\n"},
      {"pure", "VOKT: C:\\WORK\\PURE.EPS is an EPS file without binary part\r\n"},
      {"text", "VOKT: C:\\WORK\\TEXT.EPS is not an EPS file\r\n"},
      {"sub.eps", "VOKT: unable to open C:\\WORK\\SUB.EPS\r\n"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    RunResult R = Vokt({K.Name, "/tout"});
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    EXPECT_FALSE(HostFileExists(C("work/out.tif")));
  }
}

// Header values that point outside the file: whatever can be copied is, the line of stars
// is closed, and a section that the report calls corrupted (one that ends early, starts or
// ends inside the header) is reported.
TEST_F(Extraction, SectionsOutsideTheFile) {
  const std::string Warning =
      "VOKT: input file corrupted. C:\\WORK\\OUT.TIF could be not valid\r\n";
  // After the 30 bytes of header the file is 4530 bytes long. A section at 30 with length 4500
  // ends exactly there and passes; 4501 is already reported. The 4500 bytes that can be copied
  // make two blocks, 4096 and 404.
  const std::string Tail = Pattern(4500, 'T');
  struct Case {
    const char* What;
    int Offset, Len;
    std::string Copied, Stars, Err;
  } const Cases[] = {
      {"ends past the end", 30, 5000, Tail, "**", Warning},
      {"ends one byte past the end", 30, 4501, Tail, "**", Warning},
      {"ends at the end", 30, 4500, Tail, "**", ""},
      // The two blocks that are there are a sliver of what the header says.
      {"length near 2^31", 30, 0x7FFFFFFF, Tail, "*", Warning},
      {"starts at the end", 4530, 10, "", "", Warning},
      {"starts far beyond the end", 300000, 10, "", "", Warning},
      {"negative length", 30, -1, "", "", Warning},
      {"negative length ending after the header", 100, -1, "", "", ""},
      {"inside the header", 4, 8, EpsHeader(0, 0, 0, 0, 4, 8).substr(4, 8), "*", Warning},
  };
  // A length of -1 is judged by where the section would end: from 30 it ends at 29, inside the
  // header, and is reported; from 100 it ends at 99 and is not. Neither copies anything. The row
  // at offset 4 is reported although its eight bytes are all there, because it starts inside the
  // header.
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    Put(C("work/image.eps"), EpsHeader(0, 0, 0, 0, K.Offset, K.Len) + Tail);
    RunResult R = Vokt({"image", "/tout"});
    EXPECT_EQ(R.Out, Banner() + Processing("C:\\WORK\\IMAGE.EPS") +
                         "Writing TIFF section in C:\\WORK\\OUT.TIF\r\n" + K.Stars + "\r\n\r\n");
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    EXPECT_TRUE(HostFileExists(C("work/out.tif")));
    // out.tif stays from row to row, so a row that copies nothing also shows that the previous
    // content was emptied.
    EXPECT_EQ(Get(C("work/out.tif")), K.Copied);
  }
}

// A negative offset is a position past the end of any file, as the disk system takes it:
// nothing is copied, the line of stars is empty, and the section is reported short.
TEST_F(Extraction, ANegativeOffsetCopiesNothing) {
  // Read as an unsigned 32-bit number, -5 is 4294967291, far beyond this file of 130 bytes.
  Put(C("work/image.eps"), EpsHeader(0, 0, 0, 0, -5, 10) + Pattern(100, 'T'));
  RunResult R = Vokt({"image", "/tout"});
  EXPECT_EQ(R.Out, Banner() + Processing("C:\\WORK\\IMAGE.EPS") +
                       "Writing TIFF section in C:\\WORK\\OUT.TIF\r\n\r\n\r\n");
  EXPECT_EQ(R.Err, "VOKT: input file corrupted. C:\\WORK\\OUT.TIF could be not valid\r\n");
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(Get(C("work/out.tif")), "");
}

TEST_F(Extraction, EveryMatchOfAWildCard) {
  SectionFile A = ThreeSections();
  SectionFile B{Pattern(50, 'p'), Pattern(60, 't'), ""};
  Put(C("work/a.eps"), A.Bytes());
  Put(C("work/b.eps"), B.Bytes());
  // Must not match "*.eps": the expected places "1 of 2" and "2 of 2" would change if it were
  // counted.
  Put(C("work/c.tif"), "II*");
  MapDrive('D');
  RunResult R = Vokt({"*.eps", "/ed:", "/td:"});
  EXPECT_EQ(R.Err, "");
  for (const auto& [Name, Image] : {std::pair{"A", &A}, std::pair{"B", &B}}) {
    SCOPED_TRACE(Name);
    const std::string Dos = std::string("D:\\") + Name;
    // Name is a plain character pointer here; the std::string makes this a comparison of text, not
    // of addresses.
    const std::string Place = Name == std::string("A") ? " (1 of 2)" : " (2 of 2)";
    EXPECT_NE(R.Out.find(Processing("C:\\WORK\\" + std::string(Name) + ".EPS" + Place) +
                         Writing("PostScript", Dos + ".EPS", Image->PS) +
                         Writing("TIFF", Dos + ".TIF", Image->TIFF) + "\r\n"),
              std::string::npos);
    std::string Lower = Name == std::string("A") ? "a" : "b";
    EXPECT_EQ(Get(Drive('D', Lower + ".eps")), Image->PS);
    EXPECT_EQ(Get(Drive('D', Lower + ".tif")), Image->TIFF);
  }
}

// With "/b" the switches "/e" and "/t" name sources, and "image" is the file to be made. "/eimage"
// is then that same file, and the build refuses it. The missing "Processing" line shows that no
// extraction followed.
TEST_F(Extraction, BuildingComesBeforeExtracting) {
  SectionFile Image = ThreeSections();
  Put(C("work/image.eps"), Image.Bytes());
  // The preview has to be there, so that the only thing left to refuse is the output that is also
  // a source.
  Put(C("work/pict.tif"), Image.TIFF);
  RunResult R = Vokt({"image", "/b", "/eimage", "/tpict"});
  EXPECT_EQ(R.Err, "VOKT: output file C:\\WORK\\IMAGE.EPS is also input file\r\n");
  EXPECT_EQ(R.Out, Banner());
  EXPECT_EQ(Get(C("work/image.eps")), Image.Bytes());
}

// The damaged files among the samples: each yields the bytes that are there, and the
// warning when the report calls the section corrupted.
TEST_F(Extraction, DamagedSamples) {
  const std::string Warning =
      "VOKT: input file corrupted. C:\\WORK\\OUT.DAT could be not valid\r\n";
  struct Case {
    std::string File, Switch;
    std::size_t From, Count;
    std::string Err;
  };
  // The made ones, derived from two files that epstool wrote: where their sections lie.
  const std::string Made = MadeSamples();
  // Reads four bytes, lowest first: 1E 00 00 00 gives 30. The casts to unsigned char keep a byte
  // of 0x80 or more from turning negative before it is shifted.
  auto Field = [](const std::string& F, std::size_t At) {
    return static_cast<std::size_t>(
        static_cast<unsigned char>(F[At]) | static_cast<unsigned char>(F[At + 1]) << 8 |
        static_cast<unsigned char>(F[At + 2]) << 16 | static_cast<unsigned char>(F[At + 3]) << 24);
  };
  const std::string U = ReadHostFile(Made + "/epstool-drawing-tiff6u.eps");
  const std::string P = ReadHostFile(Made + "/epstool-drawing-tiff6p.eps");
  // The last field read below takes bytes 24 to 27, so a file as long as the header is enough for
  // Field, which does not check the length itself.
  ASSERT_GE(U.size(), 30u);
  ASSERT_GE(P.size(), 30u);
  // These come from the intact file. The damaged ones carry false values in their own headers, so
  // the expected places cannot be read from them.
  const std::size_t PSLen = Field(U, 8), TIFFAt = Field(U, 20), TIFFLen = Field(U, 24);
  // For the file cut inside its TIFF, what can be copied is its size less the offset of the
  // section.
  const std::size_t Cut = ReadHostFile(Made + "/broken-truncated-in-tiff.eps").size();
  std::vector<std::pair<std::string, Case>> Cases = {
      {Made, {"broken-tiff-ends-past-eof-by-1.eps", "/tout.dat", TIFFAt, TIFFLen, Warning}},
      {Made, {"broken-tiff-length-int-max.eps", "/tout.dat", TIFFAt, TIFFLen, Warning}},
      {Made, {"broken-tiff-negative-length.eps", "/tout.dat", 0, 0, ""}},
      {Made, {"broken-tiff-offset-beyond-eof.eps", "/tout.dat", 0, 0, Warning}},
      {Made,
       {"broken-truncated-in-tiff.eps", "/tout.dat", Field(P, 20), Cut - Field(P, 20), Warning}},
      {Made, {"broken-header-only-30b.eps", "/eout.dat", 0, 0, Warning}},
      {Made, {"broken-ps-offset-29.eps", "/eout.dat", 29, PSLen, Warning}},
      {Made, {"broken-bad-checksum.eps", "/eout.dat", 30, PSLen, ""}},
  };
  // The real ones, where they are there.
  const std::string Real = SharedSamples();
  // The real samples are optional: without them the made ones still run. Their places are fixed
  // numbers, such as a TIFF at 3050, right after 30 bytes of header and 3020 of PostScript, or
  // 150000 - 78717 = 71283 bytes left in the truncated one.
  if (!Real.empty())
    for (const Case& K : std::vector<Case>{
             {"broken-tiff-ends-past-eof-by-1.eps", "/tout.dat", 3050, 228516, Warning},
             {"broken-tiff-length-int-max.eps", "/tout.dat", 3050, 228516, Warning},
             {"broken-tiff-negative-length.eps", "/tout.dat", 0, 0, ""},
             {"broken-tiff-offset-beyond-eof.eps", "/tout.dat", 0, 0, Warning},
             {"broken-truncated-in-tiff.eps", "/tout.dat", 78717, 150000 - 78717, Warning},
             {"broken-header-only-30b.eps", "/eout.dat", 0, 0, Warning},
             {"exiv2-flat_invalid-doseps.eps", "/eout.dat", 0, 0, Warning},
             {"broken-ps-offset-29.eps", "/eout.dat", 29, 3020, Warning},
             {"pillow-timeout-d6757035.eps", "/eout.dat", 32820, 549784 - 32820, Warning},
             {"broken-bad-checksum.eps", "/eout.dat", 30, 3020, ""},
         })
      Cases.emplace_back(Real, K);
  // Two rows separate damage that matters from damage that does not: PostScript at offset 29
  // overlaps the header by one byte and is reported although it is copied in full, while a bad
  // checksum brings no warning.
  for (const auto& [Dir, K] : Cases) {
    SCOPED_TRACE(Dir + "/" + K.File);
    std::string Bytes = ReadHostFile(Dir + "/" + K.File);
    // An empty sample ends the whole test here, not just this row.
    ASSERT_FALSE(Bytes.empty());
    Put(C("work/in.eps"), Bytes);
    RunResult R = Vokt({"in", K.Switch});
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    // The expected bytes are cut from the damaged input itself, so From must not lie beyond its
    // end, or substr throws. Rows with nothing to copy use 0, 0 even where the header's offset is
    // far outside.
    EXPECT_EQ(Get(C("work/out.dat")), Bytes.substr(K.From, K.Count));
    EXPECT_EQ(Get(C("work/in.eps")), Bytes);
  }
  // A file too short to hold the header is not taken for an EPS at all, so the message is a
  // refusal and not the warning about a corrupted input.
  Put(C("work/in.eps"), ReadHostFile(Made + "/broken-short-header-20b.eps"));
  EXPECT_EQ(Vokt({"in", "/tout.dat"}).Err, "VOKT: C:\\WORK\\IN.EPS is not an EPS file\r\n");
}

} // namespace
