// Real PostScript files with deferred comments, rewritten by /S: header comments filled,
// the lines that supplied them gone, CR LF everywhere, and Ghostscript draws the same.

#include "tests/e2e/tools.h"

#include <algorithm>
#include <vector>

namespace {

struct Sample {
  std::string File;
  std::vector<std::string> HeaderLines; // in the rewritten file, in this order, before any
                                        // "%%EndComments"
  std::vector<std::string> GoneLines;   // in the input, not in the rewritten file
};

const Sample Samples[] = {
    {"epstool-extracted-indesign-atend.eps",
     {"%%DocumentNeededResources: ", "%%DocumentSuppliedResources: procset Adobe_AGM_Image 1.0 0",
      "%%DocumentNeededFeatures: ", "%%DocumentSuppliedFeatures: ", "%%Pages: 1",
      "%%DocumentProcessColors: ", "%%DocumentCustomColors: "},
     {"%%Pages: 1"}},
    {"pillow-zero_bb_trailer.eps",
     // The first of the trailer's two boxes fills the header; both go.
     {"%%DocumentFonts: Helvetica", "%%BoundingBox: 0 0 400 300"},
     {"%%BoundingBox: 0 0 460 352"}},
    {"pillow-zero_bb_eof_before_boundingbox.eps",
     {"%%DocumentFonts: Helvetica", "%%BoundingBox: 0 0 460 352"},
     {}},
    // Its header line "%%%%BoundingBox: (atend)" has the keyword "%%BoundingBox:", which no
    // line supplies: only the line ends change.
    {"imagemagick-multipage-atend.ps", {"%%%%BoundingBox: (atend)"}, {}},
};

std::vector<std::string> Lines(const std::string& Bytes, const std::string& End) {
  std::vector<std::string> Out;
  std::size_t At = 0;
  while (At < Bytes.size()) {
    std::size_t Next = Bytes.find(End, At);
    if (Next == std::string::npos)
      Next = Bytes.size();
    Out.push_back(Bytes.substr(At, Next - At));
    At = Next + End.size();
  }
  return Out;
}

class MoveSamples : public E2E {};

TEST_F(MoveSamples, RealFilesWithDeferredComments) {
  NEED_SAMPLES();
  NEED_TOOLS("gs");
  for (const Sample& S : Samples) {
    SCOPED_TRACE(S.File);
    const std::string Original = ReadHostFile(std::string(VOKT_SHARED_SAMPLES) + "/" + S.File);
    ASSERT_FALSE(Original.empty());
    const std::string Host = C("work/" + S.File);
    Put(Host, Original);
    const std::string BoxBefore = GhostscriptBox(Host), PagesBefore = GhostscriptPages(Host);

    RunResult R = Vokt({S.File, "/s"});
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
    const std::string Result = Get(Host);

    // CR LF ends every line, no line is empty or longer than 255 characters.
    EXPECT_EQ(Result.substr(Result.size() - 2), "\r\n");
    std::vector<std::string> Rewritten = Lines(Result, "\r\n");
    for (const std::string& L : Rewritten) {
      ASSERT_EQ(L.find_first_of("\r\n"), std::string::npos) << L.substr(0, 80);
      ASSERT_FALSE(L.empty());
      ASSERT_LE(L.size(), 255u);
    }
    std::size_t At = 0;
    for (const std::string& Expected : S.HeaderLines) {
      while (At < Rewritten.size() && Rewritten[At] != Expected &&
             Rewritten[At].rfind("%%EndComments", 0) != 0)
        ++At;
      ASSERT_LT(At, Rewritten.size());
      EXPECT_EQ(Rewritten[At], Expected);
    }
    // The supplying lines are gone from behind the header comments.
    const auto Body = std::find_if(Rewritten.begin(), Rewritten.end(), [](const std::string& L) {
      return L.rfind("%%EndComments", 0) == 0;
    });
    for (const std::string& Gone : S.GoneLines) {
      EXPECT_NE(Original.find("\n" + Gone + "\n"), std::string::npos) << Gone;
      EXPECT_EQ(std::count(Body, Rewritten.end(), Gone), 0) << Gone;
    }

    EXPECT_EQ(GhostscriptBox(Host), BoxBefore);
    EXPECT_TRUE(GhostscriptPages(Host) == PagesBefore) << "the pages render differently";
  }
}

} // namespace
