// Every real sample through VOKT and the other programs of the field: VOKT's structure
// report against epstool --dump and dosepsbin; the sections VOKT extracts from files with
// damaged headers through tiffinfo and Ghostscript; an EPS built from every pure PostScript
// sample, and a DCS main file naming it, read back by epstool, dosepsbin and Ghostscript.
// Where a peer disagrees, the table below says how and why. With VOKT_INTEROP_TABLE naming
// a file, every check is also written there as a row of a table.

#include "tests/e2e/tools.h"

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;

// Where the other programs see a file otherwise than VOKT, and why VOKT is right.
const std::map<std::string, std::string> PeerDisagrees = {
    {"broken-bad-checksum.eps",
     "dosepsbin refuses the checksum; VOKT, like epstool, never computes checksums"},
    {"broken-tiff-negative-length.eps",
     "the peers take the length -1 as 4294967295 and refuse the file; VOKT reports the "
     "size -1, not corrupted, as its test of a section's end (not below 30) says"},
    {"broken-short-header-20b.eps",
     "epstool takes 20 bytes that begin with the marker for PostScript without comments"},
    {"preview-xmlgraphics.tif", "epstool takes a TIFF file for PostScript without comments"},
};

// Sections that VOKT cuts out exactly as their header places them, whose content is
// damaged in the sample itself.
const std::map<std::string, std::string> DamagedContent = {
    {"pillow-timeout-d6757035.eps",
     "a fuzz case: tiffinfo reads the TIFF's first directory, then fails on the custom "
     "directory at 32746, which the sample itself spoils"},
};

// Why the box of a DCS main file differs from the box epstool reads in its plate: VOKT
// reads the first header comment by its own rules and does not look up deferred values.
const std::map<std::string, std::string> BoxDiffers = {
    {"imagemagick-multipage-atend.ps",
     "its header line is %%%%BoundingBox, no bounding-box comment: the default box"},
    {"exiv2-flat_empty-noeol.eps", "epstool reads no box from its plate (no line end)"},
};

struct Section {
  long long Offset = 0, Length = 0;
  bool Present = false, Corrupted = false;
};

// VOKT's view of a file: not an EPS, pure PostScript, or a header with PS, TIFF, WMF.
struct Verdict {
  std::string Kind;
  Section S[3];
  // No section reported corrupted.
  bool Sound() const {
    for (const Section& X : S)
      if (X.Present && X.Corrupted)
        return false;
    return true;
  }
};

Verdict ReadReport(const RunResult& R) {
  Verdict V;
  if (R.Err.find("is an EPS file without binary part") != std::string::npos)
    V.Kind = "pure";
  else if (R.Err.find("is not an EPS file") != std::string::npos)
    V.Kind = "not EPS";
  else
    V.Kind = "header";
  const char* Names[] = {"PostScript", "TIFF", "WMF"};
  for (int I = 0; I < 3; ++I) {
    std::smatch M;
    const std::string Label = std::string("  ") + Names[I];
    if (std::regex_search(R.Out, M,
                          std::regex(Label +
                                     " section starting at offset (-?[0-9]+)\r\n +size "
                                     "(-?[0-9]+)\r\n(" +
                                     Label + " section corrupted)?"))) {
      V.S[I] = {std::stoll(M[1]), std::stoll(M[2]), true, M[3].matched};
    }
  }
  return V;
}

RunResult Tool(const char* Name, const std::vector<std::string>& Args, const std::string& Cwd) {
  return RunProgram(ToolPath(Name), Args, Cwd, {{"HOME", Cwd}});
}

// epstool's view: its "doseps:" line, "pure" for PostScript it read, or "refused".
std::string EpstoolSays(const std::string& Host) {
  const RunResult R = Tool("epstool", {"--dump", Host}, "/");
  std::smatch M;
  if (std::regex_search(R.Out, M, std::regex(R"(doseps: (ps=\d+ \d+  wmf=\d+ \d+  tiff=\d+ \d+))")))
    return M[1];
  return R.Status == 0 ? "pure" : "refused";
}

std::string EpstoolLine(const Verdict& V) {
  auto Pair = [](const Section& S) {
    return S.Present ? std::to_string(S.Offset) + " " + std::to_string(S.Length) : "0 0";
  };
  return "ps=" + Pair(V.S[0]) + "  wmf=" + Pair(V.S[2]) + "  tiff=" + Pair(V.S[1]);
}

// dosepsbin's view: the section lengths it found, "ASCII", or its error.
std::string DosepsbinSays(const std::string& Host) {
  const RunResult R = Tool("dosepsbin", {Host}, "/");
  const std::string All = R.Out + R.Err;
  std::smatch M;
  if (std::regex_search(All, M, std::regex(R"(!!! Error: ([^\n]*))")))
    return std::string(M[1]).find("ASCII PostScript") != std::string::npos
               ? "ASCII"
               : "refused: " + M[1].str();
  std::string Found;
  for (const char* Name : {"PS", "TIFF", "WMF"}) {
    if (std::regex_search(All, M,
                          std::regex(std::string("--> ") + Name + R"( section with (\d+) bytes)")))
      Found += std::string(Found.empty() ? "" : " ") + Name + " " + M[1].str();
  }
  return Found;
}

