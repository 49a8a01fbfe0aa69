// The DCS builder (/DCS): the main file's bytes for plates and switches, the bounding box
// taken from the first plate's header comments, and every message.

#include "tests/support/e2e.h"

#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <utility>

namespace {

// The tests put plates and previews into C:\WORK, run the builder through Vokt, and compare
// standard output, messages, exit status and the bytes of the main file. Plate makes the input;
// MainText, with EpsHeader in front when there are previews, gives the expected file. The status
// is 2 when something failed and 0 otherwise, and differing bounding boxes alone do not count as a
// failure. Cases within a test share one folder, so several loops reset the main file before each
// run.
class DcsE2E : public E2E {};

using PlateList = std::vector<std::pair<std::string, std::string>>; // color, name

// Plates are named as the host spells them.
const PlateList AllFour = {{"Cyan", "image_c.eps"},
                           {"Magenta", "image_m.eps"},
                           {"Yellow", "image_y.eps"},
                           {"Black", "image_k.eps"}};

// The PostScript text of a main file.
std::string MainText(const std::string& Box, const PlateList& Plates) {
  // Plates must be given in the order the builder writes them: cyan, magenta, yellow, black. The
  // pair "Cyan", "image_c.eps" adds " Cyan" to the colors and the line "%%CyanPlate: image_c.eps".
  std::string S = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: " + Box + "\r\n";
  S += "%%DocumentProcessColors:";
  for (const auto& P : Plates)
    S += " " + P.first;
  S += "\r\n";
  // A second pass is needed because the plate lines follow the complete list of colors.
  for (const auto& P : Plates)
    S += "%%" + P.first + "Plate: " + P.second + "\r\n";
  return S + "%%EndComments\r\ngsave\r\ngrestore\r\n";
}

// A plate whose header comments are Header, each line ending CR LF.
std::string Plate(const std::string& Header) {
  // Header may be empty, and otherwise has to end with CR LF, or %%EndComments would join its last
  // line. Text appended to the result lies behind the header comments, which the case "after
  // %%EndComments" uses.
  return "%!PS-Adobe-3.0 EPSF-3.0\r\n" + Header + "%%EndComments\r\n0 0 moveto\r\nshowpage\r\n";
}

std::string Building(const std::string& Name = "C:\\WORK\\IMAGE.EPS") {
  return "Building " + Name + "\r\n";
}

TEST_F(DcsE2E, TheFirstPlatesBoundingBox) {
  // With 300 characters, the title line that holds this goes past the 255 named in its case; the
  // box behind it must still be found.
  const std::string Long(300, 'x');
  // A preview before the PostScript section, holding text that must not be read.
  std::string Preview = "%!PS\r%%BoundingBox: 9 9 9 9\r";
  // Filled up to the 100 bytes that the binary header states for the preview. The preview then
  // takes bytes 30 to 129, and the PostScript section starts at 130.
  Preview.resize(100, 't');
  // An empty Box means that the build must be refused. Numbers are expected with at most three
  // decimals: 1.0005 becomes 1.001 and 72.9996 becomes 73. A small negative number keeps its sign
  // when it is rounded, so -0.0004 gives "-0", while a plain -0 in the plate gives "0".
  struct Case {
    const char* What;
    std::string Plate, Box;
  } const Cases[] = {
      {"integers", Plate("%%BoundingBox: 0 0 612 792\r\n"), "0 0 612 792"},
      {"decimals and signs", Plate("%%BoundingBox: -1.5 0.25 611.5 792\r\n"),
       "-1.5 0.25 611.5 792"},
      {"three decimals, half away from zero",
       Plate("%%BoundingBox: 0.12345 1.0005 -0.0004 72.9996\r\n"), "0.123 1.001 -0 73"},
      {"minus zero", Plate("%%BoundingBox: -0 -0 550 568\r\n"), "0 0 550 568"},
      {"exponents", Plate("%%BoundingBox: 1e2 .5 5. 1E-1\r\n"), "100 0.5 5 0.1"},
      {"large values in full", Plate("%%BoundingBox: 0 -12345678 123456789.5 1e9\r\n"),
       "0 -12345678 123456789.5 1000000000"},
      {"no comment", Plate("%%Title: x\r\n"), "0 0 72 72"},
      {"no blank after the colon", Plate("%%BoundingBox:0 0 612 792\r\n"), "0 0 612 792"},
      {"tabs", Plate("%%BoundingBox:\t0\t0\t612\t792\r\n"), "0 0 612 792"},
      {"several blanks", Plate("%%BoundingBox:    0   0  612    792  \r\n"), "0 0 612 792"},
      // A comment that does not give four numbers gives no box, and nothing is built.
      {"fewer than four numbers", Plate("%%BoundingBox: 1 2\r\n"), ""},
      {"more than four numbers", Plate("%%BoundingBox: 1 2 3 4 5\r\n"), ""},
      {"a number too large", Plate("%%BoundingBox: 0 0 1e39 1e64\r\n"), ""},
      {"HiResBoundingBox does not count", Plate("%%HiResBoundingBox: 1 2 3 4\r\n"), "0 0 72 72"},
      {"HiResBoundingBox before the box",
       Plate("%%HiResBoundingBox: 1.5 2 3 4\r\n%%BoundingBox: 1 2 3 4\r\n"), "1 2 3 4"},
      {"BoundingBoxes is another keyword", Plate("%%BoundingBoxes: 1 2 3 4\r\n"), "0 0 72 72"},
      {"only the first of two", Plate("%%BoundingBox: 1 2 3 4\r\n%%BoundingBox: 5 6 7 8\r\n"),
       "1 2 3 4"},
      {"after %%EndComments", Plate("") + "%%BoundingBox: 1 2 3 4\r\n", "0 0 72 72"},
      {"after a single-percent line", Plate("% made by hand\r\n%%BoundingBox: 1 2 3 4\r\n"),
       "1 2 3 4"},
      {"after an empty line", Plate("\r\n%%BoundingBox: 1 2 3 4\r\n"), "0 0 72 72"},
      {"after PostScript code", Plate("save\r\n%%BoundingBox: 1 2 3 4\r\n"), "0 0 72 72"},
      {"after a comment over 255 characters",
       Plate("%%Title: " + Long + "\r\n%%BoundingBox: 1 2 3 4\r\n"), "1 2 3 4"},
      {"LF and CR line ends", "%!PS\n%%Title: x\r%%BoundingBox: 5 6 7 8\n", "5 6 7 8"},
      {"behind a binary header, preview first",
       EpsHeader(130, 60, 0, 0, 30, 100) + Preview + "%!PS\r\n%%BoundingBox: 1 2 3 4\r\n%%EOF\r\n",
       "1 2 3 4"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    Put(C("work/image_c.eps"), K.Plate);
    // Removed before each run, so that the file of the previous case can neither satisfy the
    // comparison nor spoil the check that nothing was written.
    std::filesystem::remove(C("work/image.eps"));
    RunResult R = Vokt({"image", "/dcs", "/cimage_c.eps"});
    // A refused build prints no "Building" line, since the box is looked for before the main file
    // is created.
    if (K.Box.empty()) {
      EXPECT_EQ(R.Out, Banner());
      EXPECT_EQ(R.Err, "VOKT: C:\\WORK\\IMAGE.EPS not built: no plate gives a bounding box\r\n");
      EXPECT_FALSE(std::filesystem::exists(C("work/image.eps")));
    } else {
      EXPECT_EQ(R.Out, Banner() + Building());
      EXPECT_EQ(R.Err, "");
      EXPECT_EQ(Get(C("work/image.eps")), MainText(K.Box, {{"Cyan", "image_c.eps"}}));
    }
    EXPECT_EQ(R.Status, K.Box.empty() ? 2 : 0);
  }
}

TEST_F(DcsE2E, PlatesAndNames) {
  // The plates share one text, so that no message about different boxes mixes into the expected
  // errors.
  const std::string Box = Plate("%%BoundingBox: 0 0 612 792\r\n");
  for (const char* Name :
       {"image_c.eps", "image_m.eps", "image_y.eps", "image_k.eps", "sub/image_c.eps", "image.dcs"})
    Put(C("work/" + std::string(Name)), Box);
  // D: gets \PLATES as its current directory, so the switch /kd:k, which has no backslash, means
  // D:\PLATES\K.EPS.
  Put(MapDrive('D', "\\PLATES") + "/plates/k.eps", Box);
  // Main is the host path below C:, and Text is the whole expected file. A plate in the main
  // file's directory is listed by its bare name; one from elsewhere gets drive and directory, even
  // when it lies in the parent directory of the main file.
  struct Case {
    const char* What;
    std::vector<std::string> Args;
    std::string Main, Out, Err, Text;
  } const Cases[] = {
      {"four plates beside the main file",
       {"image", "/dcs", "/cimage_c.eps", "/mimage_m.eps", "/yimage_y.eps", "/kimage_k.eps"},
       "work/image.eps",
       Building(),
       "",
       MainText("0 0 612 792", AllFour)},
      {"switch order does not matter, plate names get .EPS",
       {"/kimage_k", "/Yimage_y", "-dcs", "/mimage_m", "image", "/CIMAGE_C"},
       "work/image.eps",
       Building(),
       "",
       MainText("0 0 612 792", AllFour)},
      {"only black",
       {"image", "/dcs", "/kimage_k.eps"},
       "work/image.eps",
       Building(),
       "",
       MainText("0 0 612 792", {{"Black", "image_k.eps"}})},
      {"plates elsewhere are named in full",
       {"image", "/dcs", "/csub\\image_c.eps", "/kd:k"},
       "work/image.eps",
       Building(),
       "",
       MainText("0 0 612 792",
                {{"Cyan", "C:\\WORK\\SUB\\image_c.eps"}, {"Black", "D:\\PLATES\\k.eps"}})},
      {"a main file in another directory",
       {"sub\\main", "/dcs", "/cimage_c.eps"},
       "work/sub/main.eps",
       Building("C:\\WORK\\SUB\\MAIN.EPS"),
       "",
       MainText("0 0 612 792", {{"Cyan", "C:\\WORK\\image_c.eps"}})},
      {"a main file with its own extension",
       {"image.ds", "/dcs", "/mimage_m.eps"},
       "work/image.ds",
       Building("C:\\WORK\\IMAGE.DS"),
       "",
       MainText("0 0 612 792", {{"Magenta", "image_m.eps"}})},
      {"a plate without a name beside a named one: it cannot be read, and is listed",
       {"nameless", "/dcs", "/c", "/mimage_m.eps"},
       "work/nameless.eps",
       Building("C:\\WORK\\NAMELESS.EPS"),
       "VOKT: unable to open C:\\WORK\\.EPS\r\n",
       MainText("0 0 612 792", {{"Cyan", ".EPS"}, {"Magenta", "image_m.eps"}})},
      {"an existing main file is replaced",
       {"image.dcs", "/dcs", "/yimage_y.eps"},
       "work/image.dcs",
       Building("C:\\WORK\\IMAGE.DCS"),
       "",
       MainText("0 0 612 792", {{"Yellow", "image_y.eps"}})},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    RunResult R = Vokt(K.Args);
    EXPECT_EQ(R.Out, Banner() + K.Out);
    EXPECT_EQ(R.Err, K.Err);
    // A plate that cannot be opened makes the status 2 although the main file is written, as the
    // nameless cyan plate shows.
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    EXPECT_EQ(Get(C(K.Main)), K.Text);
  }
}

// The box comes from the first plate that gives one, a deferred box from its plate's
// trailer; a plate that cannot be read is reported and still listed. A main file that would
// state a box that no plate gives is not written, and an existing one stays as it was.
TEST_F(DcsE2E, PlatesThatCannotBeReadOrGiveNoBox) {
  // A and B differ only in the width, 612 against 600, which is enough for the message about
  // different boxes.
  const std::string A = Plate("%%BoundingBox: 0 0 612 792\r\n");
  const std::string B = Plate("%%BoundingBox: 0 0 600 792\r\n");
  // The value (atend) defers the box to the trailer. This text has no trailer yet; the files below
  // append different ones.
  const std::string Deferred = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: (atend)\r\n"
                               "%%EndComments\r\nshowpage\r\n";
  Put(C("work/a.eps"), A);
  Put(C("work/a2.eps"), A);
  Put(C("work/b.eps"), B);
  Put(C("work/text.eps"), "this is no PostScript, but long enough\r\n");
  // The header places the PostScript section at byte 500, but the file has only 36 bytes: 30 of
  // header and 6 of text.
  Put(C("work/past.eps"), EpsHeader(500, 10, 0, 0, 0, 0) + "%!PS\r\n");
  // This text is 29 bytes long, one less than a binary header. Its box must not be used, although
  // it can be read as text.
  Put(C("work/short.eps"), "%!PS\r\n%%BoundingBox: 1 2 3 4\r");
  Put(C("work/trailer.eps"), Deferred + "%%Trailer\r\n%%BoundingBox: 5 6 550 568\r\n%%EOF\r\n");
  Put(C("work/untold.eps"), Deferred + "%%Trailer\r\n%%EOF\r\n");
  // The trailer of an included document, and a box after the outer trailer.
  Put(C("work/nested.eps"),
      Deferred + "%%BeginDocument: inner.eps\r\n%%Trailer\r\n%%BoundingBox: 1 1 2 2\r\n"
                 "%%EndDocument\r\n%%Trailer\r\n%%BoundingBox: 7 8 9 10\r\n");
  // Three numbers are no box, so this plate counts as one that gives none.
  Put(C("work/three.eps"), Plate("%%BoundingBox: 0 0 612\r\n"));
  // Behind a binary header, the trailer is looked for in the PostScript section only.
  const std::string Section = Deferred + "%%Trailer\r\n%%BoundingBox: 3 3 4 4\r\n";
  const int Len = static_cast<int>(Section.size());
  // The section starts at byte 30 and is Len bytes long. The bytes behind it hold a second trailer
  // with the box 9 9 9 9; a search that ran on to the end of the file would find that one instead
  // of 3 3 4 4.
  Put(C("work/binary.eps"), EpsHeader(30, Len, 0, 0, 30 + Len, 40) + Section +
                                "%%Trailer\r\n%%BoundingBox: 9 9 9 9\r\n" + std::string(10, 't'));
  // Guards the case "shorter than a binary header": if the text grew to 30 bytes, the case would
  // no longer test what it says.
  ASSERT_LT(Get(C("work/short.eps")).size(), 30u);
  const std::string Different = "VOKT: different bounding boxes\r\n";
  const std::string NoBox = "VOKT: C:\\WORK\\MAIN.EPS not built: no plate gives a bounding box\r\n";
  // Plates has four entries in the order of Letters and Colors below. Err lists the messages in
  // the order of the plates, with NoBox at the end when no plate gave a box.
  struct Case {
    const char* What;
    std::vector<std::string> Plates; // C, M, Y, K; empty for absent
    std::string Err, Box;            // no box: nothing is written
  } const Cases[] = {
      {"one differing plate", {"a", "a2", "b", ""}, Different, "0 0 612 792"},
      {"a message for every differing plate",
       {"a", "b", "b", "a2"},
       Different + Different,
       "0 0 612 792"},
      {"the first plate sets the box", {"b", "a", "", ""}, Different, "0 0 600 792"},
      {"a deferred box from the trailer", {"trailer", "", "", ""}, "", "5 6 550 568"},
      {"the outer trailer, not an included one", {"nested", "", "", ""}, "", "7 8 9 10"},
      {"the trailer of the PostScript section", {"binary", "", "", ""}, "", "3 3 4 4"},
      {"a plate without a box lets the next set it",
       {"untold", "b", "a", ""},
       Different,
       "0 0 600 792"},
      {"a deferred box that no trailer gives", {"untold", "", "", ""}, NoBox, ""},
      {"a box that is not four numbers", {"three", "", "untold", ""}, NoBox, ""},
      {"a missing plate",
       {"a", "missing", "", ""},
       "VOKT: unable to open C:\\WORK\\MISSING.EPS\r\n",
       "0 0 612 792"},
      {"a plate that is not PostScript",
       {"text", "a", "", ""},
       "VOKT: C:\\WORK\\TEXT.EPS is not a PostScript file\r\n",
       "0 0 612 792"},
      {"a plate shorter than a binary header is not PostScript",
       {"a", "", "", "short"},
       "VOKT: C:\\WORK\\SHORT.EPS is not a PostScript file\r\n",
       "0 0 612 792"},
      {"the PostScript offset beyond the end",
       {"", "", "past", "b"},
       "VOKT: C:\\WORK\\PAST.EPS is not a PostScript file\r\n",
       "0 0 600 792"},
      {"a plate that is a folder",
       {"a", "", "", "sub"},
       "VOKT: unable to open C:\\WORK\\SUB.EPS\r\n",
       "0 0 612 792"},
      {"no plate that can be read",
       {"missing", "text", "", ""},
       "VOKT: unable to open C:\\WORK\\MISSING.EPS\r\nVOKT: C:\\WORK\\TEXT.EPS is not a "
       "PostScript file\r\n" +
           NoBox,
       ""},
  };
  // A folder whose name looks like a plate. It exists, so it is listed in the host's spelling, yet
  // opening it as a plate must fail.
  std::filesystem::create_directory(C("work/sub.eps"));
  const char* Letters[] = {"c", "m", "y", "k"};
  const char* Colors[] = {"Cyan", "Magenta", "Yellow", "Black"};
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    // Written anew for each case: a refused build must leave exactly these bytes, and a successful
    // one must replace them.
    Put(C("work/main.eps"), "kept");
    std::vector<std::string> Args = {"main", "/dcs"};
    PlateList Listed;
    // One index ties together the switch letter, the color and the plate name. Arguments and
    // expected list therefore grow in step, and absent plates are missing from both.
    for (std::size_t I = 0; I < 4; ++I) {
      if (K.Plates[I].empty())
        continue;
      Args.push_back(std::string("/") + Letters[I] + K.Plates[I]);
      // A plate that is not there has no host spelling: it is listed as DOS names it.
      std::string Name = K.Plates[I] + ".eps";
      // The plate "missing" is expected as "MISSING.EPS", while "a" stays "a.eps". The cast to
      // unsigned char is needed because toupper is undefined for negative values other than EOF.
      if (!std::filesystem::exists(C("work/" + Name)))
        for (char& Ch : Name)
          Ch = static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
      Listed.push_back({Colors[I], Name});
    }
    RunResult R = Vokt(Args);
    // The "Building" line appears only when a box was found, even if some plates could not be
    // read.
    EXPECT_EQ(R.Out, Banner() + (K.Box.empty() ? "" : Building("C:\\WORK\\MAIN.EPS")));
    EXPECT_EQ(R.Err, K.Err);
    // Plates that differ are a warning: the file is built, and that is no failure.
    std::string Failures = K.Err;
    // Takes the warnings out of the expected messages. Two warnings alone leave an empty text and
    // so status 0; a missing plate beside them leaves its message and gives 2. Each pass shortens
    // the text, so the loop ends.
    for (std::size_t At; (At = Failures.find(Different)) != std::string::npos;)
      Failures.erase(At, Different.size());
    EXPECT_EQ(R.Status, Failures.empty() ? 0 : 2);
    EXPECT_EQ(Get(C("work/main.eps")), K.Box.empty() ? "kept" : MainText(K.Box, Listed));
  }
}

TEST_F(DcsE2E, NothingIsWrittenWhenTheCommandIsIncomplete) {
  Put(C("work/image_c.eps"), Plate("%%BoundingBox: 0 0 612 792\r\n"));
  // A directory under the name of the main file makes its creation fail, which the case "dir"
  // needs.
  std::filesystem::create_directories(C("work/dir.eps"));
  const std::string NoPlate =
      "VOKT: you must specify at least one color plate to build a DCS file\r\n";
  // The order of the checks shows in the cases: with neither plate nor destination, the missing
  // plate is reported. A switch without a name does not count as a plate here. In the cases with
  // /t and /wx the preview does not exist, so the clash with the output is found by name alone;
  // the link is another name of an existing plate.
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  } const Cases[] = {
      {{"image", "/dcs"}, NoPlate},
      {{"image", "/dcs", "/c", "/m", "/t"}, NoPlate},
      {{"/dcs"}, NoPlate},
      {{"/dcs", "/cimage_c"}, "VOKT: you must specify a destination file name\r\n"},
      {{"image_c", "/dcs", "/cimage_c"},
       "VOKT: output file C:\\WORK\\IMAGE_C.EPS is also input file\r\n"},
      {{"image.tif", "/dcs", "/cimage_c", "/t"},
       "VOKT: output file C:\\WORK\\IMAGE.TIF is also input file\r\n"},
      {{"x.wmf", "/dcs", "/cimage_c", "/wx"},
       "VOKT: output file C:\\WORK\\X.WMF is also input file\r\n"},
      {{"dir", "/dcs", "/cimage_c"}, "VOKT: unable to create C:\\WORK\\DIR.EPS\r\n"},
      {{"link", "/dcs", "/cimage_c"},
       "VOKT: output file C:\\WORK\\LINK.EPS is also input file\r\n"},
  };
  // Another name of a plate: creating the main file would empty the plate.
  std::filesystem::create_symlink("image_c.eps", C("work/link.eps"));
  // Read before the runs and compared after them, since two of the cases aim the output at this
  // very plate. From here on, Plate means this text and no longer the function.
  const std::string Plate = Get(C("work/image_c.eps"));
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Err);
    RunResult R = Vokt(K.Args);
    // Only the banner may appear: the refusal comes before the "Building" line.
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
  }
  // These are the names that wrongly accepted commands would have created.
  EXPECT_FALSE(HostFileExists(C("work/image.eps")));
  EXPECT_FALSE(HostFileExists(C("work/image.tif")));
  EXPECT_FALSE(HostFileExists(C("work/x.wmf")));
  EXPECT_EQ(Get(C("work/image_c.eps")), Plate);
}

