// What an action shows of its progress: the line of stars of each section, which never
// passes one row of a screen, and the place of each file in a batch.

#include "tests/e2e/sections.h"

#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MiB = 1 << 20;

class Progress : public E2E {};

// A section of 20 MB gets 64 stars, going in and coming out; one of 64 blocks gets one
// per block, and one of 65 blocks 64 again.
TEST_F(Progress, TheStarLineOfALargeSectionFitsOneRow) {
  struct Case {
    std::size_t Size;
    std::size_t Stars;
  } const Cases[] = {{20 * MiB, 64},      {64 * 4096, 64}, {64 * 4096 + 1, 64},
                     {63 * 4096 + 1, 64}, {63 * 4096, 63}, {100, 1}};
  const std::string PS = Pattern(5000, 'P');
  Put(C("work/fig.eps"), PS);
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Size);
    const std::string TIFF = Pattern(K.Size, 'T');
    Put(C("work/fig.tif"), TIFF);
    const std::string Line = std::string(K.Stars, '*') + "\r\n";
    RunResult Built = Vokt({"big", "/b", "/efig", "/tfig"});
    EXPECT_EQ(Built.Out, Banner() + "Building C:\\WORK\\BIG.EPS\r\n" +
                             "Reading PostScript section from C:\\WORK\\FIG.EPS\r\n**\r\n" +
                             "Reading TIFF section from C:\\WORK\\FIG.TIF\r\n" + Line);
    EXPECT_EQ(Built.Err, "");
    RunResult Cut = Vokt({"big", "/tout"});
    EXPECT_EQ(Cut.Out, Banner() + "Processing C:\\WORK\\BIG.EPS\r\n" +
                           "Writing TIFF section in C:\\WORK\\OUT.TIF\r\n" + Line + "\r\n");
    EXPECT_EQ(Get(C("work/out.tif")), TIFF);
  }
}

// In a batch of more than one file, the first line of every action for each file names its
// place; a batch of one file, and a file named alone, do not.
TEST_F(Progress, EveryFileOfABatchSaysWhereItStands) {
  const SectionFile Image{Pattern(50, 'p'), Pattern(60, 't'), ""};
  const std::string Pure = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: (atend)\r\n"
                           "%%Trailer\r\n%%BoundingBox: 0 0 10 10\r\n";
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Lines; // each as it must appear, in this order
  } const Cases[] = {
      {{"*.eps"},
       {"Structure of C:\\WORK\\A.EPS (1 of 3)\r\n", "Structure of C:\\WORK\\B.EPS (2 of 3)\r\n",
        "Structure of C:\\WORK\\C.EPS (3 of 3)\r\n"}},
      {{"*.eps", "/tz:\\dev\\null"},
       {"Processing C:\\WORK\\A.EPS (1 of 3)\r\n", "Processing C:\\WORK\\B.EPS (2 of 3)\r\n",
        "Processing C:\\WORK\\C.EPS (3 of 3)\r\n"}},
      {{"d:", "/b", "/ep*.ps", "/tz:\\dev\\null"},
       {"Building D:\\P1.PS (1 of 2)\r\n", "Building D:\\P2.PS (2 of 2)\r\n"}},
      {{"p*.ps", "/s"},
       {"Reading C:\\WORK\\P1.PS (1 of 2)\r\n", "Reading C:\\WORK\\P2.PS (2 of 2)\r\n"}},
      {{"a*.eps"}, {"Structure of C:\\WORK\\A.EPS\r\n"}},
      {{"b"}, {"Structure of C:\\WORK\\B.EPS\r\n"}},
  };
  MapDrive('D');
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Args[0] + " " + (K.Args.size() > 1 ? K.Args[1] : ""));
    for (const char* Name : {"a", "b", "c"})
      Put(C("work/") + Name + ".eps", Image.Bytes());
    for (const char* Name : {"p1", "p2"})
      Put(C("work/") + Name + ".ps", Pure);
    RunResult R = Vokt(K.Args);
    std::size_t At = 0;
    for (const std::string& Line : K.Lines) {
      At = R.Out.find(Line, At);
      ASSERT_NE(At, std::string::npos) << Line << " in " << R.Out;
    }
    // No other line names a place.
    const std::regex Place(R"( \([0-9]+ of [0-9]+\)\r\n)");
    const auto Places = static_cast<std::size_t>(std::distance(
        std::sregex_iterator(R.Out.begin(), R.Out.end(), Place), std::sregex_iterator()));
    EXPECT_EQ(Places, K.Lines.size() > 1 ? K.Lines.size() : 0) << R.Out;
    for (const char* Name : {"a.eps", "b.eps", "c.eps", "p1.ps", "p2.ps"})
      std::filesystem::remove(C("work/") + Name);
  }
}

} // namespace
