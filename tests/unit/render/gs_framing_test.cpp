/*
 * Tests the reader that picks one run's framed lines out of Ghostscript's output, and the builder
 * that returns a token together with a command line. The first test sets Token on a FrameReading,
 * feeds it line by line through TakeFrameLine, then asks FrameComplete and looks at what was kept
 * in Page. The second calls FrameFile for three modes and checks the tokens and the arguments.
 */
#include "render/gs_framing.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* Token = "0123456789abcdef0123456789abcdef";

// Gives the line that opens the frame: the mark, the token, one number per prohibited operator and
// the mode. Entry 9 alone is 3, so a reader that shifted the numbers by one place would fail the
// check of Calls[9] below.
std::string Counts(const std::string& Mode = "local") {
  std::string L = std::string("%%VOKT ") + Token + " calls";
  for (std::size_t I = 0; I < ProhibitedOperators.size(); ++I)
    L += " " + std::to_string(I == 9 ? 3 : 0);
  return L + " " + Mode;
}

const std::string End = std::string("%%VOKT ") + Token + " end";
const std::string Box = "%%BoundingBox: 1 2 3 4";
const std::string HiRes = "%%HiResBoundingBox: 1.5 2 3 4";

// Only the lines between the run's own marks count, and only when nothing else came between
// them or after them with the run's token.
TEST(FrameReading, TakesOnlyWhatTheMarkedLinesFrame) {
  const std::string Forged = "%%VOKT ffffffffffffffffffffffffffffffff calls 1";
  struct Case {
    const char* What;
    std::vector<std::string> Lines;
    bool Complete;
    // What Page holds at the end, even for an incomplete frame; five lines between the marks leave
    // 4, so the fifth is not kept.
    std::size_t PageLines;
  } const Cases[] = {
      {"the run as it goes", {"GPL Ghostscript", Box, Counts(), Box, HiRes, End}, true, 2},
      {"the file's lines before and after", {HiRes, Counts(), Box, HiRes, End, HiRes}, true, 2},
      {"another token is the file's", {Forged, Counts(), Box, HiRes, End}, true, 2},
      {"no end", {Counts(), Box, HiRes}, false, 2},
      {"no counts", {Box, HiRes, End}, false, 0},
      {"the end before the counts", {End, Counts(), Box, HiRes}, false, 2},
      {"too many lines between", {Counts(), Box, HiRes, Box, HiRes, Box, End}, false, 4},
      {"a second end", {Counts(), Box, HiRes, End, End}, false, 2},
      {"a word after the end", {Counts(), Box, End + " x"}, false, 1},
      {"counts cut short", {Counts().substr(0, 60), Box, HiRes, End}, false, 2},
      {"a mode that is neither", {Counts("both"), Box, HiRes, End}, false, 2},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    FrameReading R;
    R.Token = Token;
    for (const std::string& L : K.Lines)
      TakeFrameLine(R, L);
    EXPECT_EQ(FrameComplete(R), K.Complete);
    EXPECT_EQ(R.Page.size(), K.PageLines);
  }
  FrameReading R;
  R.Token = Token;
  for (const std::string& L : {Counts("global"), Box, HiRes, End})
    TakeFrameLine(R, L);
  EXPECT_EQ(R.Calls[9], 3);
  EXPECT_EQ(R.Calls[0], 0);
  EXPECT_FALSE(R.ModesRestored);
}

// Each run has its own token, and no word of the command line is read as an option of gs
// or is longer than gs takes.
TEST(FrameFile, ATokenPerRunAndWordsThatGsTakes) {
  std::set<std::string> Tokens;
  for (FrameMode Mode : {FrameMode::Measure, FrameMode::Check, FrameMode::Raster}) {
    const GsFraming F = FrameFile(Mode, "-50 -30 translate");
    EXPECT_EQ(F.Token.size(), 32u);
    Tokens.insert(F.Token);
    ASSERT_GE(F.Args.size(), 3u);
    std::size_t C = 0;
    while (C < F.Args.size() && F.Args[C] != "-c")
      ++C;
    // Without a -c the loop below would have no words to look at and would pass having checked
    // nothing.
    ASSERT_LT(C, F.Args.size());
    for (std::size_t I = C + 1; I < F.Args.size(); ++I) {
      EXPECT_NE(F.Args[I].front(), '-') << F.Args[I];
      EXPECT_LT(F.Args[I].size(), 2000u) << F.Args[I];
    }
  }
  EXPECT_EQ(Tokens.size(), 3u);
}

} // namespace
