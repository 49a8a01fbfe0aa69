// The JSON report (/J) over real files and files that other programs make at test time:
// every line parses (python3's json.tool and jq), and its fields say what the plain report,
// epstool --dump and tiffinfo say of the same file.

#include "tests/e2e/tools.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Input becomes jq's standard input. The whole result comes back, so a caller can judge the exit
// status, the output or both.
RunResult Jq(const std::vector<std::string>& Args, const std::string& Input) {
  return RunProgram(ToolPath("jq"), Args, "/", {}, Input);
}

// Both readers accept every line as one JSON value.
void ExpectEveryLineParses(const std::string& Out) {
  // With --json-lines json.tool reads its input as one value per line, so the whole report is
  // judged in a single run first.
  RunResult Py = RunProgram(ToolPath("python3"), {"-m", "json.tool", "--json-lines"}, "/", {}, Out);
  EXPECT_EQ(Py.Status, 0) << Py.Err;
  // With -e the exit status also depends on the last value: null or false gives 1 and no value at
  // all gives 4, so an empty report fails here too.
  RunResult J = Jq({"-e", "-c", "."}, Out);
  EXPECT_EQ(J.Status, 0) << J.Err;
  // jq also accepts a value that is spread over several lines. Feeding each line to json.tool
  // alone shows that every line is complete in itself, and a failure prints the line at fault.
  std::istringstream In(Out);
  std::string Line;
  int Lines = 0;
  while (std::getline(In, Line)) {
    ++Lines;
    RunResult One = RunProgram(ToolPath("python3"), {"-m", "json.tool"}, "/", {}, Line);
    EXPECT_EQ(One.Status, 0) << Line;
  }
  // An empty report would pass the loop without a single check.
  EXPECT_GT(Lines, 0);
}

// getline drops the LF and gives no extra empty entry after a final one: "a\nb\n" yields two
// lines, and an empty string yields none.
std::vector<std::string> SplitLines(const std::string& Out) {
  std::vector<std::string> L;
  std::istringstream In(Out);
  for (std::string Line; std::getline(In, Line);)
    L.push_back(Line);
  return L;
}

// An empty field in the middle is kept, but one at the end is lost: "a\t\tb" gives three fields,
// "a\tb\t" only two. The jq filter below therefore ends with a column that holds at least "-".
std::vector<std::string> Split(const std::string& Row, char Sep = '\t') {
  std::vector<std::string> F;
  std::string Field;
  std::istringstream In(Row);
  while (std::getline(In, Field, Sep))
    F.push_back(Field);
  return F;
}

// The fields that the other programs can be asked about, one tab-separated row per object,
// "-" for null.
const char* const Fields =
    R"jq([.name, .path, .kind,)jq"
    R"jq( (.sections.postscript | if . then "\(.offset) \(.size) \(.corrupted)" else "-" end),)jq"
    R"jq( (.sections.tiff | if . then "\(.offset) \(.size) \(.corrupted)" else "-" end),)jq"
    R"jq( (.sections.wmf | if . then "\(.offset) \(.size) \(.corrupted)" else "-" end),)jq"
    R"jq( (.dsc.bounding_box | if . then map(tostring) | join(" ") else "-" end),)jq"
    R"jq( (.tiff | if . == null then "-" elif .error then "error" else)jq"
    R"jq(  "\(.width) \(.height) \(.bits_per_sample) \(.samples_per_pixel) \(.compression)" end))jq"
    R"jq(] | join("\t"))jq";

// The members stand in the order of the columns that Fields writes, since Rows fills them by
// position; change both together. A section reads "30 3020 false" (offset, size, corrupted) or "-"
// when absent, Box is four numbers or "-", and TIFFInfo is five values, "-" or "error".
struct Row {
  std::string Name, Path, Kind, PS, TIFF, WMF, Box, TIFFInfo;
};

