// DCS main files built from color plates that other programs wrote (Ghostscript's separations
// wrapped by ImageMagick: made at test set-up, and the real tiger plates where they are
// there), read back by epstool and run by Ghostscript.

#include "tests/e2e/tools.h"

#include <filesystem>
#include <regex>

namespace {

// Four plates, one with another box, and the previews, in one folder.
struct PlateSet {
  // Names carry no folder. Stem is completed with a color suffix and ".eps", TIFF and WMF with
  // their extensions, and Box is the exact text that the main file and epstool's dump must show.
  // PlateSets fills the members by position, so their order matters.
  std::string Dir, Stem, Box, TIFF, WMF;
};

std::vector<PlateSet> PlateSets() {
  std::vector<PlateSet> Sets{{MadeSamples(), "dcs1plate-drawing", "0 0 200 100",
                              "preview-imagemagick", "preview-epstool"}};
  // An empty SharedSamples() leaves one set, and the tests then pass on the made plates alone.
  if (!SharedSamples().empty())
    Sets.push_back({SharedSamples(), "dcs1plate-tiger", "0 0 550 568", "preview-xmlgraphics",
                    "pillow-drawing"});
  return Sets;
}

class DcsSamples : public E2E {
protected:
  // The set's files in C:\WORK, emptied first.
  void PutSet(const PlateSet& S) {
    // Both sets build main files under the same names, so the folder is emptied first. A main file
    // left by the previous set could otherwise pass for the new one.
    std::filesystem::remove_all(C("work"));
    for (const std::string& Name :
         {S.Stem + "_C.eps", S.Stem + "_M.eps", S.Stem + "_Y.eps", S.Stem + "_K.eps",
          S.Stem + "_K_72dpi.eps", S.TIFF + ".tif", S.WMF + ".wmf"})
      Put(C("work/" + Name), ReadHostFile(S.Dir + "/" + Name));
  }
};

// The switches name the plates without extension. Black comes last, which ThePlatesShareOneBox
// relies on when it replaces the last switch.
std::vector<std::string> Plates(const PlateSet& S) {
  return {"/c" + S.Stem + "_C", "/m" + S.Stem + "_M", "/y" + S.Stem + "_Y", "/k" + S.Stem + "_K"};
}

std::vector<std::string> Command(const std::string& Main, std::vector<std::string> Plates,
                                 const std::vector<std::string>& More = {}) {
  // Plates is a copy, so the caller's list stays as it is. With Main "plain", the result is
  // "plain", "/dcs", the plate switches, and then More.
  Plates.insert(Plates.begin(), {Main, "/dcs"});
  Plates.insert(Plates.end(), More.begin(), More.end());
  return Plates;
}

// Reads four bytes from At, lowest first: 1E 00 00 00 gives 30. B must hold at least At + 4 bytes,
// as the index is not checked.
std::int32_t Get32(const std::string& B, std::size_t At) {
  std::uint32_t V = 0;
  // The cast to unsigned char keeps a byte from 0x80 up from being sign-extended, which would set
  // the higher bits of V.
  for (std::size_t I = 0; I < 4; ++I)
    V |= static_cast<std::uint32_t>(static_cast<unsigned char>(B[At + I])) << (8 * I);
  return static_cast<std::int32_t>(V);
}

TEST_F(DcsSamples, ThePlatesShareOneBox) {
  for (const PlateSet& S : PlateSets()) {
    SCOPED_TRACE(S.Stem);
    PutSet(S);
    RunResult R = Vokt(Command("main", Plates(S)));
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Out, Banner() + "Building C:\\WORK\\MAIN.EPS\r\n");
    // The plates as the host spells them, so that readers on this host find them.
    EXPECT_EQ(Get(C("work/main.eps")), "%!PS-Adobe-3.0 EPSF-3.0\r\n"
                                       "%%BoundingBox: " +
                                           S.Box +
                                           "\r\n"
                                           "%%DocumentProcessColors: Cyan Magenta Yellow Black\r\n"
                                           "%%CyanPlate: " +
                                           S.Stem +
                                           "_C.eps\r\n"
                                           "%%MagentaPlate: " +
                                           S.Stem +
                                           "_M.eps\r\n"
                                           "%%YellowPlate: " +
                                           S.Stem +
                                           "_Y.eps\r\n"
                                           "%%BlackPlate: " +
                                           S.Stem +
                                           "_K.eps\r\n"
                                           "%%EndComments\r\ngsave\r\ngrestore\r\n");

    // Only the black plate, the last switch, is exchanged for the one with another box. The other
    // three still agree, so one message is expected and the main file keeps the box of the first
    // plate.
    std::vector<std::string> Mixed = Plates(S);
    Mixed.back() = "/k" + S.Stem + "_K_72dpi";
    R = Vokt(Command("mixed", Mixed));
    EXPECT_EQ(R.Err, "VOKT: different bounding boxes\r\n");
    EXPECT_NE(Get(C("work/mixed.eps")).find("%%BoundingBox: " + S.Box + "\r\n"), std::string::npos);
  }
}