std::string DosepsbinLine(const Verdict& V) {
  std::string Found;
  const char* Names[] = {"PS", "TIFF", "WMF"};
  for (int I = 0; I < 3; ++I)
    if (V.S[I].Present)
      Found +=
          std::string(Found.empty() ? "" : " ") + Names[I] + " " + std::to_string(V.S[I].Length);
  return Found;
}

void TableRow(const std::string& File, const std::string& Check, const std::string& Result) {
  const char* Table = std::getenv("VOKT_INTEROP_TABLE");
  if (Table == nullptr)
    return;
  std::ofstream(Table, std::ios::app)
      << "| " << File << " | " << Check << " | " << Result << " |\n";
}

// A sample: the folder that holds it and its name there.
struct SampleFile {
  std::string Dir, Name;
  std::string Host() const { return Dir + "/" + Name; }
};

// Every sample of every folder, each folder's sorted by name.
std::vector<SampleFile> SampleFiles() {
  std::vector<SampleFile> All;
  for (const std::string& Dir : SampleFolders()) {
    std::vector<std::string> Names;
    for (const fs::directory_entry& E : fs::directory_iterator(Dir))
      if (E.path().filename() != "MANIFEST.md")
        Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    for (const std::string& Name : Names)
      All.push_back({Dir, Name});
  }
  return All;
}

class InteropSweep : public E2E {
protected:
  // The report of a sample, its folder as drive S: (only read).
  Verdict Report(const SampleFile& F) {
    Env["VOKT_DRIVE_S"] = F.Dir;
    return ReadReport(Vokt({"s:\\" + F.Name}));
  }
};

TEST_F(InteropSweep, TheReportOfEverySampleAgreesWithEpstoolAndDosepsbin) {
  NEED_TOOLS("epstool", "dosepsbin");
  std::size_t Disagreements = 0, Known = 0;
  for (const SampleFile& F : SampleFiles()) {
    const std::string& File = F.Name;
    SCOPED_TRACE(F.Host());
    const std::string Host = F.Host();
    const Verdict V = Report(F);
    const std::string Epstool = EpstoolSays(Host), Dosepsbin = DosepsbinSays(Host);
    std::string WantEpstool = "refused", WantDosepsbin = "refused";
    if (V.Kind == "pure") {
      WantEpstool = "pure";
      WantDosepsbin = "ASCII";
    } else if (V.Kind == "header" && V.Sound()) {
      WantEpstool = EpstoolLine(V);
      WantDosepsbin = DosepsbinLine(V);
    }
    const bool Agree = Epstool == WantEpstool && Dosepsbin.rfind(WantDosepsbin, 0) == 0 &&
                       (WantDosepsbin != "refused" || Dosepsbin != "ASCII");
    const auto Why = PeerDisagrees.find(File);
    Known += Why != PeerDisagrees.end();
    EXPECT_EQ(!Agree, Why != PeerDisagrees.end())
        << "VOKT: " << V.Kind << (V.Sound() ? "" : ", damaged") << "; epstool: " << Epstool
        << " (for VOKT's " << WantEpstool << "); dosepsbin: " << Dosepsbin;
    Disagreements += Agree ? 0 : 1;
    const std::string Vokt =
        V.Kind == "header" ? (V.Sound() ? EpstoolLine(V) : "header, damaged sections") : V.Kind;
    TableRow(File, "report vs epstool --dump",
             Vokt + (Epstool == WantEpstool ? ": agrees" : "; epstool: " + Epstool));
    TableRow(
        File, "report vs dosepsbin",
        Vokt + (Dosepsbin.rfind(WantDosepsbin, 0) == 0 ? ": agrees" : "; dosepsbin: " + Dosepsbin));
    if (!Agree && Why != PeerDisagrees.end())
      TableRow(File, "why", Why->second);
  }
  EXPECT_EQ(Disagreements, Known);
}

