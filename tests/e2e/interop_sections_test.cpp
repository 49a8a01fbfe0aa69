// Extraction and building checked against other programs: dosepsbin cuts the same bytes
// out of real files, tiffinfo and Ghostscript accept what comes out, epstool reads what
// the builder writes. Where CI=true a missing tool fails the test, elsewhere it skips it.

#include "tests/e2e/sections.h"
#include "tests/e2e/tools.h"

#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;

// Puts four bytes together low byte first, so FF FF FF FF gives -1. The step through unsigned char
// keeps a byte of 0x80 or more from being sign-extended over the higher bits. At + 4 must not pass
// the end of B; nothing here checks it.
std::int32_t Get32(const std::string& B, std::size_t At) {
  std::uint32_t V = 0;
  for (std::size_t I = 0; I < 4; ++I)
    V |= static_cast<std::uint32_t>(static_cast<unsigned char>(B[At + I])) << (8 * I);
  return static_cast<std::int32_t>(V);
}

struct Section {
  const char* Name;
  const char* Switch;
  const char* DosepsbinOption;
  const char* Ext;
  // The length field stands four bytes further on: for TIFF the offset is read at 20 and the
  // length at 24.
  std::size_t HeaderField; // offset of the section's offset field in the header
};
// This order isn't the header's, where WMF (12) comes before TIFF (20). The test below passes the
// switches and joins the expected messages in this order, then compares them with the whole of
// standard error.
const Section Sections[] = {
    {"PostScript", "/e", "--eps-file", "ps", 4},
    {"TIFF", "/t", "--tiff-file", "tif", 20},
    {"Windows Meta File", "/w", "--wmf-file", "wmf", 12},
};

// True for a DOS EPS whose every present section lies inside the file.
bool SectionsInside(const std::string& B) {
  // The size test has to come first: it keeps Get32 from reading past the end of a short file.
  if (B.size() < 30 || Get32(B, 0) != static_cast<std::int32_t>(0xC6D3D0C5u))
    return false;
  auto Size = static_cast<std::int64_t>(B.size());
  for (const Section& S : Sections) {
    // In 64 bits the sum of two large 32-bit fields can't overflow. A length of 0 means an absent
    // section, whose offset is then ignored. In a file of 4530 bytes, offset 30 with length 4500
    // passes and 4501 fails.
    std::int64_t Offset = Get32(B, S.HeaderField), Len = Get32(B, S.HeaderField + 4);
    if (Len != 0 && (Len < 0 || Offset < 30 || Offset + Len > Size))
      return false;
  }
  return true;
}

RunResult Tool(const std::string& Name, const std::vector<std::string>& Args,
               const std::string& Cwd) {
  return RunProgram(ToolPath(Name.c_str()), Args, Cwd, {{"HOME", Cwd}});
}

class InteropSections : public E2E {};

TEST_F(InteropSections, SectionsOfRealFilesAreWhatOtherProgramsCutOut) {
  NEED_TOOLS("dosepsbin", "tiffinfo", "gs");
  int Files = 0;
  std::vector<fs::path> All;
  for (const std::string& Dir : SampleFolders())
    for (const fs::directory_entry& E : fs::directory_iterator(Dir))
      All.push_back(E.path());
  for (const fs::path& Path : All) {
    std::string Bytes = ReadHostFile(Path);
    if (!SectionsInside(Bytes))
      continue;
    SCOPED_TRACE(Path.string());
    ++Files;
    // Without this, a v.tif left by the previous sample would pass for one extracted from this
    // file.
    fs::remove_all(C("work"));
    Put(C("work/in.eps"), Bytes);
    std::vector<std::string> PeerArgs = {"--quiet"};
    std::vector<std::string> Args = {"in"};
    for (const Section& S : Sections) {
      // Each program is asked for all three sections in one run; the names p.* and v.* keep their
      // results apart in the same folder.
      PeerArgs.insert(PeerArgs.end(), {S.DosepsbinOption, std::string("p.") + S.Ext});
      Args.push_back(std::string(S.Switch) + "v." + S.Ext);
    }
    PeerArgs.push_back("in.eps");
    RunResult Peer = Tool("dosepsbin", PeerArgs, C("work"));
    RunResult R = Vokt(Args);
    EXPECT_EQ(R.Status, R.Err.empty() ? 0 : 2) << R.Err; // a section it lacks
    std::string Absent;
    for (const Section& S : Sections) {
      SCOPED_TRACE(S.Ext);
      std::int32_t Offset = Get32(Bytes, S.HeaderField), Len = Get32(Bytes, S.HeaderField + 4);
      std::string Ours = C("work/v.") + S.Ext, Theirs = C("work/p.") + S.Ext;
      // Checks both ways: a present section must give a file, an absent one must leave none.
      ASSERT_EQ(HostFileExists(Ours), Len != 0);
      if (Len == 0) {
        Absent += std::string("VOKT: C:\\WORK\\IN.EPS has not a ") + S.Name + " section\r\n";
        continue;
      }
      // The expected bytes come straight from the header's fields, so this check holds even where
      // dosepsbin gives nothing to compare. SectionsInside has already ruled out negative values,
      // which the casts would turn into huge ones.
      EXPECT_EQ(Get(Ours),
                Bytes.substr(static_cast<std::size_t>(Offset), static_cast<std::size_t>(Len)));
      // dosepsbin refuses a file whose checksum does not match; VOKT never looks at it.
      if (Peer.Status == 0) {
        EXPECT_EQ(Get(Ours), Get(Theirs));
      }
    }
    EXPECT_EQ(R.Err, Absent);
    if (HostFileExists(C("work/v.tif"))) {
      EXPECT_EQ(Tool("tiffinfo", {"v.tif"}, C("work")).Status, 0);
    }
    RunResult Gs = Tool(
        "gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", "v.ps"}, C("work"));
    EXPECT_EQ(Gs.Status, 0) << Gs.Out << Gs.Err;
  }
  // Files that fail SectionsInside are skipped silently, so without a minimum the test could pass
  // having compared nothing.
  EXPECT_GE(Files, 8);
}