TEST_F(DcsE2E, PreviewsGoBehindABinaryHeader) {
  Put(C("work/image_c.eps"), Plate("%%BoundingBox: 0 0 612 792\r\n"));
  // Each preview consists of one letter of its own, so sections that are exchanged or shifted show
  // up in the comparison.
  const std::string Tiff(5000, 'T'), Wmf(300, 'W'), Other(10, 'O');
  Put(C("work/image.tif"), Tiff);
  Put(C("work/image.wmf"), Wmf);
  Put(C("work/sub/other.tif"), Other);
  const std::string Text = MainText("0 0 612 792", {{"Cyan", "image_c.eps"}});
  // Text is 142 bytes long here. The first preview therefore starts at byte 30 + 142 = 172, and a
  // WMF behind the TIFF of 5000 bytes at 5172.
  const int Len = static_cast<int>(Text.size());
  const std::string TiffLine = "Reading TIFF section from C:\\WORK\\IMAGE.TIF\r\n**\r\n";
  const std::string WmfLine = "Reading WMF section from C:\\WORK\\IMAGE.WMF\r\n*\r\n";
  // EpsHeader takes offset and length of PostScript, WMF and TIFF in that order, although the TIFF
  // comes first in the file. When the only preview cannot be opened, the header is still written,
  // with zeros for both previews.
  struct Case {
    const char* What;
    std::vector<std::string> Switches;
    std::string Out, Err, Bytes;
  } const Cases[] = {
      {"TIFF by default name",
       {"/t"},
       TiffLine,
       "",
       EpsHeader(30, Len, 0, 0, 30 + Len, 5000) + Text + Tiff},
      {"WMF by default name",
       {"/w"},
       WmfLine,
       "",
       EpsHeader(30, Len, 30 + Len, 300, 0, 0) + Text + Wmf},
      {"both: TIFF first, then WMF",
       {"/w", "/t"},
       TiffLine + WmfLine,
       "",
       EpsHeader(30, Len, 30 + Len + 5000, 300, 30 + Len, 5000) + Text + Tiff + Wmf},
      {"a named preview gets the extension",
       {"/tsub\\other"},
       "Reading TIFF section from C:\\WORK\\SUB\\OTHER.TIF\r\n*\r\n",
       "",
       EpsHeader(30, Len, 0, 0, 30 + Len, 10) + Text + Other},
      {"a preview that cannot be opened",
       {"/tmissing", "/w"},
       WmfLine,
       "VOKT: unable to open C:\\WORK\\MISSING.TIF\r\n",
       EpsHeader(30, Len, 30 + Len, 300, 0, 0) + Text + Wmf},
      {"the only preview cannot be opened",
       {"/wnone"},
       "",
       "VOKT: unable to open C:\\WORK\\NONE.WMF\r\n",
       EpsHeader(30, Len, 0, 0, 0, 0) + Text},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    // The main file is named "image", from which the switches /t and /w without a name derive
    // IMAGE.TIF and IMAGE.WMF.
    std::vector<std::string> Args = {"image", "/dcs", "/cimage_c"};
    Args.insert(Args.end(), K.Switches.begin(), K.Switches.end());
    RunResult R = Vokt(Args);
    EXPECT_EQ(R.Out, Banner() + Building() + K.Out);
    EXPECT_EQ(R.Err, K.Err);
    // A preview that cannot be opened makes the status 2, but the file is complete without it, and
    // its bytes are compared in that case too.
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    EXPECT_EQ(Get(C("work/image.eps")), K.Bytes);
  }
}

