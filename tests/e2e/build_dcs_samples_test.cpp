// DCS main files built from real color plates, read back by epstool and run by Ghostscript.

#include "tests/e2e/tools.h"

#include <regex>

namespace {

// Copies the sample plates and previews into the work folder under their own names. The mixed-case
// spelling matters, because the tests expect the main file to repeat it.
class DcsSamples : public E2E {
protected:
  void SetUp() override {
    E2E::SetUp();
    NEED_SAMPLES();
    for (const char* Name :
         {"dcs1plate-tiger_C.eps", "dcs1plate-tiger_M.eps", "dcs1plate-tiger_Y.eps",
          "dcs1plate-tiger_K.eps", "dcs1plate-tiger_K_72dpi.eps", "preview-xmlgraphics.tif",
          "pillow-drawing.wmf"})
      Put(C("work/" + std::string(Name)),
          ReadHostFile(std::string(VOKT_SHARED_SAMPLES) + "/" + Name));
  }
};

// Each entry is a switch: the color letter followed directly by the plate's name, without
// extension. Black has to stay last, because a test swaps it through back().
const std::vector<std::string> TigerPlates = {"/cdcs1plate-tiger_C", "/mdcs1plate-tiger_M",
                                              "/ydcs1plate-tiger_Y", "/kdcs1plate-tiger_K"};

std::vector<std::string> Command(const std::string& Main, std::vector<std::string> Plates,
                                 const std::vector<std::string>& More = {}) {
  // Plates is a copy, so it can be grown in place: the main file's name and /dcs go in front, and
  // further switches such as previews go to the end.
  Plates.insert(Plates.begin(), {Main, "/dcs"});
  Plates.insert(Plates.end(), More.begin(), More.end());
  return Plates;
}

std::int32_t Get32(const std::string& B, std::size_t At) {
  // Least significant byte first, as the binary header stores its numbers: E0 01 00 00 reads as
  // 480. At + 3 must lie inside B.
  std::uint32_t V = 0;
  for (std::size_t I = 0; I < 4; ++I)
    V |= static_cast<std::uint32_t>(static_cast<unsigned char>(B[At + I])) << (8 * I);
  return static_cast<std::int32_t>(V);
}

// Builds from four plates with equal boxes, which must pass without a message, and then from a set
// in which one plate differs.
TEST_F(DcsSamples, TheTigerPlatesShareOneBox) {
  RunResult R = Vokt(Command("tiger", TigerPlates));
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(R.Out, Banner() + "Building C:\\WORK\\TIGER.EPS\r\n");
  // The plates as the host spells them, so that readers on this host find them.
  EXPECT_EQ(Get(C("work/tiger.eps")), "%!PS-Adobe-3.0 EPSF-3.0\r\n"
                                      "%%BoundingBox: 0 0 550 568\r\n"
                                      "%%DocumentProcessColors: Cyan Magenta Yellow Black\r\n"
                                      "%%CyanPlate: dcs1plate-tiger_C.eps\r\n"
                                      "%%MagentaPlate: dcs1plate-tiger_M.eps\r\n"
                                      "%%YellowPlate: dcs1plate-tiger_Y.eps\r\n"
                                      "%%BlackPlate: dcs1plate-tiger_K.eps\r\n"
                                      "%%EndComments\r\ngsave\r\ngrestore\r\n");

  // Only the black plate changes. Its different box brings one message, yet the main file is still
  // written, with the box of the cyan plate.
  std::vector<std::string> Mixed = TigerPlates;
  Mixed.back() = "/kdcs1plate-tiger_K_72dpi";
  R = Vokt(Command("mixed", Mixed));
  EXPECT_EQ(R.Err, "VOKT: different bounding boxes\r\n");
  EXPECT_NE(Get(C("work/mixed.eps")).find("%%BoundingBox: 0 0 550 568\r\n"), std::string::npos);
}

// Builds one main file without previews and one with both, then checks that epstool lists the same
// box and separations for each and that Ghostscript runs each without a word.
TEST_F(DcsSamples, EpstoolAndGhostscriptReadTheMainFile) {
  NEED_TOOLS("epstool", "gs");
  ASSERT_EQ(Vokt(Command("plain", TigerPlates)).Status, 0);
  ASSERT_EQ(
      Vokt(Command("preview", TigerPlates, {"/tpreview-xmlgraphics", "/wpillow-drawing"})).Status,
      0);
  const std::string Separations = " Cyan dcs1plate-tiger_C.eps\n"
                                  " Magenta dcs1plate-tiger_M.eps\n"
                                  " Yellow dcs1plate-tiger_Y.eps\n"
                                  " Black dcs1plate-tiger_K.eps\n";
  for (const char* Main : {"plain.eps", "preview.eps"}) {
    SCOPED_TRACE(Main);
    const std::string Host = C("work/" + std::string(Main));
    RunResult Dump = RunProgram(ToolPath("epstool"), {"--dump", Host}, C("work"), {});
    EXPECT_EQ(Dump.Status, 0) << Dump.Err;
    // Taken for an EPS file: its first line says EPSF-3.0.
    EXPECT_NE(Dump.Out.find("\nDSC EPSF "), std::string::npos) << Dump.Out;
    EXPECT_NE(Dump.Out.find("\nboundingbox 0 0 550 568\n"), std::string::npos) << Dump.Out;
    EXPECT_NE(Dump.Out.find("DCS 1.0 separations\n" + Separations), std::string::npos) << Dump.Out;

    const std::string Bytes = Get(Host);
    std::smatch Doseps;
    // The three pairs are captured in the order in which the header stores them, so that capture
    // Field + 1 can be compared with header field Field.
    const bool HasDoseps = std::regex_search(
        Dump.Out, Doseps,
        std::regex(R"(doseps: ps=(\d+) (\d+)  wmf=(\d+) (\d+)  tiff=(\d+) (\d+))"));
    // Only the build with previews gets a binary header; the plain one starts directly with its
    // PostScript text.
    EXPECT_EQ(HasDoseps, std::string(Main) == "preview.eps");
    if (HasDoseps) {
      // Six 32-bit fields follow the 4-byte signature: field 0 lies at byte 4 and field 5 at byte
      // 24.
      for (std::size_t Field = 0; Field < 6; ++Field)
        EXPECT_EQ(std::stol(Doseps[Field + 1]), Get32(Bytes, 4 + 4 * Field)) << Field;
      // Byte 20 holds the TIFF offset and 1981 is the length of the sample TIFF, so another sample
      // needs another number here. The WMF, whose offset is at byte 12, comes last and therefore
      // runs to the end of the file.
      EXPECT_EQ(Bytes.substr(static_cast<std::size_t>(Get32(Bytes, 20)), 1981),
                Get(C("work/preview-xmlgraphics.tif")));
      EXPECT_EQ(Bytes.substr(static_cast<std::size_t>(Get32(Bytes, 12))),
                Get(C("work/pillow-drawing.wmf")));
    }

    // The nullpage device draws nothing, so this checks only that the file is interpreted without
    // errors or output.
    RunResult Gs = RunProgram(ToolPath("gs"),
                              {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", Host},
                              C("work"), {});
    EXPECT_EQ(Gs.Status, 0);
    EXPECT_EQ(Gs.Err, "");
    EXPECT_EQ(Gs.Out, "");
  }
}

} // namespace
