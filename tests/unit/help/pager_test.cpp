#include "help/pager.h"

#include "command/banner.h"
#include "dos/runtime.h"
#include "help/help_text.h"
#include "tests/support/fake_console.h"
#include "tests/support/temp_drive.h"
#include "tests/unit/dos/runtime_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint8_t Bar = 0x70;    // black on light grey
constexpr std::uint8_t Normal = 0x07; // light grey on black

std::string Padded(std::string_view S, int Width = 80) {
  std::string R(S);
  R.resize(static_cast<std::size_t>(Width), ' ');
  return R;
}

std::string HelpLine(int N) {
  return std::string(LineText(MessagePtr(static_cast<std::uint16_t>(N))));
}

// The legend names the keys, Esc and Q among them; the position ends one column before the
// right edge, after a vertical line.
std::string StatusBar(int Top, int Width = 80) {
  std::string S = Padded("      \x19 \x18 PgUp PgDn Home End   P print   Esc q quit", Width);
  const auto At = static_cast<std::size_t>(Width - 9);
  S[At - 2] = '\xB3';
  std::string Pos = std::to_string(Top);
  Pos = std::string(3 - Pos.size(), ' ') + Pos + " /" + std::to_string(HelpLineCount);
  S.replace(At, Pos.size(), Pos);
  return S;
}

void ExpectRowColours(const Grid& G, int Y, std::uint8_t Attr, int Width = 80) {
  for (int X = 1; X <= Width; ++X)
    if (AttrAt(G, X, Y) != Attr) {
      ADD_FAILURE() << "row " << Y << " column " << X << " has attribute " << int(AttrAt(G, X, Y));
      return;
    }
}

// The viewer of Width by Height showing help line Top on row 2.
void ExpectPage(const Grid& G, int Top, int Width = 80, int Height = 25) {
  EXPECT_EQ(RowText(G, 1, Width), Padded(BannerLine, Width));
  ExpectRowColours(G, 1, Bar, Width);
  for (int Y = 2; Y < Height; ++Y) {
    EXPECT_EQ(RowText(G, Y, Width), Padded(HelpLine(Top + Y - 2), Width)) << "row " << Y;
    ExpectRowColours(G, Y, Normal, Width);
  }
  EXPECT_EQ(RowText(G, Height, Width), StatusBar(Top, Width));
  ExpectRowColours(G, Height, Bar, Width);
}

std::vector<std::string> Repeat(const std::string& K, int Times) {
  return std::vector<std::string>(static_cast<std::size_t>(Times), K);
}

// Joins lists of arrivals into one script, so that repeated keys can be mixed with single ones.
std::vector<std::string> Keys(std::initializer_list<std::vector<std::string>> Parts) {
  std::vector<std::string> All;
  for (const auto& P : Parts)
    All.insert(All.end(), P.begin(), P.end());
  return All;
}

// A fresh folder as drive C: (C:\WORK current) and the host's /dev as drive D:.
class Pager : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    Env["VOKT_DRIVE_D"] = "/dev";
    Export();
    OldCwd = std::filesystem::current_path();
    std::filesystem::current_path(C("work"));
    char Name[] = "vokt";
    char* Argv[] = {Name, nullptr};
    InitRuntime(1, Argv);
    FakeScreen(80, 25);
  }
  void TearDown() override {
    std::filesystem::current_path(OldCwd);
    TempDrive::TearDown();
  }

  // Plays one session of the viewer. The result is a reference, not a copy, so the tests finish
  // with it before they call Run again.
  const std::vector<Snapshot>& Run(std::vector<std::string> Arrivals) {
    ScriptKeys(std::move(Arrivals));
    FullHelp();
    // Tests call Run several times and still expect 1 here, so the counts have to be those of this
    // session.
    EXPECT_EQ(Opens(), 1);
    EXPECT_EQ(Closes(), 1);
    return Snapshots();
  }

  std::filesystem::path OldCwd;
};

// Tops and Drawn hold one entry more than Arrivals: the viewer also waits once before the first
// key, and the added Esc is followed by no wait.
struct Paging {
  const char* Name;
  std::vector<std::string> Arrivals; // Esc is added
  std::vector<int> Tops;             // line on row 2 while each arrival is awaited
  std::vector<bool> Drawn;           // whether anything was drawn before each wait
};