std::vector<Row> Rows(const std::string& Out) {
  // With -r jq prints the joined string raw, so the columns are separated by real tabs and not by
  // the two characters \t.
  RunResult R = Jq({"-r", Fields}, Out);
  EXPECT_EQ(R.Status, 0) << R.Err;
  std::vector<Row> Rows;
  for (const std::string& Line : SplitLines(R.Out)) {
    std::vector<std::string> F = Split(Line);
    // The count is checked before F[7] is touched. A bad row is recorded as a failure and left
    // out, so the rest of the report is still examined.
    if (F.size() != 8) {
      ADD_FAILURE() << Line;
      continue;
    }
    Rows.push_back({F[0], F[1], F[2], F[3], F[4], F[5], F[6], F[7]});
  }
  return Rows;
}

// The plain report of a file as the JSON's sections predict it.
std::string PlainReport(const Row& R) {
  // Builds the text the plain report must have from the JSON values alone, CRLF line ends
  // included, so that the caller can compare the whole output and not just search it for parts.
  std::string Out = Banner() + "Structure of " + R.Name + "\r\n\r\n";
  const std::pair<const char*, const std::string*> Sections[] = {
      {"PostScript", &R.PS}, {"TIFF", &R.TIFF}, {"WMF", &R.WMF}};
  for (const auto& [Name, Value] : Sections) {
    if (*Value == "-") {
      Out += std::string("  no ") + Name + " section\r\n\r\n";
      continue;
    }
    std::vector<std::string> F = Split(*Value, ' ');
    std::string Label = std::string("  ") + Name + " section starting at offset ";
    // "size " has five characters, so five fewer blanks than the label put the size right below
    // the offset. For TIFF the label is 34 characters long: 29 blanks and "size " fill the same
    // width.
    Out += Label + F[0] + "\r\n" + std::string(Label.size() - 5, ' ') + "size " + F[1] + "\r\n";
    if (F[2] == "true")
      Out += std::string("  ") + Name + " section corrupted\r\n";
    Out += "\r\n";
  }
  return Out;
}

// epstool's dump of a file: its box ("0 0 380 200", "-" for none) and doseps sections
// ("30 3020 3050 228516 0 0": PostScript, TIFF, WMF), or nothing when it fails.
struct Dump {
  // Read stays false when epstool fails, and callers then skip the comparison. Box starts as "-",
  // the mark a Row uses for a missing box, so both can be compared directly.
  bool Read = false;
  std::string Box = "-", Sections;
};

Dump EpstoolDump(const std::string& HostFile) {
  RunResult R = RunProgram(ToolPath("epstool"), {"--dump", HostFile}, "/", {{"HOME", "/tmp"}});
  Dump D;
  if (R.Status != 0)
    return D;
  D.Read = true;
  std::smatch M;
  static const std::regex Box(R"(\nboundingbox (-?\d+) (-?\d+) (-?\d+) (-?\d+)\n)");
  // Without a matching line Box keeps its "-", which then has to equal a null box in the JSON.
  if (std::regex_search(R.Out, M, Box))
    D.Box = M.str(1) + " " + M.str(2) + " " + M.str(3) + " " + M.str(4);
  static const std::regex Doseps(R"(doseps: ps=(\d+) (\d+)\s+wmf=(\d+) (\d+)\s+tiff=(\d+) (\d+))");
  // epstool prints WMF before TIFF, so groups 5 and 6 go ahead of 3 and 4. "ps=30 3020  wmf=0 0
  // tiff=3050 228516" becomes "30 3020 3050 228516 0 0".
  if (std::regex_search(R.Out, M, Doseps))
    D.Sections = M.str(1) + " " + M.str(2) + " " + M.str(5) + " " + M.str(6) + " " + M.str(3) +
                 " " + M.str(4);
  return D;
}

// Drops the corrupted flag, which epstool does not print, and turns an absent section into the
// zeros epstool shows for it: "30 3020 false" becomes "30 3020", "-" becomes "0 0".
std::string OffsetAndSize(const std::string& Section) {
  if (Section == "-")
    return "0 0";
  std::vector<std::string> F = Split(Section, ' ');
  return F[0] + " " + F[1];
}

