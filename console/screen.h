#pragma once

// The picture behind the console operations: what a PC's text screen memory would hold.
// The console operations of console.h change it; a platform shows it and tests read it.

#include <array>
#include <cstdint>

// A PC's screen is 80 by 25; a terminal's may be larger, and the screen then takes all of
// it, up to the largest size below, or a little smaller, down to 80 by 24.
inline constexpr int PcCols = 80;
inline constexpr int PcRows = 25;
inline constexpr int MinRows = 24;
inline constexpr int MaxCols = 240;
inline constexpr int MaxRows = 120;

// A character and its colours: text in the low four bits, background in the next three
// (the top bit is the PC's blink bit).
struct Cell {
  char Ch = ' ';
  std::uint8_t Attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

using Grid = std::array<std::array<Cell, MaxCols>, MaxRows>; // [row - 1][column - 1]

struct ScreenState {
  Grid Cells;
  // The size in use: the cells past it stay blank.
  int Cols = PcCols, Rows = PcRows;
  // The window and the cursor, in screen coordinates.
  int WinX1 = 1, WinY1 = 1, WinX2 = PcCols, WinY2 = PcRows;
  int CurX = 1, CurY = 1;
  std::uint8_t TextAttr = 0x07;
  // Scrolls of the whole screen that the platform has not shown yet: a terminal does them
  // itself, so that the rows going off the top reach its scroll-back.
  int Scrolls = 0;
  // Counts every change of the cells, so that a platform (or a test) can tell that
  // nothing was drawn.
  std::uint64_t Changes = 0;
};

extern ScreenState Screen;

// Blank screen of Cols by Rows (cut to the largest size) in light grey on black, full
// window, cursor at the top left.
void ResetScreen(int Cols = PcCols, int Rows = PcRows);