TEST_F(DcsSamples, EpstoolAndGhostscriptReadTheMainFile) {
  NEED_TOOLS("epstool", "gs");
  for (const PlateSet& S : PlateSets()) {
    SCOPED_TRACE(S.Stem);
    PutSet(S);
    // The status is asserted because the steps below read these two files and would only report
    // errors that follow from a failed build.
    ASSERT_EQ(Vokt(Command("plain", Plates(S))).Status, 0);
    ASSERT_EQ(Vokt(Command("preview", Plates(S), {"/t" + S.TIFF, "/w" + S.WMF})).Status, 0);
    // The lines are expected in the order cyan, magenta, yellow, black, with the file names in the
    // host's spelling.
    const std::string Separations = " Cyan " + S.Stem + "_C.eps\n" + " Magenta " + S.Stem +
                                    "_M.eps\n" + " Yellow " + S.Stem + "_Y.eps\n" + " Black " +
                                    S.Stem + "_K.eps\n";
    for (const char* Main : {"plain.eps", "preview.eps"}) {
      SCOPED_TRACE(Main);
      const std::string Host = C("work/" + std::string(Main));
      RunResult Dump = RunProgram(ToolPath("epstool"), {"--dump", Host}, C("work"), {});
      EXPECT_EQ(Dump.Status, 0) << Dump.Err;
      // Taken for an EPS file: its first line says EPSF-3.0.
      EXPECT_NE(Dump.Out.find("\nDSC EPSF "), std::string::npos) << Dump.Out;
      // The line ends on both sides make this match a whole line, so that "0 0 200 100" is not
      // found in "0 0 200 1000".
      EXPECT_NE(Dump.Out.find("\nboundingbox " + S.Box + "\n"), std::string::npos) << Dump.Out;
      EXPECT_NE(Dump.Out.find("DCS 1.0 separations\n" + Separations), std::string::npos)
          << Dump.Out;

      const std::string Bytes = Get(Host);
      std::smatch Doseps;
      // epstool prints offset and length of each section in the order PostScript, WMF, TIFF. That
      // is also the order of the six header fields, so captures and fields can be compared one by
      // one.
      const bool HasDoseps = std::regex_search(
          Dump.Out, Doseps,
          std::regex(R"(doseps: ps=(\d+) (\d+)  wmf=(\d+) (\d+)  tiff=(\d+) (\d+))"));
      // Checks both directions: the build with previews must show a binary header, and the plain
      // one must not.
      EXPECT_EQ(HasDoseps, std::string(Main) == "preview.eps");
      if (HasDoseps) {
        // Capture 0 is the whole match, hence Field + 1. Field 2, for example, is the WMF offset:
        // capture 3, stored at byte 4 + 4 * 2 = 12.
        for (std::size_t Field = 0; Field < 6; ++Field)
          EXPECT_EQ(std::stol(Doseps[Field + 1]), Get32(Bytes, 4 + 4 * Field)) << Field;
        const std::string TIFF = Get(C("work/" + S.TIFF + ".tif"));
        EXPECT_EQ(Bytes.substr(static_cast<std::size_t>(Get32(Bytes, 20)), TIFF.size()), TIFF);
        // Without a length, substr runs to the end of the file. The comparison therefore also
        // proves that the WMF section is the last one and that nothing follows it; the TIFF above
        // needs its size because the WMF comes after it.
        EXPECT_EQ(Bytes.substr(static_cast<std::size_t>(Get32(Bytes, 12))),
                  Get(C("work/" + S.WMF + ".wmf")));
      }

      // The nullpage device draws nothing, so the run only interprets the file. The switches
      // -dBATCH and -dNOPAUSE make Ghostscript exit instead of waiting for input, and with -q a
      // sound main file leaves both outputs empty.
      RunResult Gs = RunProgram(
          ToolPath("gs"), {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", Host},
          C("work"), {});
      EXPECT_EQ(Gs.Status, 0);
      EXPECT_EQ(Gs.Err, "");
      EXPECT_EQ(Gs.Out, "");
    }
  }
}

} // namespace
