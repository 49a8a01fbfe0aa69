// ReadLine over files of bytes (files over memory): what a caller that reads a whole file
// sees.

#include "eps/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every result of ReadLine, empty ones included, until the data is exhausted.
std::vector<std::string> AllLines(const std::string& Bytes) {
  File F;
  AssignBytes(F, Bytes);
  Reset(F, Access::ReadOnly);
  EXPECT_EQ(IOResult(), 0);
  Avanzo = "";
  std::vector<std::string> Lines;
  Str255 S;
  while (!(Eof(F) && Avanzo.Empty()) && Lines.size() < 100) {
    ReadLine(F, S);
    Lines.push_back(S.Str());
  }
  // An exhausted reader keeps returning the empty string and changes nothing.
  ReadLine(F, S);
  EXPECT_EQ(S.Str(), "");
  EXPECT_TRUE(Eof(F) && Avanzo.Empty());
  Close(F);
  return Lines;
}

std::string Rep(char C, std::size_t N) {
  return std::string(N, C);
}

TEST(ReadLine, CutsLinesOutOfBytes) {
  struct Case {
    const char* What;
    std::string Bytes;
    std::vector<std::string> Lines;
  } const Cases[] = {
      {"empty file: exhausted at once", "", {}},
      {"mixed line ends", "a\rb\nc\r\nd\n\re\r\r\n\nf", {"a", "b", "c", "d", "e", "f"}},
      {"empty lines never come back", "a\r\n\r\n\r\nb\r\n", {"a", "b"}},
      {"leading line ends", "\n\n%!PS\n", {"%!PS"}},
      {"no final line end", "a\nb", {"a", "b"}},
      {"NUL, TAB and form feed are ordinary",
       std::string("a\0b\tc\fd\n", 8),
       {std::string("a\0b\tc\fd", 7)}},
      {"600 characters",
       Rep('x', 600) + "\r\nz",
       {Rep('x', 255), Rep('x', 255), Rep('x', 90), "z"}},
      {"exactly 255 characters then CR LF", Rep('x', 255) + "\r\nnext", {Rep('x', 255), "next"}},
      {"a multiple of 255 gives no empty piece", Rep('x', 510), {Rep('x', 255), Rep('x', 255)}},
      {"a line that started in the carry buffer is filled to 255",
       "ab\n" + Rep('y', 300),
       {"ab", Rep('y', 255), Rep('y', 45)}},
      {"a run of line ends split by a refill",
       Rep('x', 250) + "\r\n\r\n\r\n\r\ny",
       {Rep('x', 250), "y"}},
      {"a refill of nothing but line ends", "a" + Rep('\n', 600) + "b", {"a", "", "b"}},
      {"line ends at the end not yet read", Rep('x', 255) + "\r\n", {Rep('x', 255), ""}},
      {"byte 26 after the last line end", "a\r\n\x1a", {"a", "\x1a"}},
      {"byte 26 before the last line end", "a\x1a\r\n", {"a\x1a"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(AllLines(C.Bytes), C.Lines);
  }
}

// A line end that falls across a refill: the refill that removes it reads again, so that
// the line behind it comes whole (the 255 characters of the fifth line, then the next).
TEST(ReadLine, ALineBehindALineEndAtARefillComesWhole) {
  const std::vector<std::string> Lines = {"%!PS-Adobe-3.0 EPSF-3.0",
                                          "%%BoundingBox: (atend)",
                                          "%%EndComments",
                                          "%" + Rep('a', 254),
                                          "%" + Rep('b', 253) + "Q",
                                          "0 0 10 10 rectfill showpage",
                                          "%%Trailer",
                                          "%%BoundingBox: 0 0 10 10",
                                          "%%EOF"};
  for (const char* End : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(End[1] == '\n' ? "CR LF" : End[0] == '\r' ? "CR" : "LF");
    std::string Bytes;
    for (const std::string& L : Lines)
      Bytes += L + End;
    EXPECT_EQ(AllLines(Bytes), Lines);
  }
  // A line shorter than what is left of the refill needs no second read; one longer than
  // 255 characters still comes in pieces; the end of the file ends the fill.
  EXPECT_EQ(AllLines(Rep('x', 254) + "\n" + Rep('y', 300)),
            (std::vector<std::string>{Rep('x', 254), Rep('y', 255), Rep('y', 45)}));
  EXPECT_EQ(AllLines(Rep('x', 255) + "\r\n" + Rep('y', 10)),
            (std::vector<std::string>{Rep('x', 255), Rep('y', 10)}));
  EXPECT_EQ(AllLines(Rep('x', 255) + "\r\n" + Rep('y', 400) + "\nz"),
            (std::vector<std::string>{Rep('x', 255), Rep('y', 255), Rep('y', 145), "z"}));
}

TEST(ReadLine, CarryBufferNeverBeginsWithALineEnd) {
  const std::string Bytes = "one\r\n\r\ntwo\n\rthree";
  File F;
  AssignBytes(F, Bytes);
  Reset(F, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  Avanzo = "";
  Str255 S;
  for (const char* Expected : {"one", "two", "three"}) {
    ReadLine(F, S);
    EXPECT_EQ(S.Str(), Expected);
    EXPECT_TRUE(Avanzo.Empty() || (Avanzo.At(1) != '\r' && Avanzo.At(1) != '\n'));
  }
  Close(F);
}

} // namespace