TEST_F(Pager, PagesThroughTheText) {
  // The top line of the last page: the text fills the 23 rows between the two bars.
  const int L = HelpLineCount - 22;
  const Paging Cases[] = {
      {"start", {}, {1}, {true}},
      {"Up at line 1 changes and draws nothing", {KeyUp}, {1, 1}, {true, false}},
      {"Down", {KeyDown}, {1, 2}, {true, true}},
      {"Up after Down", {KeyDown, KeyUp}, {1, 2, 1}, {true, true, true}},
      {"End", {KeyEnd}, {1, L}, {true, true}},
      {"Down at the last page changes and draws nothing",
       {KeyEnd, KeyDown},
       {1, L, L},
       {true, true, false}},
      {"Ctrl+Page Down", {KeyCtrlPgDn}, {1, L}, {true, true}},
      {"Page Down", {KeyPgDn}, {1, 24}, {true, true}},
      {"Page Down from 9 lines above the last page stops there",
       Keys({{KeyEnd}, Repeat(KeyUp, 9), {KeyPgDn}}),
       {1, L, L - 1, L - 2, L - 3, L - 4, L - 5, L - 6, L - 7, L - 8, L - 9, L},
       std::vector<bool>(12, true)},
      {"Page Up from 10 goes to 1",
       Keys({Repeat(KeyDown, 9), {KeyPgUp}}),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1},
       std::vector<bool>(11, true)},
      {"Page Up from the last page", {KeyEnd, KeyPgUp}, {1, L, L - 23}, {true, true, true}},
      {"Home", {KeyEnd, KeyHome}, {1, L, 1}, {true, true, true}},
      {"Ctrl+Page Up", {KeyEnd, KeyCtrlPgUp}, {1, L, 1}, {true, true, true}},
      {"keys without effect",
       {KeyDown, KeyEnter, KeyLeft, KeyRight, KeyF1, KeyAltX, "x", Scan(15), "\x08"},
       {1, 2, 2, 2, 2, 2, 2, 2, 2, 2},
       {true, true, false, false, false, false, false, false, false, false}},
  };
  for (const Paging& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Arrivals = C.Arrivals;
    Arrivals.push_back(KeyEsc);
    const std::vector<Snapshot>& Seen = Run(Arrivals);
    ASSERT_EQ(Seen.size(), C.Tops.size());
    for (std::size_t I = 0; I < Seen.size(); ++I) {
      SCOPED_TRACE("wait " + std::to_string(I));
      ExpectPage(Seen[I].Cells, C.Tops[I]);
      EXPECT_EQ(Seen[I].Drawn, C.Drawn[I]);
    }
  }
}

// Esc, and Q as in less and man, leave the last page on the screen, one row higher.
TEST_F(Pager, EscAndQLeaveTheLastPageOneRowHigher) {
  for (const std::string& Leave : {KeyEsc, std::string("q"), std::string("Q")}) {
    SCOPED_TRACE(Leave);
    ScriptKeys({KeyDown, KeyDown, Leave});
    FullHelp();
    ASSERT_EQ(Snapshots().size(), 3u);
    EXPECT_EQ(Closes(), 1);
    for (int Y = 1; Y <= 23; ++Y)
      EXPECT_EQ(RowText(Screen.Cells, Y), Padded(HelpLine(Y + 2))) << "row " << Y;
    for (int Y : {24, 25}) {
      EXPECT_EQ(RowText(Screen.Cells, Y), Padded("")) << "row " << Y;
      ExpectRowColours(Screen.Cells, Y, Normal);
    }
    EXPECT_EQ(Screen.CurX, 1);
    EXPECT_EQ(Screen.CurY, 25);
    EXPECT_EQ(Screen.Scrolls, 1) << "the whole screen scrolled once";
  }
}

// The viewer takes every row and column it is given: a page is the rows between the bars.
TEST_F(Pager, FillsTheTerminalItIsGiven) {
  struct Size {
    int Cols, Rows;
  } const Sizes[] = {{80, 24}, {80, 25}, {132, 50}, {100, 30}};
  for (const Size& Z : Sizes) {
    SCOPED_TRACE(std::to_string(Z.Cols) + "x" + std::to_string(Z.Rows));
    FakeScreen(Z.Cols, Z.Rows);
    const int Page = Z.Rows - 2, Last = HelpLineCount - Page + 1;
    const auto& Seen = Run({KeyPgDn, KeyEnd, KeyPgUp, KeyDown, KeyEsc});
    ASSERT_EQ(Seen.size(), 5u);
    const int Tops[] = {1, 1 + Page, Last, Last - Page, Last - Page + 1};
    for (std::size_t I = 0; I < Seen.size(); ++I) {
      SCOPED_TRACE("wait " + std::to_string(I));
      ExpectPage(Seen[I].Cells, Tops[I], Z.Cols, Z.Rows);
    }
  }
}