// tiffinfo's view of a TIFF file, in the row's form.
std::string TiffInfo(const std::string& HostFile) {
  RunResult R = RunProgram(ToolPath("tiffinfo"), {HostFile}, "/", {});
  std::smatch M;
  // One bit per sample and one sample per pixel are the defaults of the TIFF format. They stand
  // here for files whose tiffinfo output lacks those lines.
  std::string W, H, B = "1", S = "1", C;
  // Each search takes the first match, so of a file with several directories the first one counts.
  if (std::regex_search(R.Out, M, std::regex(R"(Image Width: (\d+) Image Length: (\d+))")))
    W = M.str(1), H = M.str(2);
  if (std::regex_search(R.Out, M, std::regex(R"(Bits/Sample: (\d+))")))
    B = M.str(1);
  if (std::regex_search(R.Out, M, std::regex(R"(Samples/Pixel: (\d+))")))
    S = M.str(1);
  if (std::regex_search(R.Out, M, std::regex(R"(Compression Scheme: ([^\n]+))")))
    C = M.str(1);
  const std::map<std::string, std::string> Names = {{"None", "none"},
                                                    {"PackBits", "packbits"},
                                                    {"LZW", "lzw"},
                                                    {"AdobeDeflate", "deflate"},
                                                    {"CCITT Group 3", "ccittfax3"},
                                                    {"CCITT Group 4", "ccittfax4"}};
  // A scheme that is not in the table passes through under tiffinfo's own name, so the comparison
  // fails visibly instead of hiding it.
  auto Known = Names.find(C);
  return W + " " + H + " " + B + " " + S + " " + (Known != Names.end() ? Known->second : C);
}

class JsonReport : public E2E {
protected:
  // Reports every file of drive D: (the host folder Dir) with /j and checks each object
  // against the plain report, epstool and tiffinfo. Returns the rows.
  std::vector<Row> CheckFolder(const std::string& Dir) {
    // The mapping stays in Env after this call. The plain runs in the loop below use names on D:
    // and depend on it, as do later runs in the calling test.
    Env["VOKT_DRIVE_D"] = Dir;
    RunResult R = Vokt({"d:\\*.*", "/j"});
    EXPECT_EQ(R.Status, 0);
    // The JSON lines end in LF alone, unlike the plain report with its CRLF.
    EXPECT_EQ(R.Out.find('\r'), std::string::npos);
    EXPECT_TRUE(!R.Out.empty() && R.Out.back() == '\n');
    ExpectEveryLineParses(R.Out);
    std::vector<Row> All = Rows(R.Out);
    // Every entry whose name does not begin with a dot must have given an object, files that are
    // no EPS included. A match that was silently dropped shows up as a difference in the counts.
    std::size_t Entries = 0;
    for (const fs::directory_entry& E : fs::directory_iterator(Dir))
      Entries += E.path().filename().string()[0] != '.';
    EXPECT_EQ(All.size(), Entries);
    for (const Row& Obj : All) {
      SCOPED_TRACE(Obj.Name);
      const std::string Dos = Obj.Name;
      // The name from the JSON goes back in as the argument, which also shows that the reported
      // name opens the file.
      RunResult Plain = Vokt({Dos});
      if (Obj.Kind == "eps-binary") {
        EXPECT_EQ(Plain.Out, PlainReport(Obj));
      } else {
        // Without sections to list, standard output holds just the banner and the finding goes to
        // standard error.
        EXPECT_EQ(Plain.Out, Banner());
        EXPECT_EQ(Plain.Err, "VOKT: " + Dos +
                                 (Obj.Kind == "eps" ? " is an EPS file without binary part\r\n"
                                                    : " is not an EPS file\r\n"));
      }
      // equivalent compares the files themselves and not the spelling of their paths, so the
      // reported path may write the folder differently but must lead to the same file in Dir.
      EXPECT_TRUE(fs::equivalent(Obj.Path, Dir + "/" + fs::path(Obj.Path).filename().string()));
      if (Obj.Kind == "other")
        continue;
      Dump D = EpstoolDump(Obj.Path);
      // A last line without line end counts here; epstool does not take it.
      const bool LastLineUnended = Obj.Name.find("NOEOL") != std::string::npos;
      if (D.Read && !LastLineUnended) {
        EXPECT_EQ(Obj.Box, D.Box);
      }
      if (D.Read && Obj.Kind == "eps-binary") {
        EXPECT_EQ(OffsetAndSize(Obj.PS) + " " + OffsetAndSize(Obj.TIFF) + " " +
                      OffsetAndSize(Obj.WMF),
                  D.Sections);
      }
      if (Obj.TIFFInfo != "-" && Obj.TIFFInfo != "error") {
        // The preview is cut out at the offset and size the JSON gives, so wrong numbers there
        // also spoil what tiffinfo reads. The scratch file lies in Root and is overwritten for
        // each object.
        std::vector<std::string> F = Split(Obj.TIFF, ' ');
        std::string Bytes = ReadHostFile(Obj.Path).substr(std::stoul(F[0]), std::stoul(F[1]));
        const std::string Tif = Root + "/preview.tif";
        WriteHostFile(Tif, Bytes);
        EXPECT_EQ(Obj.TIFFInfo, TiffInfo(Tif));
      }
    }
    return All;
  }
};

