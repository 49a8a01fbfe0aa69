// NextNumber: the word cut off the front of a text, its value, and what is left; and
// ReadBoundingBox over comments that the line reader's refills cut.

#include "postscript/bounding_box.h"

#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(NextNumber, ConvertsAWholeWord) {
  struct Case {
    const char* Word;
    double Value;
  } const Cases[] = {
      {"0", 0},
      {"612", 612},
      {"-1.5", -1.5},
      {"+2", 2},
      {"0.25", 0.25},
      {"611.5", 611.5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      {".", 0},
      {"-.", 0},
      {"007", 7},
      {"1e3", 1000},
      {"1E3", 1000},
      {"1e+3", 1000},
      {"2.5e-2", 0.025},
      {".5e1", 5},
      {"1e0000000000000000002", 100},
      {"1e38", 1e38},
      {"1.7e38", 1.7e38},
      {"-1.7e38", -1.7e38},
      {"1e-63", 1e-63},
      {"0.001e41", 1e38},
      // Failures read as NumErr.
      {"", NumErr},
      {"+", NumErr},
      {"-", NumErr},
      {"e5", NumErr},
      {".e5", 0},
      {"1e", NumErr},
      {"1e+", NumErr},
      {"1.2.3", NumErr},
      {"1,5", NumErr},
      {"12a", NumErr},
      {"0x10", NumErr},
      {"1\t2", NumErr},
      {"(atend)", NumErr},
      {"BoundingBox:", NumErr},
      {"--1", NumErr},
      {"1.71e38", NumErr},
      {"1e39", NumErr},
      {"0.001e42", NumErr},
      {"1e64", NumErr},
      {"1e-64", NumErr},
      {"0.00001e64", NumErr},
      {"100000000000000000000000000000000000000000", NumErr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Word);
    Str255 S = C.Word;
    EXPECT_EQ(NextNumber(S), C.Value);
    EXPECT_EQ(S.Str(), "");
  }
}

TEST(NextNumber, ZeroIsAlwaysPositive) {
  for (const char* Word : {"-0", "-0.000", "-.", "-0e5", "-.0e-3"}) {
    SCOPED_TRACE(Word);
    Str255 S = Word;
    double Value = NextNumber(S);
    EXPECT_EQ(Value, 0);
    EXPECT_FALSE(std::signbit(Value));
  }
}

TEST(NextNumber, LeavesWhatFollowsTheWordWithoutLeadingBlanks) {
  struct Case {
    const char* Text;
    double Value;
    const char* Rest;
  } const Cases[] = {
      {"0 0 612 792", 0, "0 612 792"},
      {"1    2", 1, "2"},
      {"1   ", 1, ""},
      {" 1", NumErr, "1"},
      {"1\t2 3", NumErr, "3"},
      {"1,2 3", NumErr, "3"},
      {"4 5\t", 4, "5\t"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    Str255 S = C.Text;
    EXPECT_EQ(NextNumber(S), C.Value);
    EXPECT_EQ(S.Str(), C.Rest);
  }
}

// ReadBoundingBox opens its file by name: the file lies on the temporary drive.
class BoundingBoxFile : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    StartServices();
  }
};

// A box comment of 255 characters behind a line end that falls across a refill: it is read
// whole, with its fourth number, in each kind of line end.
TEST_F(BoundingBoxFile, ACommentBehindALineEndAtARefill) {
  const std::string Box = "%%BoundingBox: " + std::string(228, ' ') + "10 20 30 400";
  ASSERT_EQ(Box.size(), 255u);
  for (const char* End : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(End[1] == '\n' ? "CR LF" : End[0] == '\r' ? "CR" : "LF");
    // A title of 255 characters, begun in the first refill and finished by the second,
    // which ends just before its line end: the third refill begins with that line end.
    const std::string Title = "%%Title: " + std::string(246, 't');
    const std::string Bytes = std::string("%!PS") + End + Title + End + Box + End + "%%Pages: 1" +
                              End + "%%EndComments" + End;
    WriteHostFile(C("work/box.eps"), Bytes);
    BBox Read{};
    ASSERT_FALSE(ReadBoundingBox(Path("C:\\WORK\\BOX.EPS"), Read));
    EXPECT_EQ(Read.Values, (std::array<double, 4>{10, 20, 30, 400}));
  }
}

} // namespace