TEST_F(Pager, EmptyAnswerPrintsNothing) {
  for (const char* P : {"p", "P"}) {
    SCOPED_TRACE(P);
    const auto& Seen = Run({KeyDown, P, KeyEnter, KeyEsc});
    ASSERT_EQ(Seen.size(), 4u);
    // Snapshot 2 is taken while Enter is awaited, with the dialog open and nothing typed.
    EXPECT_EQ(RowText(Seen[2].Cells, 25), Padded("Print help to: "));
    ExpectRowColours(Seen[2].Cells, 25, Bar);
    ExpectPage(Seen[3].Cells, 2);
    EXPECT_TRUE(std::filesystem::is_empty(Root + "/c/work"));
  }
}

TEST_F(Pager, PrintsTheWholeTextWithCrLf) {
  const auto& Seen = Run({KeyEnd, "p", "Help.Txt", KeyEnter, KeyEsc});
  ASSERT_EQ(Seen.size(), 5u);
  EXPECT_EQ(RowText(Seen[3].Cells, 25), Padded("Print help to: Help.Txt"));
  ExpectPage(Seen[4].Cells, HelpLineCount - 22);
  std::string Want;
  for (int N = 1; N <= HelpLineCount; ++N)
    Want += HelpLine(N) + "\r\n";
  std::ifstream In(Root + "/c/work/help.txt", std::ios::binary);
  std::ostringstream Got;
  Got << In.rdbuf();
  EXPECT_EQ(Got.str(), Want);
}

TEST_F(Pager, TypingInTheDialog) {
  // Backspace takes one character back, Esc the whole line; keys without a character and
  // control characters are not part of a name.
  const auto& Seen = Run({"p", "abc\x08", "x\x1b", "ok" + KeyLeft + "\t\x7f!", KeyEnter, KeyEsc});
  ASSERT_EQ(Seen.size(), 6u);
  EXPECT_EQ(RowText(Seen[2].Cells, 25), Padded("Print help to: ab"));
  // Esc inside the dialog empties the line and leaves the dialog open; the viewer itself goes on.
  EXPECT_EQ(RowText(Seen[3].Cells, 25), Padded("Print help to: "));
  EXPECT_EQ(RowText(Seen[4].Cells, 25), Padded("Print help to: ok!"));
  std::ifstream In(Root + "/c/work/ok!", std::ios::binary);
  EXPECT_TRUE(In.good());
}

TEST_F(Pager, FailuresAreShownUntilAKeyIsPressed) {
  struct Failure {
    const char* Typed;
    const char* Shown;
  };
  const Failure Cases[] = {
      {"nodir\\help.txt", "Unable to open nodir\\help.txt"},
      {"d:\\full", "Unable to write on d:\\full"},
  };
  for (const Failure& C : Cases) {
    SCOPED_TRACE(C.Typed);
    const auto& Seen = Run({KeyDown, "p", std::string(C.Typed) + "\r", "z", KeyEsc});
    ASSERT_EQ(Seen.size(), 5u);
    EXPECT_EQ(RowText(Seen[3].Cells, 25), Padded(C.Shown));
    ExpectRowColours(Seen[3].Cells, 25, Bar);
    ExpectPage(Seen[4].Cells, 2);
  }
}

TEST_F(Pager, LetterAndCursorDownTogetherOpenTheDialog) {
  const auto& Seen = Run({"a" + KeyDown, KeyEnter, KeyEsc});
  ASSERT_EQ(Seen.size(), 3u);
  EXPECT_EQ(RowText(Seen[1].Cells, 25), Padded("Print help to: "));
  ExpectPage(Seen[2].Cells, 1);
}

} // namespace

namespace {

// Without a terminal of at least 80 by 24 the text goes to standard output, after a line
// that names "vokt --help", and the run goes on to its end.
TEST_F(Pager, WithoutATerminalLargeEnoughTheTextGoesToStandardOutput) {
  std::string Text;
  for (int N = 1; N <= HelpLineCount; ++N)
    Text += HelpLine(N) + "\r\n";
  struct Case {
    NoConsole Why;
    std::string Line;
  } const Cases[] = {
      {{NoConsole::Absent, 0, 0},
       "The help viewer needs a terminal of at least 80x24, and there "
       "is none; here is the text of \"vokt --help\"."},
      {{NoConsole::Small, 79, 25},
       "The help viewer needs a terminal of at least 80x24, and this "
       "one is 79x25; here is the text of \"vokt --help\"."},
      {{NoConsole::Small, 120, 23},
       "The help viewer needs a terminal of at least 80x24, and this "
       "one is 120x23; here is the text of \"vokt --help\"."},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Line);
    ChildResult R = RunChild([&K] {
      FakeNoScreen(K.Why);
      ScriptKeys({});
      FullHelp();
    });
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out, K.Line + "\r\n\r\n" + Text);
  }
}

} // namespace