TEST_F(JsonReport, EverySampleParsesAndAgreesWithTheOtherPrograms) {
  NEED_TOOLS("jq", "python3", "epstool", "tiffinfo");
  std::vector<Row> All;
  for (const std::string& Dir : SampleFolders()) {
    std::vector<Row> Rows = CheckFolder(Dir);
    All.insert(All.end(), Rows.begin(), Rows.end());
  }
  std::map<std::string, int> Kinds;
  int Previews = 0;
  for (const Row& R : All) {
    ++Kinds[R.Kind];
    Previews += R.TIFFInfo != "-" && R.TIFFInfo != "error";
  }
  // The table covers each kind, and TIFF previews that libtiff reads.
  EXPECT_GE(Kinds["eps-binary"], 15);
  EXPECT_GE(Kinds["eps"], 9);
  EXPECT_GE(Kinds["other"], 3);
  EXPECT_GE(Previews, 10);
}

// Files that Ghostscript, epstool, ImageMagick and VOKT itself write now.
TEST_F(JsonReport, FilesMadeNowByOtherProgramsAgree) {
  NEED_TOOLS("jq", "python3", "epstool", "tiffinfo", "gs", "convert");
  const std::string Dir = Root + "/made";
  fs::create_directories(Dir);
  // The drawing, like art.png below, lies in Root and not in Dir, because CheckFolder reports and
  // counts whatever Dir holds.
  WriteHostFile(Root + "/art.ps", "%!PS\n0.2 0.4 0.8 setrgbcolor 10 20 moveto 200 20 lineto "
                                  "200 120 lineto closepath fill showpage\n");
  // Tools run inside Dir, so the relative names below are read and written there.
  auto Run = [&](const std::string& Tool, const std::vector<std::string>& Args) {
    RunResult R = RunProgram(ToolPath(Tool.c_str()), Args, Dir, {{"HOME", Root}});
    EXPECT_EQ(R.Status, 0) << Tool << ": " << R.Err;
  };
  // The order matters: the epstool runs and the plate copies need gs.eps, and im3t.eps is made
  // from im3.eps.
  Run("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=eps2write",
             "-sOutputFile=" + Dir + "/gs.eps", Root + "/art.ps"});
  Run("epstool", {"--add-tiff4-preview", "gs.eps", "t4.eps"});
  Run("epstool", {"--add-tiff6p-preview", "gs.eps", "t6.eps"});
  Run("epstool", {"--add-tiff-preview", "--device", "tiffg3", "gs.eps", "tg.eps"});
  Run("convert", {"-size", "40x30", "xc:orange", Root + "/art.png"});
  Run("convert", {Root + "/art.png", "eps2:im2.eps"});
  Run("convert", {Root + "/art.png", "eps3:im3.eps"});
  Run("convert", {Root + "/art.png", "-compress", "lzw", "art.tif"});
  Run("epstool", {"--add-tiff6u-preview", "im3.eps", "im3t.eps"});
  for (const char* Plate : {"c", "m", "y", "k"})
    fs::copy_file(Dir + "/gs.eps", Dir + "/plate_" + Plate + ".eps");
  Env["VOKT_DRIVE_D"] = Dir;
  // Switch and name are written together: /cd:plate_c is /c with the name d:plate_c, and
  // /td:art.tif is /t with d:art.tif.
  RunResult Dcs = Vokt(
      {"d:dcs", "/dcs", "/cd:plate_c", "/md:plate_m", "/yd:plate_y", "/kd:plate_k", "/td:art.tif"});
  ASSERT_EQ(Dcs.Status, 0) << Dcs.Err;
  std::vector<Row> All = CheckFolder(Dir);
  // Eight files from the tools (gs, t4, t6, tg, im2, im3, art.tif, im3t), four plates and the DCS
  // main file make 13.
  ASSERT_EQ(All.size(), 13u);

  RunResult R = Vokt({"d:*.eps", "/j"});
  // The four backslashes reach jq as two, which its string syntax reads as one, so the filter
  // compares with D:\GS.EPS. When no name matches, the result is empty.
  auto Of = [&](const std::string& File, const std::string& Filter) {
    return Jq({"-r", "-c", "select(.name == \"D:\\\\" + File + "\") | " + Filter}, R.Out).Out;
  };
  EXPECT_EQ(
      Of("GS.EPS", "[.kind, .dsc.version, .dsc.epsf, (.dsc.creator | test(\"Ghostscript\"))]"),
      "[\"eps\",\"PS-Adobe-3.0\",\"EPSF-3.0\",true]\n");
  EXPECT_EQ(Of("GS.EPS", ".dsc.hires_bounding_box | length"), "4\n");
  // What each tool made, as the report names it.
  EXPECT_EQ(Of("T4.EPS", "[.kind, .tiff.compression, .tiff.bits_per_sample]"),
            "[\"eps-binary\",\"none\",1]\n");
  EXPECT_EQ(Of("T6.EPS", ".tiff.compression"), "packbits\n");
  EXPECT_EQ(Of("TG.EPS", ".tiff.compression"), "ccittfax3\n");
  EXPECT_EQ(Of("IM2.EPS", "[.kind, .dsc.bounding_box, .dsc.creator, .tiff]"),
            "[\"eps\",[0,0,40,30],\"ImageMagick\",null]\n");
  EXPECT_EQ(Of("IM3T.EPS", "[.kind, .tiff.width, .tiff.height, .dsc.language_level]"),
            "[\"eps-binary\",40,30,3]\n");
  // The DCS main file names its plates and takes the first plate's box; its preview is the
  // TIFF file, as libtiff reads it.
  EXPECT_EQ(Of("DCS.EPS", "[.kind, .dsc.epsf, (.dsc.plates | map(.color + \"=\" + .file))]"),
            "[\"eps-binary\",\"EPSF-3.0\",[\"Cyan=plate_c.eps\",\"Magenta=plate_m.eps\","
            "\"Yellow=plate_y.eps\",\"Black=plate_k.eps\"]]\n");
  EXPECT_EQ(Of("DCS.EPS", ".dsc.bounding_box"), Of("PLATE_C.EPS", ".dsc.bounding_box"));
  EXPECT_EQ(Of("DCS.EPS", "[.tiff.width, .tiff.height, .tiff.compression]"), "[40,30,\"lzw\"]\n");
}

