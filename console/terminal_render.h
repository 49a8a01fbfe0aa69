#pragma once

// Bringing a terminal from what it shows to what the screen holds, in as few bytes as
// comes easily: cursor addressing, SGR colours, glyphs of the PC character set. Pure: it
// only builds the bytes.

#include "console/screen.h"

#include <array>
#include <cstdint>
#include <string>

// What the terminal shows of the screen, which occupies the rows Top to Top + Rows - 1 of
// the terminal, at its bottom, from column 1.
struct TerminalView {
  // A shown cell as (attribute << 8) | character, or one of the two marks below.
  static constexpr std::uint16_t Unknown = 0xFFFF;
  // A row the terminal itself has just blanked by scrolling, in its own colours.
  static constexpr std::uint16_t Fresh = 0xFFFE;
  std::array<std::uint16_t, std::size_t{MaxCols} * MaxRows> Shown; // [row - 1][column - 1]
  int Top = 1;
  bool Utf8 = true;

  TerminalView() { Shown.fill(Unknown); }
};

// Appends to Out what brings the terminal to the screen S (its pending whole-screen
// scrolls first, done by the terminal itself, then the changed cells, then the cursor),
// and records it in View. S.Scrolls is cleared.
void RenderScreen(TerminalView& View, ScreenState& S, std::string& Out);

// "ESC [ row ; column H"
void AppendCursorTo(std::string& Out, int Row, int Column);
// The SGR sequence for a PC attribute: DOS colours mapped to the ANSI ones, bright text
// colours as 90 to 97.
void AppendColours(std::string& Out, std::uint8_t Attr);
