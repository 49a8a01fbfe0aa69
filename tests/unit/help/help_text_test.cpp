#include "help/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Line(int N) {
  return std::string(LineText(MessagePtr(static_cast<std::uint16_t>(N))));
}

TEST(HelpText, LinesAtTheirNumbers) {
  const std::pair<int, std::string> Fixed[] = {
      {1, "VOKT is a program for the manipulation of PC EPS files."},
      {3, "With VOKT you can:"},
      {20, "1. Display informations"},
      {24, "     vokt <file name> /i"},
      {28, "     vokt <file name>"},
      {36, "   Examples:"},
      {38, "     vokt image /i"},
      {42, "     vokt d:\\lumbra\\*.eps"},
      {48, "2. Extraction"},
      {52, "     vokt <file> /e<file1> /t<file2> /w<file3>"},
      {67, "   Examples:"},
      {69, "     vokt image /timg"},
      {73, "     vokt image /ea: /w"},
      {78, "     vokt *.eps /ed: /td:"},
      {86, "3. Build EPS"},
      {90, "     vokt <file> /b /e<file1> /t<file2> /w<file3>"},
      {106, "   Examples:"},
      {108, "     vokt image /b /eimg /timg"},
      {113, "     vokt d: /b /eimage /w"},
      {118, "     vokt d: /b /e*.eps /t"},
      {127, "4. Build DCS"},
      {131, "     vokt <file> /dcs /c<file-c> /m<file-m> /y<file-y> /k<file-k>"},
      {132, std::string(17, ' ') + "/t<file1> /w<file2>"},
      {143, "   Examples:"},
      {145, "     vokt image /dcs /cimage_c.eps /mimage_m.eps /yimage_y.eps /kimage_k.eps"},
      {152, "     vokt image /dcs /cimage_c.eps /mimage_m.eps /timg"},
      {158, "5. Move comments."},
      {166, "     vokt <file> /s"},
      {179, "   Example:"},
      {182, "     vokt image /s"},
      {189, "6. Exit status"},
      {191, "   VOKT ends with one of these statuses, which a script can test. A fatal"},
      {228, std::string(79, '=')},
  };
  ASSERT_EQ(NMessages(), 240);
  for (const auto& [N, Text] : Fixed) {
    SCOPED_TRACE(N);
    EXPECT_EQ(Line(N), Text);
  }
  EXPECT_EQ(Line(180), "");
  EXPECT_EQ(Line(181), "");
  EXPECT_NE(Line(HelpLineCount), "");
}

TEST(HelpText, Layout) {
  int Empty = 0;
  std::vector<int> Doubles; // second lines of two empty ones
  for (int N = 1; N <= NMessages(); ++N) {
    SCOPED_TRACE(N);
    std::string L = Line(N);
    EXPECT_LE(L.size(), 79u);
    Empty += L.empty();
    if (!L.empty()) {
      EXPECT_NE(L.back(), ' ');
    }
    if (N > 1 && L.empty() && Line(N - 1).empty())
      Doubles.push_back(N);
    bool Heading = L.size() > 2 && L[0] >= '1' && L[0] <= '6' && L[1] == '.';
    if (Heading) {
      EXPECT_TRUE(Line(N - 1).empty() && Line(N - 2).empty());
    } else if (N >= 20 && N <= 227 && !L.empty()) {
      EXPECT_EQ(L.rfind("   ", 0), 0u) << "the body of a section is indented";
    }
  }
  EXPECT_EQ(Empty, 70);
  // Before each numbered section, before the line of equal signs, and after "Example:".
  EXPECT_EQ(Doubles, (std::vector<int>{19, 47, 85, 126, 157, 181, 188, 227}));
}

TEST(HelpText, StoredAsCountAndLengthPrefixedLines) {
  EXPECT_EQ(HelpLines[0] | (HelpLines[1] << 8), HelpLineCount);
  const unsigned char* First = MessagePtr(1);
  EXPECT_EQ(First, &HelpLines[2]);
  EXPECT_EQ(First[0], Line(1).size());
  EXPECT_EQ(MessagePtr(2), First + 1 + First[0]);
  EXPECT_EQ(MessagePtr(0), nullptr);
  EXPECT_EQ(MessagePtr(241), nullptr);
  EXPECT_EQ(LineText(nullptr), "");
}

} // namespace