// The header's checksum as dosepsbin checks it: a mismatch is false, 0xFFFF (none) null.
TEST_F(JsonReport, TheChecksumIsJudgedAsDosepsbinJudgesIt) {
  NEED_TOOLS("jq", "dosepsbin");
  const std::string File = ReadHostFile(MadeSamples() + "/epstool-drawing-tiff6u.eps");
  ASSERT_GT(File.size(), 30u);
  // The checksum that dosepsbin expects of the header, as it says for a wrong one.
  std::string Wrong = File;
  // The checksum is the last two bytes of the 30-byte header, low byte first: 0x34 0x12 is 0x1234,
  // or 4660. This wrong value makes dosepsbin print the one it expects.
  Wrong[28] = 0x34;
  Wrong[29] = 0x12;
  Put(this->C("work/sum.eps"), Wrong);
  const RunResult Said = RunProgram(
      ToolPath("dosepsbin"), {"--eps-file", Root + "/ps.eps", this->C("work/sum.eps")}, "/", {});
  std::smatch M;
  const std::string Text = Said.Out + Said.Err;
  ASSERT_TRUE(std::regex_search(Text, M, std::regex("checksum_expected: 0x([0-9A-Fa-f]{4})")))
      << Text;
  // It writes the two bytes in the order of the file.
  const unsigned Said16 = static_cast<unsigned>(std::stoul(M[1], nullptr, 16));
  const auto Low = static_cast<unsigned char>(Said16 >> 8);
  const auto High = static_cast<unsigned char>(Said16 & 0xFF);
  const unsigned Right = static_cast<unsigned>(High) << 8 | Low;
  const unsigned Swapped = static_cast<unsigned>(Low) << 8 | High;
  // The last case stores the right bytes in the wrong order, so a reader that mixes up the byte
  // order fails. It relies on the two bytes being different.
  struct Case {
    unsigned char Low, High;
    std::string Json;
  } Cases[] = {{0xFF, 0xFF, "[65535,null]"},
               {0x34, 0x12, "[4660,false]"},
               {Low, High, "[" + std::to_string(Right) + ",true]"},
               {High, Low, "[" + std::to_string(Swapped) + ",false]"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Json);
    std::string Bytes = File;
    Bytes[28] = static_cast<char>(C.Low);
    Bytes[29] = static_cast<char>(C.High);
    Put(this->C("work/sum.eps"), Bytes);
    EXPECT_EQ(Jq({"-c", "[.checksum, .checksum_ok]"}, Vokt({"sum", "/j"}).Out).Out, C.Json + "\n");
    RunResult D = RunProgram(ToolPath("dosepsbin"),
                             {"--eps-file", Root + "/ps.eps", this->C("work/sum.eps")}, "/", {});
    // dosepsbin must accept both the matching checksum and 0xFFFF, so null counts as accepted here
    // and only false as refused.
    EXPECT_EQ(D.Status == 0, C.Json.find("false") == std::string::npos) << D.Out << D.Err;
  }
}

