/*
 * Checks the escape sequences RenderScreen writes to bring a terminal up to date with Screen. The
 * view carries what was drawn last from call to call, so the first call on a view draws the screen
 * and later ones only the difference.
 */
#include "console/terminal_render.h"

#include "console/console.h"

#include <gtest/gtest.h>

namespace {

// ESC and line feed are allowed, as RenderScreen itself uses them.
bool HasRawControlBytes(const std::string& Out) {
  for (char C : Out)
    if (static_cast<unsigned char>(C) < 32 && C != 27 && C != '\n')
      return true;
  return false;
}

TEST(RenderScreen, DrawsChangesOnly) {
  ResetScreen();
  TerminalView View;
  View.Top = 11; // a terminal of 35 rows
  std::string First;
  RenderScreen(View, Screen, First);
  EXPECT_NE(First.find("\x1b[11;1H"), std::string::npos) << "screen row 1 is terminal row 11";
  EXPECT_NE(First.find("\x1b[0;37;40m"), std::string::npos);
  std::string Second;
  RenderScreen(View, Screen, Second);
  EXPECT_EQ(Second, "\x1b[11;1H") << "nothing changed: only the cursor is placed";

  // Top is 11, so screen row 25 is terminal row 11 + 25 - 1 = 35; four glyphs move the cursor from
  // column 70 to 74.
  GotoXY(70, 25);
  TextColor(Black);
  TextBackground(LightGray);
  Write("\x18\x19\xB3\x01");
  std::string Glyphs;
  RenderScreen(View, Screen, Glyphs);
  EXPECT_EQ(Glyphs, "\x1b[35;70H\x1b[0;30;47m\u2191\u2193\u2502\u263A\x1b[35;74H");
  EXPECT_FALSE(HasRawControlBytes(First + Glyphs));
}

TEST(RenderScreen, AsciiTerminalsGetLookAlikes) {
  ResetScreen();
  TerminalView View;
  View.Utf8 = false;
  std::string Out;
  RenderScreen(View, Screen, Out);
  // Five characters fill four cells: the bell writes none, so the cursor ends in column 5, and
  // \x01 has no look-alike and shows as "?".
  Write("\x18\x19\xB3\x07\x01");
  Out.clear();
  RenderScreen(View, Screen, Out);
  EXPECT_EQ(Out, "\x1b[1;1H\x1b[0;37;40m^v|?\x1b[1;5H") << "the bell is no glyph";
}

TEST(RenderScreen, WholeScreenScrollsAreLeftToTheTerminal) {
  ResetScreen();
  TerminalView View;
  std::string Out;
  Write("top row");
  RenderScreen(View, Screen, Out);
  GotoXY(1, 25);
  Write("\r\n");
  Out.clear();
  RenderScreen(View, Screen, Out);
  EXPECT_EQ(Out, "\x1b[25;1H\x1b[0m\n\x1b[25;1H")
      << "the rows move with the terminal's own scroll, and its new row stays its own";
  // Drawing uses up the count, so the next call does not scroll again.
  EXPECT_EQ(Screen.Scrolls, 0);
}

} // namespace