// A preview that is empty, not a regular file, or would end past what the header's 32-bit
// offsets can say, and a plate too large for 32-bit positions, are refused before the main
// file is touched, as a build refuses them (the large files are sparse here).
TEST_F(DcsE2E, PreviewsAndPlatesThatNoHeaderCanHold) {
  const std::string Box = Plate("%%BoundingBox: 0 0 612 792\r\n");
  Put(C("work/image_c.eps"), Box);
  Put(C("work/empty.tif"), "");
  // Asserted because without the pipe the case would meet a missing file and get another message.
  ASSERT_EQ(mkfifo(C("work/pipe.wmf").c_str(), 0600), 0);
  Put(C("work/huge.tif"), "II*");
  // The size is 2147483648, one byte more than the last position a signed 32-bit offset can state.
  // The shift is done in uintmax_t because the result does not fit an int.
  std::filesystem::resize_file(C("work/huge.tif"), std::uintmax_t{1} << 31);
  Put(C("work/huge_k.eps"), Box);
  // The plate begins with a proper header and the same box as the cyan one. Its size of 3221225472
  // bytes is thus the only reason to refuse it.
  std::filesystem::resize_file(C("work/huge_k.eps"), std::uintmax_t{3} << 30);
  const std::string TooLarge =
      " is too large: an EPS file with binary part ends by byte 2147483647\r\n";
  // A preview that is refused gives one message. A plate that is too large gives two: one for the
  // plate and one saying that the main file was not built.
  struct Case {
    const char* What;
    std::vector<std::string> Switches;
    std::string Err;
  } const Cases[] = {
      {"an empty preview", {"/tempty"}, "VOKT: C:\\WORK\\EMPTY.TIF is empty\r\n"},
      {"a preview that is a pipe",
       {"/t", "/wpipe"},
       "VOKT: C:\\WORK\\PIPE.WMF is not a regular file\r\n"},
      {"a preview of 2 GiB", {"/thuge"}, "VOKT: C:\\WORK\\HUGE.TIF" + TooLarge},
      {"a plate of 3 GiB",
       {"/khuge_k"},
       "VOKT: C:\\WORK\\HUGE_K.EPS" + TooLarge +
           "VOKT: C:\\WORK\\IMAGE.EPS not built: a plate is too large\r\n"},
  };
  // The case with the pipe also asks for the default TIFF, which has to be there so that the pipe
  // is the only thing reported.
  Put(C("work/image.tif"), "II*\0tiff");
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    // The refusal has to come before the main file is opened for writing, or these bytes would be
    // lost.
    Put(C("work/image.eps"), "kept");
    std::vector<std::string> Args = {"image", "/dcs", "/cimage_c"};
    Args.insert(Args.end(), K.Switches.begin(), K.Switches.end());
    RunResult R = Vokt(Args);
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    EXPECT_EQ(Get(C("work/image.eps")), "kept");
  }
}

// Plate names are written as the host spells the files, which readers on a host that tells
// case apart need; the main file's own name is a new file's, in lower case.
TEST_F(DcsE2E, PlatesAsTheHostSpellsThem) {
  const std::string Box = Plate("%%BoundingBox: 0 0 612 792\r\n");
  Put(C("work/Tiger_C.EPS"), Box);
  Put(C("work/sub/tiger_M.eps"), Box);
  Put(C("work/TIGER_Y.EPS"), Box);
  // The switches spell the plates in other cases than the host does, and one uses a forward slash.
  // The names are found all the same.
  RunResult R = Vokt({"tiger", "/dcs", "/ctiger_c", "/msub/tiger_m", "/yTiger_Y"});
  EXPECT_EQ(R.Err, "");
  // For a plate in another directory, only the file name follows the host's spelling; drive and
  // directory are written in upper case.
  EXPECT_EQ(Get(C("work/tiger.eps")),
            MainText("0 0 612 792", {{"Cyan", "Tiger_C.EPS"},
                                     {"Magenta", "C:\\WORK\\SUB\\tiger_M.eps"},
                                     {"Yellow", "TIGER_Y.EPS"}}));
}

} // namespace