// The README's two recipes.
TEST_F(JsonReport, TheReadmeRecipesFindWhatTheySay) {
  NEED_TOOLS("jq");
  const std::string PS = "%!PS-Adobe-3.0 EPSF-3.0\n";
  const std::string Boxed = PS + "%%BoundingBox: 0 0 10 10\n";
  // The explicit length keeps the NUL bytes; without it the string would end after "II*". The ten
  // bytes are a TIFF header pointing to offset 8 and a directory with no entries there.
  const std::string TIFF("II*\0\x08\0\0\0\0\0", 10);
  const int Len = static_cast<int>(Boxed.size());
  // EpsHeader takes offset and length of PostScript, WMF and TIFF in this order. Boxed has 49
  // bytes, so the TIFF begins at 30 + 49 = 79.
  Put(C("work/preview.eps"), EpsHeader(30, Len, 0, 0, 30 + Len, 10) + Boxed + TIFF);
  Put(C("work/bare.eps"), EpsHeader(30, Len, 0, 0, 0, 0) + Boxed);
  Put(C("work/pure.eps"), Boxed);
  Put(C("work/atend.eps"), PS + "%%BoundingBox: (atend)\n%%Trailer\n%%BoundingBox: 1 1 2 2\n");
  Put(C("work/nobox.eps"), PS + "%%Title: none\n");
  Put(C("work/text.eps"), "not PostScript\n");
  const std::string Out = Vokt({"*.eps", "/j"}).Out;
  // EPS files without a preview: preview.eps drops out for its TIFF section and text.eps for its
  // kind.
  EXPECT_EQ(Jq({"-r", "select((.kind == \"eps\" or .kind == \"eps-binary\") and .sections.tiff == "
                      "null and .sections.wmf == null) | .name"},
               Out)
                .Out,
            "C:\\WORK\\ATEND.EPS\nC:\\WORK\\BARE.EPS\nC:\\WORK\\NOBOX.EPS\nC:\\WORK\\PURE.EPS\n");
  // EPS files whose header comments give no box. index yields a position, and jq counts even
  // position 0 as true, so a deferred box is found at any place in the list. text.eps has no dsc
  // and drops out.
  EXPECT_EQ(Jq({"-r", "select(.dsc != null and (.dsc.bounding_box == null or (.dsc.deferred | "
                      "index(\"BoundingBox\")))) | .name"},
               Out)
                .Out,
            "C:\\WORK\\ATEND.EPS\nC:\\WORK\\NOBOX.EPS\n");
}

