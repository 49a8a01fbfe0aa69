/*
 * Drives the global Screen through its writing, window, cursor and input calls and checks the
 * cells, colours and cursor that result. Each test starts with ResetScreen because that state is
 * shared.
 */
#include "console/console.h"
#include "console/screen.h"
#include "tests/support/fake_console.h"

#include <gtest/gtest.h>

namespace {

std::string Padded(std::string S) {
  S.resize(80, ' ');
  return S;
}

TEST(Screen, WritingWrapsAndScrollsInsideTheWindow) {
  ResetScreen();
  Window(11, 3, 20, 4); // ten columns, two rows
  TextBackground(1);
  Write("0123456789abcdefghij");
  // Writing the last column wraps at once, which scrolled the window.
  EXPECT_EQ(RowText(Screen.Cells, 3), Padded(std::string(10, ' ') + "abcdefghij"));
  EXPECT_EQ(Screen.CurX, 11);
  EXPECT_EQ(Screen.CurY, 4);
  // The cursor is on the lower row, so the line break scrolls again: XY moves up to row 3 and Z
  // lands on row 4.
  Write("XY\r\nZ");
  EXPECT_EQ(RowText(Screen.Cells, 3), Padded(std::string(10, ' ') + "XY"));
  EXPECT_EQ(RowText(Screen.Cells, 4), Padded(std::string(10, ' ') + "Z"));
  EXPECT_EQ(AttrAt(Screen.Cells, 20, 4), 0x17) << "the new row is blank in the current colours";
  EXPECT_EQ(RowText(Screen.Cells, 2), Padded("")) << "nothing outside the window";
  EXPECT_EQ(Screen.Scrolls, 0) << "only a scroll of the whole screen counts";
}

TEST(Screen, WindowCursorAndColours) {
  ResetScreen();
  Window(5, 5, 4, 6); // corners the wrong way round: ignored
  EXPECT_EQ(Screen.WinX1, 1);
  Window(2, 2, 79, 24);
  // Positions count from the window's corner: it is 78 columns wide, so 79 is outside, and (78,
  // 23) is screen column 79, row 24.
  GotoXY(79, 1); // outside the window: ignored
  EXPECT_EQ(Screen.CurX, 2);
  GotoXY(78, 23);
  EXPECT_EQ(Screen.CurX, 79);
  EXPECT_EQ(Screen.CurY, 24);
  TextColor(Black);
  TextBackground(LightGray);
  EXPECT_EQ(Screen.TextAttr, 0x70);
  // Clearing stops at the window's edge: column 80 keeps 0x07.
  ClrEol();
  EXPECT_EQ(AttrAt(Screen.Cells, 79, 24), 0x70);
  EXPECT_EQ(AttrAt(Screen.Cells, 80, 24), 0x07);
  ClrScr();
  EXPECT_EQ(AttrAt(Screen.Cells, 2, 2), 0x70);
  EXPECT_EQ(AttrAt(Screen.Cells, 1, 2), 0x07);
  EXPECT_EQ(Screen.CurX, 2);
  EXPECT_EQ(Screen.CurY, 2);
}

TEST(Screen, LineInputTakesAtMost126Characters) {
  ResetScreen();
  // Of 130 characters 126 are kept and shown, 80 on row 1 and 46 on row 2.
  ScriptKeys({std::string(130, 'n') + "\r"});
  Str255 S;
  ReadLn(S);
  EXPECT_EQ(S.View(), std::string(126, 'n'));
  EXPECT_EQ(RowText(Screen.Cells, 2), Padded(std::string(46, 'n')));
  EXPECT_EQ(Screen.CurY, 3) << "Enter moves to the next row";
  EXPECT_EQ(Screen.CurX, 1);
}

} // namespace
