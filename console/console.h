#pragma once

// The PC text screen that the help viewer draws on: 80 columns by 25 rows on a PC, on a
// terminal as many as it has (at least 80 by 24); coordinates 1-based, characters in code
// page 437, text colours 0 to 15 and backgrounds 0 to 7.
// The screen operations are the same everywhere (screen.cpp); where the keys come from
// and where the picture goes is the platform's part (console_posix.cpp on a terminal).

#include "support/stringt.h"

#include <string_view>

inline constexpr int Black = 0;
inline constexpr int LightGray = 7;

// Why OpenConsole could not take a screen.
struct NoConsole {
  enum { Absent, Small, Unusable } Why = Absent;
  int Cols = 0, Rows = 0; // the terminal's size, when Small
};

// Takes the screen for full-screen work, blank, with the full window, light grey on black
// and the cursor at the top left. False, the terminal left as it was, without a terminal
// of at least 80 by 24 that it can set up; Why then says what it found.
[[nodiscard]] bool OpenConsole(NoConsole& Why);
// Shows everything drawn and hands the screen back; the picture stays where it is.
void CloseConsole();

// The size of the screen that OpenConsole took.
int ScreenCols();
int ScreenRows();

// Restricts output, clearing and cursor positions to the rectangle from column X1, row Y1
// to column X2, row Y2, and puts the cursor at its top left. Bad corners are ignored.
void Window(int X1, int Y1, int X2, int Y2);
// Fills the window with blanks in the current colours; the cursor goes to its top left.
void ClrScr();
// Fills from the cursor to the right edge of the window; the cursor stays.
void ClrEol();
// Moves the cursor to column X, row Y of the window; a place outside it is ignored.
void GotoXY(int X, int Y);
void TextColor(int Color);
void TextBackground(int Color);

// Writes at the cursor in the current colours. Past the right edge of the window the text
// goes on at the start of the next row; CR goes to the start of the row, LF down a row,
// BS one column back; below the last row the window scrolls up, the new row blank in the
// current colours. Every other byte is shown as its glyph.
void Write(std::string_view S);

// Waits for a key and returns its character. A key without a character gives 0, and its
// scan code (never 0) is returned by the next call at once.
char ReadKey();
// True, without waiting, when a scan code or another keystroke is waiting.
bool KeyPressed();

// Reads one line typed at the cursor, echoing it in the current colours: Backspace erases
// the last character, Esc the whole line, Enter ends it and moves to the next row. At most
// 126 characters are taken.
void ReadLn(Str255& S);