TEST_F(JsonReport, AnyBytesInAComment) {
  NEED_TOOLS("jq", "python3");
  using namespace std::string_literals;
  // The s suffix keeps the NUL in the title. The title's high bytes are not valid UTF-8, while the
  // creator already holds the UTF-8 pair C3 A9, which must come out unchanged and not be converted
  // a second time.
  Put(C("work/bytes.eps"),
      "%!PS-Adobe-3.0 EPSF-3.0\r\n%%Title: (\x80\xe9\xff|\0|\x1b[1m|\"q\"\\)\r\n"
      "%%Creator: caf\xc3\xa9\r\n%%BoundingBox: 0 0 1 1\r\n"s);
  RunResult R = Vokt({"bytes", "/j"});
  ExpectEveryLineParses(R.Out);
  // The Latin-1 bytes as their characters in UTF-8; NUL, ESC, quotes and the backslash
  // escaped.
  EXPECT_NE(R.Out.find("\"title\":\"\xc2\x80\xc3\xa9\xc3\xbf|\\u0000|\\u001b[1m|\\\"q\\\"\\\\\""),
            std::string::npos)
      << R.Out;
  EXPECT_EQ(Jq({"-r", ".dsc.title, .dsc.creator"}, R.Out).Out,
            "\xc2\x80\xc3\xa9\xc3\xbf|\0|\x1b[1m|\"q\"\\\ncaf\xc3\xa9\n"s);
}