// The offsets and lengths as VOKT's structure report gives them: PS, TIFF, WMF.
std::vector<std::int64_t> ReportedSections(const std::string& Out) {
  std::vector<std::int64_t> V;
  // An absent section matches the third group and counts as 0 0, so a full report gives six
  // numbers: PostScript at 30 of 40 bytes, TIFF at 70 of 14 and no WMF give 30 40 70 14 0 0.
  const std::regex Line(R"((starting at offset|size) (-?[0-9]+)|no (PostScript|TIFF|WMF))");
  for (auto It = std::sregex_iterator(Out.begin(), Out.end(), Line); It != std::sregex_iterator();
       ++It) {
    if ((*It)[3].matched) {
      V.push_back(0);
      V.push_back(0);
    } else {
      V.push_back(std::stoll((*It)[2]));
    }
  }
  return V;
}

// The same values as epstool --dump reads them from its "doseps:" line.
std::vector<std::int64_t> DumpedSections(const std::string& Out) {
  std::smatch M;
  const std::regex Line(R"(doseps: ps=(\d+) (\d+)\s+wmf=(\d+) (\d+)\s+tiff=(\d+) (\d+))");
  if (!std::regex_search(Out, M, Line))
    return {};
  auto N = [&M](int I) { return std::stoll(M[static_cast<std::size_t>(I)]); };
  // epstool names WMF before TIFF; the pairs are swapped here to match ReportedSections.
  return {N(1), N(2), N(5), N(6), N(3), N(4)};
}

TEST_F(InteropSections, BuiltFilesAreReadByOtherPrograms) {
  NEED_TOOLS("epstool", "gs");
  const std::string PS = ReadHostFile(MadeSamples() + "/drawing.eps");
  const std::string TIFF = ReadHostFile(MadeSamples() + "/preview-imagemagick.tif");
  const std::string WMF = ReadHostFile(MadeSamples() + "/preview-epstool.wmf");
  Put(C("work/src.eps"), PS);
  Put(C("work/src.tif"), TIFF);
  Put(C("work/src.wmf"), WMF);
  for (const std::vector<std::string>& Previews :
       {std::vector<std::string>{"/t"}, {"/w"}, {"/t", "/w"}}) {
    SCOPED_TRACE(Previews.size() == 2 ? "both" : Previews[0]);
    // /t and /w carry no name here, so the previews must be found as src.tif and src.wmf, after
    // the name given with /e.
    std::vector<std::string> Args = {"out", "/b", "/esrc"};
    Args.insert(Args.end(), Previews.begin(), Previews.end());
    ASSERT_EQ(Vokt(Args).Err, "");
    RunResult Report = Vokt({"out"});
    RunResult Dump = Tool("epstool", {"--dump", "out.eps"}, C("work"));
    EXPECT_EQ(Dump.Status, 0) << Dump.Out << Dump.Err;
    std::vector<std::int64_t> Ours = ReportedSections(Report.Out);
    // Must stop the test on failure, since Ours[3] and Ours[5], the TIFF and WMF lengths, are
    // indexed below.
    ASSERT_EQ(Ours.size(), 6u) << Report.Out;
    EXPECT_EQ(Ours, DumpedSections(Dump.Out)) << Report.Out << Dump.Out;
    EXPECT_EQ(Tool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", "out.eps"},
                   C("work"))
                  .Status,
              0);

    // Asks for both previews even where only one was built in; the missing one then gives a
    // message and status 2.
    RunResult Again = Vokt({"out", "/eagain", "/tagain", "/wagain"});
    EXPECT_EQ(Again.Status, Again.Err.empty() ? 0 : 2) << Again.Err;
    EXPECT_EQ(Get(C("work/again.eps")), PS);
    EXPECT_EQ(HostFileExists(C("work/again.tif")), Ours[3] != 0);
    EXPECT_EQ(HostFileExists(C("work/again.wmf")), Ours[5] != 0);
    if (Ours[3] != 0) {
      EXPECT_EQ(Get(C("work/again.tif")), TIFF);
    }
    if (Ours[5] != 0) {
      EXPECT_EQ(Get(C("work/again.wmf")), WMF);
    }
    // The next round expects some of these files to be absent: again.tif from the /t round would
    // fail the /w round. Removing a file that doesn't exist is no error.
    for (const char* Ext : {"eps", "tif", "wmf"})
      fs::remove(C("work/again.") + Ext);
  }
}

} // namespace
