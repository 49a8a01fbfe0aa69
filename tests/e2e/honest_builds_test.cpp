// Builds that could only yield a file nobody can use are refused before the destination is
// touched, and extraction warns of exactly the sections that the report calls corrupted,
// in small files and in files of several GiB (sparse here, so the tests stay small).

#include "tests/e2e/sections.h"

#include <cstdint>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t GiB = std::uintmax_t{1} << 30;

// A file that begins with Head and is Size bytes long, the rest a hole.
void PutSparse(const std::string& HostPath, const std::string& Head, std::uintmax_t Size) {
  WriteHostFile(HostPath, Head);
  fs::resize_file(HostPath, Size);
}

const std::string PSHead = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 10 10\r\n";

class HonestBuilds : public E2E {};

TEST_F(HonestBuilds, BuildsRefuseSourcesThatNoHeaderCanRecord) {
  const std::string TooLarge =
      " is too large: an EPS file with binary part ends by byte 2147483647\r\n";
  struct Case {
    const char* What;
    std::uintmax_t PS, TIFF, WMF; // sizes; 0: a small file
    std::vector<std::string> Args;
    std::string Err;
  } const Cases[] = {
      {"a source of 3 GiB",
       3 * GiB,
       0,
       0,
       {"new", "/b", "/esrc", "/tpv"},
       "VOKT: C:\\WORK\\SRC.EPS" + TooLarge},
      {"a source that would end one byte too far",
       2147483648u - 30,
       0,
       0,
       {"new", "/b", "/esrc", "/tpv"},
       "VOKT: C:\\WORK\\SRC.EPS" + TooLarge},
      {"a TIFF that would end past 2 GiB",
       GiB + GiB / 2,
       GiB,
       0,
       {"new", "/b", "/esrc", "/tpv"},
       "VOKT: C:\\WORK\\PV.TIF" + TooLarge},
      {"a WMF of 5 GiB",
       0,
       0,
       5 * GiB,
       {"new", "/b", "/esrc", "/tpv", "/wpv"},
       "VOKT: C:\\WORK\\PV.WMF" + TooLarge},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    PutSparse(C("work/src.eps"), PSHead, K.PS == 0 ? PSHead.size() : K.PS);
    PutSparse(C("work/pv.tif"), "II*", K.TIFF == 0 ? 3 : K.TIFF);
    PutSparse(C("work/pv.wmf"), "WMF", K.WMF == 0 ? 3 : K.WMF);
    Put(C("work/new.eps"), "kept");
    const RunResult R = Vokt(K.Args);
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    EXPECT_EQ(Get(C("work/new.eps")), "kept"); // refused before it is created
  }
}

// Replacing the preview of an EPS file with binary part: the build takes its PostScript
// section, never its header or its old previews, which would otherwise become the new
// file's "PostScript"; a source whose header places that section outside it is refused.
TEST_F(HonestBuilds, ABuildFromAnEpsFileWithBinaryPartTakesItsPostScriptSection) {
  SectionFile Old = ThreeSections();
  Put(C("work/old.eps"), Old.Bytes());
  Put(C("work/new.tif"), Pattern(100, 't'));
  const RunResult Built = Vokt({"new", "/b", "/eold", "/tnew"});
  EXPECT_EQ(Built.Err, "");
  EXPECT_EQ(Built.Out, Banner() +
                           "Building C:\\WORK\\NEW.EPS\r\n"
                           "Taking the PostScript section of C:\\WORK\\OLD.EPS\r\n" +
                           Stars(Old.PS.size()) +
                           "Reading TIFF section from C:\\WORK\\NEW.TIF\r\n" + Stars(100));
  EXPECT_EQ(Get(C("work/new.eps")), EpsHeader(30, static_cast<int>(Old.PS.size()), 0, 0,
                                              30 + static_cast<int>(Old.PS.size()), 100) +
                                        Old.PS + Pattern(100, 't'));

  SectionFile Broken = Old;
  std::string Bytes = Broken.Bytes();
  Bytes.resize(Bytes.size() - Old.WMF.size() - 10); // the PostScript section ends past the end
  Put(C("work/old.eps"), Bytes);
  Put(C("work/new.eps"), "kept");
  const RunResult Refused = Vokt({"new", "/b", "/eold", "/tnew"});
  EXPECT_EQ(Refused.Out, Banner());
  EXPECT_EQ(Refused.Err, "VOKT: C:\\WORK\\OLD.EPS is an EPS file with binary part whose "
                         "PostScript section lies outside it\r\n");
  EXPECT_EQ(Get(C("work/new.eps")), "kept");
}