// Entries of a batch that cannot be opened, as root too: a link to nothing and a directory;
// a FIFO opens and reads as empty. Every match still gives its object.
TEST_F(JsonReport, EveryMatchGivesAnObjectAlsoWhenItCannotBeOpened) {
  NEED_TOOLS("jq", "python3");
  Put(C("work/a.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 2 3 4\n");
  fs::create_symlink("nowhere.eps", C("work/gone.eps"));
  fs::create_directory(C("work/dir.eps"));
  // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so this
  // entry also shows that the batch does not hang.
  ASSERT_EQ(mkfifo(C("work/pipe.eps").c_str(), 0644), 0);
  RunResult R = Vokt({"*.eps", "/j"});
  // The two entries that cannot be opened cause the 2. The notices about files that are pure
  // PostScript or no EPS do not, as CheckFolder expects 0 for folders with such files.
  EXPECT_EQ(R.Status, 2);
  ExpectEveryLineParses(R.Out);
  // join writes null as an empty string: a readable file has an empty error column, a failed one
  // an empty kind.
  EXPECT_EQ(Jq({"-r", "[.name, .kind, .error] | join(\"\\t\")"}, R.Out).Out,
            "C:\\WORK\\A.EPS\teps\t\n"
            "C:\\WORK\\DIR.EPS\t\tunable to open C:\\WORK\\DIR.EPS\n"
            "C:\\WORK\\GONE.EPS\t\tunable to open C:\\WORK\\GONE.EPS\n"
            "C:\\WORK\\PIPE.EPS\tother\t\n");
  EXPECT_EQ(R.Err, "VOKT: C:\\WORK\\A.EPS is an EPS file without binary part\r\n"
                   "VOKT: unable to open C:\\WORK\\DIR.EPS\r\n"
                   "VOKT: unable to open C:\\WORK\\GONE.EPS\r\n"
                   "VOKT: C:\\WORK\\PIPE.EPS is not an EPS file\r\n");
}

TEST_F(JsonReport, NamesWithBlanksAndQuotes) {
  NEED_TOOLS("jq", "python3");
  const std::string Names[] = {"my drawing.eps", "say \"hi\".eps", "back\\slash's.eps"};
  for (const std::string& N : Names)
    Put(C("work/") + N, EpsHeader(30, 5, 0, 0, 0, 0) + "%!PS\n");
  RunResult R = Vokt({"*.eps", "/j"});
  ExpectEveryLineParses(R.Out);
  // The third name is missing on purpose: the backslash separates folders in a DOS path, so a host
  // file with one in its name is no match. The other two paths keep their blanks, quotes and lower
  // case.
  EXPECT_EQ(Jq({"-r", ".path"}, R.Out).Out,
            C("work/my drawing.eps") + "\n" + C("work/say \"hi\".eps") + "\n");
  EXPECT_EQ(Jq({"-r", ".name"}, Vokt({"my drawing", "/j"}).Out).Out, "C:\\WORK\\MY DRAWING.EPS\n");
}

// Only the objects on standard output, each ending LF; other actions and the banner stay as
// they were.
TEST_F(JsonReport, NothingElseOnStandardOutput) {
  const std::string Eps = EpsHeader(30, 5, 0, 0, 0, 0) + "%!PS\n";
  Put(C("work/a.eps"), Eps);
  struct Case {
    std::vector<std::string> Args;
    bool Json;   // no banner: the JSON report is the action
    bool Object; // and it writes one object
    std::string Err;
  } Cases[] = {
      {{"a", "/j"}, true, true, ""},
      {{"-J", "a"}, true, true, ""},
      {{"a", "/i", "/j"}, true, true, ""},
      {{"a", "/j", "/j"}, true, true, "VOKT: command \"J\" already specified\r\n"},
      {{"a", "/j", "/x"}, true, true, "VOKT: unknown command \"/x\"\r\n"},
      {{"a", "/jx"}, false, false, "VOKT: syntax error \"/jx\"\r\n"},
      {{"/j"}, true, false, "VOKT: you must specify the name of an EPS file\r\n"},
      {{"/j", std::string(65, 'n')},
       true,
       false,
       "VOKT: name too long: " + std::string(65, 'n') + "\r\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Args[0] + (C.Args.size() > 1 ? " " + C.Args[1] : ""));
    RunResult R = Vokt(C.Args);
    // Any message on standard error goes with status 2, even where the object was still written,
    // as for a repeated /j or an unknown command.
    EXPECT_EQ(R.Status, C.Err.empty() ? 0 : 2);
    EXPECT_EQ(R.Err, C.Err);
    if (!C.Json) {
      EXPECT_EQ(R.Out.substr(0, Banner().size()), Banner());
      continue;
    }
    if (!C.Object) {
      EXPECT_EQ(R.Out, "");
      continue;
    }
    EXPECT_EQ(R.Out.substr(0, 9), "{\"name\":\"");
    // The first LF must be the last character, so there is exactly one line. For an empty output
    // both sides would be equal as well; the check of the first nine characters rules that out.
    EXPECT_EQ(R.Out.find('\n'), R.Out.size() - 1);
    EXPECT_EQ(R.Out.find('\r'), std::string::npos);
  }
  // With another action /j has no effect: the extraction runs, under the banner.
  RunResult X = Vokt({"a", "/j", "/eout"});
  // Just the start is compared, since the extraction may print more after the banner.
  EXPECT_EQ(X.Out.substr(0, Banner().size()), Banner());
  EXPECT_EQ(Get(this->C("work/out.eps")), "%!PS\n");
  // To a file as to a pipe.
  Launch L = VoktLaunch({"a", "/j"});
  // Standard output goes to a file in this run, and its bytes must equal those captured from a
  // normal run.
  L.OutFile = Root + "/out.json";
  EXPECT_EQ(Process(L).Finish().Status, 0);
  EXPECT_EQ(ReadHostFile(Root + "/out.json"), Vokt({"a", "/j"}).Out);
}

} // namespace
