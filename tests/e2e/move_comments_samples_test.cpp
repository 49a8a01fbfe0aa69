// Real PostScript files with deferred comments, rewritten by /S: header comments filled,
// the lines that supplied them gone, every other line as it was, and Ghostscript draws the
// same.

#include "tests/e2e/tools.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Sample {
  std::string File;
  std::vector<std::string> HeaderLines; // in the rewritten file, in this order, before any
                                        // "%%EndComments"
  // Lines of the input behind the header comments and how many of them stay there: the
  // lines that supplied values go, an included document's own stay.
  std::vector<std::pair<std::string, long>> GoneLines;
  bool Unchanged = false; // nothing to move: the file stays byte for byte
};

// Made at test set-up.
const Sample MadeOnes[] = {
    {"figure.eps",
     {"%%BoundingBox: 10 10 290 190", "%%Pages: 1"},
     {{"%%BoundingBox: 10 10 290 190", 0}, {"%%Pages: 1", 0}}},
};

// Real files, where they are there.
const Sample RealOnes[] = {
    {"epstool-extracted-indesign-atend.eps",
     {"%%DocumentNeededResources: ", "%%DocumentSuppliedResources: procset Adobe_AGM_Image 1.0 0",
      "%%DocumentNeededFeatures: ", "%%DocumentSuppliedFeatures: ", "%%Pages: 1",
      "%%DocumentProcessColors: ", "%%DocumentCustomColors: "},
     {{"%%Pages: 1", 1}}},
    {"pillow-zero_bb_trailer.eps",
     // The last of the trailer's two boxes fills the header, as every reader takes it; both go.
     {"%%DocumentFonts: Helvetica", "%%BoundingBox: 0 0 460 352"},
     {{"%%BoundingBox: 0 0 400 300", 0}, {"%%BoundingBox: 0 0 460 352", 0}}},
    {"pillow-zero_bb_eof_before_boundingbox.eps",
     {"%%DocumentFonts: Helvetica", "%%BoundingBox: 0 0 460 352"},
     {}},
    // Its header line "%%%%BoundingBox: (atend)" has the keyword "%%BoundingBox:", which no
    // line supplies: nothing changes.
    {"imagemagick-multipage-atend.ps", {"%%%%BoundingBox: (atend)"}, {}, true},
};

// Every line that does not begin with "%%", with its line end: what the mover never changes.
std::string OtherLines(const std::string& Bytes) {
  std::string Kept;
  for (const std::string& L : Lines(Bytes))
    if (L.rfind("%%", 0) != 0)
      Kept += L;
  return Kept;
}

class MoveSamples : public E2E {};

TEST_F(MoveSamples, RealFilesWithDeferredComments) {
  NEED_TOOLS("gs");
  std::vector<std::pair<std::string, Sample>> Samples;
  for (const Sample& S : MadeOnes)
    Samples.emplace_back(MadeSamples(), S);
  if (!SharedSamples().empty())
    for (const Sample& S : RealOnes)
      Samples.emplace_back(SharedSamples(), S);
  for (const auto& [Dir, S] : Samples) {
    SCOPED_TRACE(S.File);
    const std::string Original = ReadHostFile(Dir + "/" + S.File);
    ASSERT_FALSE(Original.empty());
    const std::string Host = C("work/" + S.File);
    Put(Host, Original);
    const std::string BoxBefore = GhostscriptBox(Host), PagesBefore = GhostscriptPages(Host);

    RunResult R = Vokt({S.File, "/s"});
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
    const std::string Result = Get(Host);

    EXPECT_EQ(OtherLines(Result), OtherLines(Original));
    if (S.Unchanged) {
      EXPECT_TRUE(Result == Original) << "a file with nothing to move changed";
    }
    std::vector<std::string> Rewritten;
    for (const std::string& L : Lines(Result))
      Rewritten.push_back(WithoutLineEnd(L));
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
    for (const auto& [Gone, Left] : S.GoneLines) {
      EXPECT_NE(Original.find("\n" + Gone + "\n"), std::string::npos) << Gone;
      EXPECT_EQ(std::count(Body, Rewritten.end(), Gone), Left) << Gone;
    }

    EXPECT_EQ(GhostscriptBox(Host), BoxBefore);
    EXPECT_TRUE(GhostscriptPages(Host) == PagesBefore) << "the pages render differently";
  }
}

} // namespace