// One test for all three: a section that the report (plain and JSON) calls corrupted is extracted
// with the warning, and only such a section. Both take a file's size in 64 bits, also past 2 GiB
// and 4 GiB, though the header's fields are signed 32-bit numbers: a negative offset lies outside
// every file, even where the disk system would reach it past 2 GiB.
TEST_F(HonestBuilds, ExtractionWarnsOfWhatTheReportCallsCorrupted) {
  const std::string Tail = Pattern(4500, 'T');
  struct Case {
    const char* What;
    std::uintmax_t Size; // 0: the header and Tail, 4530 bytes
    int Offset, Len;
    bool Corrupted;
    std::size_t Copied;
  } const Cases[] = {
      {"ends at the end", 0, 30, 4500, false, 4500},
      {"ends one byte past the end", 0, 30, 4501, true, 4500},
      {"inside the header", 0, 4, 8, true, 8},
      {"a negative length ending in the header", 0, 30, -1, true, 0},
      {"a negative length ending after it", 0, 100, -1, false, 0},
      {"a negative offset", 0, -5, 10, true, 0},
      {"starts at the end", 0, 4530, 10, true, 0},
      {"5 GiB: at the start", 5 * GiB, 30, 100, false, 100},
      {"5 GiB: an offset past 2 GiB, negative", 5 * GiB, static_cast<int>(0xC0000000u), 100, true,
       0},
      {"5 GiB: ending by 2147483647", 5 * GiB, 2147483000, 100, false, 100},
      {"5 GiB: ending past 2147483647", 5 * GiB, 2147483600, 100, false, 100},
      {"2 GiB + 50: ending past the end", 2 * GiB + 50, 2147483600, 100, true, 98},
      {"2 GiB + 200: ending past 2 GiB, inside", 2 * GiB + 200, 2147483600, 100, false, 100},
      {"3 GiB: an offset past 2 GiB, negative", 3 * GiB, static_cast<int>(0x80000010u), 100, true,
       0},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    const std::string Head = EpsHeader(0, 0, 0, 0, K.Offset, K.Len);
    if (K.Size == 0)
      Put(C("work/image.eps"), Head + Tail);
    else
      PutSparse(C("work/image.eps"), Head + Tail, K.Size);
    const RunResult Report = Vokt({"image"});
    EXPECT_EQ(Report.Out.find("  TIFF section corrupted\r\n") != std::string::npos, K.Corrupted)
        << Report.Out;
    // The JSON report says the same, with the file's whole size.
    const RunResult Json = Vokt({"image", "/j"});
    const std::uintmax_t Whole = K.Size == 0 ? Head.size() + Tail.size() : K.Size;
    EXPECT_NE(Json.Out.find("\"size\":" + std::to_string(Whole) + ","), std::string::npos)
        << Json.Out;
    EXPECT_EQ(Json.Out.find("\"corrupted\":true") != std::string::npos, K.Corrupted) << Json.Out;
    const RunResult Extracted = Vokt({"image", "/tout"});
    EXPECT_EQ(Extracted.Err,
              K.Corrupted ? "VOKT: input file corrupted. C:\\WORK\\OUT.TIF could be not valid\r\n"
                          : "");
    EXPECT_EQ(Extracted.Status, K.Corrupted ? 2 : 0);
    EXPECT_EQ(fs::file_size(C("work/out.tif")), K.Copied);
    fs::remove(C("work/out.tif"));
  }
}

} // namespace
