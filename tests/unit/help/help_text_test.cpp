#include "help/help_text.h"

#include "command/switches.h"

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
      {42, "     vokt 'd:\\lumbra\\*.eps'"},
      {48, "2. Extraction"},
      {52, "     vokt <file> /e<file1> /t<file2> /w<file3>"},
      {67, "   Examples:"},
      {69, "     vokt image /timg"},
      {73, "     vokt image /ea: /w"},
      {78, "     vokt '*.eps' /ed: /td:"},
      {86, "3. Build EPS"},
      {90, "     vokt <file> /b /e<file1> /t<file2> /w<file3>"},
      {106, "   Examples:"},
      {108, "     vokt image /b /eimg /timg"},
      {113, "     vokt d: /b /eimage /w"},
      {118, "     vokt d: /b '/e*.eps' /t"},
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
      {189, "6. Previews, exact boxes, checks and JSON"},
      {198, "     vokt <file> /b /e<file1> /r[kind] /p<dpi>"},
      {235, "   Examples:"},
      {237, "     vokt fig /b /efig.ps /r6u /p300"},
      {255, "7. Switches"},
      {261, "     /i            report where the sections of <file> lie (the default)"},
      {280, "8. Exit status"},
      {282, "   VOKT ends with one of these statuses, which a script can test. A fatal"},
      {318, std::string(79, '=')},
  };
  ASSERT_EQ(NMessages(), 330);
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
    bool Heading = L.size() > 2 && L[0] >= '1' && L[0] <= '8' && L[1] == '.';
    if (Heading) {
      EXPECT_TRUE(Line(N - 1).empty() && Line(N - 2).empty());
    } else if (N >= 20 && N <= 317 && !L.empty()) {
      EXPECT_EQ(L.rfind("   ", 0), 0u) << "the body of a section is indented";
    }
  }
  EXPECT_EQ(Empty, 95);
  // Before each numbered section, before the line of equal signs, and after "Example:".
  EXPECT_EQ(Doubles, (std::vector<int>{19, 47, 85, 126, 157, 181, 188, 254, 279, 317}));
}

// The list of switches names every command of the parser once, in the letters it takes;
// the section on Ghostscript and JSON holds the details of /r, /p, /a, /v and /j.
TEST(HelpText, EverySwitchFromTheOneTable) {
  std::vector<int> Rows(cmdLast + 1, 0);
  for (const SwitchRow& R : Switches) {
    SCOPED_TRACE(std::string(R.ListLine));
    ASSERT_GE(R.Cmd, cmdFirst);
    ASSERT_LE(R.Cmd, cmdLast);
    ++Rows[static_cast<std::size_t>(R.Cmd)];
    std::string Letters(CmdNames[static_cast<std::size_t>(R.Cmd)].View());
    for (char& C : Letters)
      C = static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
    EXPECT_EQ(R.ListLine.substr(0, 6 + Letters.size()), "     /" + Letters);
    // The switch as typed, then blanks up to the meaning.
    const std::size_t Meaning = SwitchMeaningColumn - 1;
    EXPECT_EQ(R.ListLine.find(' ', 5), R.ListLine.find_last_not_of(' ', Meaning - 1) + 1);
    EXPECT_NE(R.ListLine.at(Meaning), ' ');
    EXPECT_EQ(R.ListLine.at(Meaning - 1), ' ');
  }
  for (int Cmd = cmdFirst; Cmd <= cmdLast; ++Cmd)
    EXPECT_EQ(Rows[static_cast<std::size_t>(Cmd)], 1)
        << CmdNames[static_cast<std::size_t>(Cmd)].View();
  int First = 0;
  for (int N = 1; N <= NMessages(); ++N)
    if (Line(N) == Switches[0].ListLine)
      First = N;
  ASSERT_NE(First, 0) << "the list is not in the help";
  for (std::size_t I = 0; I < std::size(Switches); ++I)
    EXPECT_EQ(Line(First + static_cast<int>(I)), Switches[I].ListLine);
  for (int Cmd : {cmdRender, cmdResolution, cmdExactBox, cmdCheck, cmdJson}) {
    const SwitchRow* Row = nullptr;
    for (const SwitchRow& R : Switches)
      if (R.Cmd == Cmd)
        Row = &R;
    ASSERT_NE(Row, nullptr);
    ASSERT_FALSE(Row->Detail.empty()) << CmdNames[static_cast<std::size_t>(Cmd)].View();
    bool Found = false;
    for (int N = 189; N < 253 && !Found; ++N)
      Found = Line(N) == Row->Detail.front() && Line(N + 1) == Row->Detail[1];
    EXPECT_TRUE(Found) << CmdNames[static_cast<std::size_t>(Cmd)].View() << " not in section 6";
  }
}

TEST(HelpText, StoredAsCountAndLengthPrefixedLines) {
  EXPECT_EQ(HelpLines[0] | (HelpLines[1] << 8), HelpLineCount);
  const unsigned char* First = MessagePtr(1);
  EXPECT_EQ(First, &HelpLines[2]);
  EXPECT_EQ(First[0], Line(1).size());
  EXPECT_EQ(MessagePtr(2), First + 1 + First[0]);
  EXPECT_EQ(MessagePtr(0), nullptr);
  EXPECT_EQ(MessagePtr(HelpLineCount + 1), nullptr);
  EXPECT_EQ(LineText(nullptr), "");
}

} // namespace