// The sound sections of files whose other sections are damaged: VOKT still cuts them out
// (dosepsbin and epstool refuse such files whole), and tiffinfo or Ghostscript read them.
TEST_F(InteropSweep, SoundSectionsOfDamagedFilesAreReadByOtherPrograms) {
  NEED_TOOLS("tiffinfo", "gs");
  int Checked = 0;
  for (const SampleFile& F : SampleFiles()) {
    const std::string& File = F.Name;
    const Verdict V = Report(F);
    if (V.Kind != "header" || V.Sound())
      continue;
    SCOPED_TRACE(F.Host());
    fs::remove_all(C("work"));
    fs::create_directories(C("work"));
    const RunResult R = Vokt({"s:\\" + File, "/esec", "/tsec", "/wsec"});
    EXPECT_EQ(R.Status, 2) << R.Err; // the damaged sections are reported
    const std::string Bytes = ReadHostFile(F.Host());
    const char* Ext[] = {"eps", "tif", "wmf"};
    for (int I = 0; I < 3; ++I) {
      const Section& S = V.S[I];
      if (!S.Present || S.Corrupted || S.Length < 0)
        continue;
      const std::string Out = C("work/sec.") + Ext[I];
      EXPECT_EQ(Get(Out), Bytes.substr(static_cast<std::size_t>(S.Offset),
                                       static_cast<std::size_t>(S.Length)));
      std::string Result = "the bytes of the header's section";
      if (I == 1) {
        const int Status = Tool("tiffinfo", {Out}, C("work")).Status;
        const auto Damaged = DamagedContent.find(File);
        EXPECT_EQ(Status != 0, Damaged != DamagedContent.end());
        Result += Status == 0 ? "; tiffinfo reads it" : "; tiffinfo fails: " + Damaged->second;
      } else if (I == 0) {
        const int Status =
            Tool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", Out},
                 C("work"))
                .Status;
        EXPECT_EQ(Status, 0);
        Result += Status == 0 ? "; Ghostscript runs it" : "; Ghostscript fails";
      }
      ++Checked;
      TableRow(File, std::string("extracted ") + Ext[I] + " of a damaged file", Result);
    }
  }
  EXPECT_GE(Checked, 5);
}

// An EPS built from every pure PostScript sample with both previews, and a DCS main file
// naming the sample as its plate: epstool, dosepsbin and Ghostscript read them.
TEST_F(InteropSweep, FilesBuiltFromEverySampleAreReadByOtherPrograms) {
  NEED_TOOLS("epstool", "dosepsbin", "gs");
  const std::string TIFF = ReadHostFile(MadeSamples() + "/preview-imagemagick.tif");
  const std::string WMF = ReadHostFile(MadeSamples() + "/preview-epstool.wmf");
  auto GsRuns = [this](const std::string& Host) {
    return Tool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", Host},
                C("work"))
               .Status == 0;
  };
  auto Box = [](const std::string& Host) {
    std::smatch M;
    const std::string Out = Tool("epstool", {"--dump", Host}, "/").Out;
    return std::regex_search(Out, M, std::regex("\nboundingbox ([^\n]*)\n")) ? M[1].str() : "";
  };
  int Built = 0;
  for (const SampleFile& F : SampleFiles()) {
    const std::string& File = F.Name;
    if (Report(F).Kind != "pure")
      continue;
    SCOPED_TRACE(F.Host());
    ++Built;
    fs::remove_all(C("work"));
    const std::string PS = ReadHostFile(F.Host());
    Put(C("work/src.eps"), PS);
    Put(C("work/pv.tif"), TIFF);
    Put(C("work/pv.wmf"), WMF);
    ASSERT_EQ(Vokt({"out", "/b", "/esrc", "/tpv", "/wpv"}).Err, "");
    const Verdict V = ReadReport(Vokt({"out"}));
    const std::string Out = C("work/out.eps");
    EXPECT_EQ(EpstoolSays(Out), EpstoolLine(V));
    EXPECT_EQ(
        Tool("dosepsbin",
             {"--eps-file", "p.eps", "--tiff-file", "p.tif", "--wmf-file", "p.wmf", "out.eps"},
             C("work"))
            .Status,
        0);
    const bool Same =
        Get(C("work/p.eps")) == PS && Get(C("work/p.tif")) == TIFF && Get(C("work/p.wmf")) == WMF;
    EXPECT_TRUE(Same) << "dosepsbin cuts other sections out of the built file";
    const bool Runs = GsRuns(Out);
    EXPECT_EQ(Runs, GsRuns(C("work/src.eps")));
    TableRow(File, "built with TIFF and WMF",
             std::string("epstool --dump: ") +
                 (EpstoolSays(Out) == EpstoolLine(V) ? "same sections" : "differs") +
                 "; dosepsbin: " + (Same ? "the same three files" : "other bytes") +
                 "; Ghostscript: " + (Runs ? "runs it" : "fails"));

    ASSERT_EQ(Vokt({"main", "/dcs", "/csrc", "/tpv"}).Status, 0);
    const std::string Main = C("work/main.eps");
    const RunResult Dump = Tool("epstool", {"--dump", Main}, "/");
    EXPECT_EQ(Dump.Status, 0);
    EXPECT_NE(Dump.Out.find("DCS 1.0 separations\n Cyan src.eps\n"), std::string::npos) << Dump.Out;
    const std::string MainBox = Box(Main), PlateBox = Box(C("work/src.eps"));
    const auto Known = BoxDiffers.find(File);
    EXPECT_EQ(MainBox != PlateBox, Known != BoxDiffers.end()) << MainBox << " / " << PlateBox;
    EXPECT_TRUE(GsRuns(Main));
    TableRow(File, "DCS main file naming it",
             std::string("epstool --dump: ") +
                 (Dump.Status == 0 ? "reads it, plate listed" : "fails") + "; box " + MainBox +
                 (MainBox == PlateBox ? " as epstool reads the plate"
                                      : " (plate: " + PlateBox + "; " + Known->second + ")") +
                 "; Ghostscript: " + (GsRuns(Main) ? "runs it" : "fails"));
  }
  EXPECT_GE(Built, 10);
}

} // namespace
