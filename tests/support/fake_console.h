#pragma once

// A console for the unit tests: the screen model with keys from a script. Each string of
// the script is one arrival: its characters wait together, as keys typed faster than the
// program reads them. The screen is recorded every time the program waits for an arrival.

#include "console/console.h"
#include "console/screen.h"

#include <string>
#include <vector>

// Character 0 and a scan code, as ReadKey delivers a key without a character.
std::string Scan(int Code);

inline const std::string KeyUp = Scan(72), KeyDown = Scan(80), KeyLeft = Scan(75),
                         KeyRight = Scan(77), KeyHome = Scan(71), KeyEnd = Scan(79),
                         KeyPgUp = Scan(73), KeyPgDn = Scan(81), KeyCtrlPgUp = Scan(132),
                         KeyCtrlPgDn = Scan(118), KeyF1 = Scan(59), KeyAltX = Scan(45),
                         KeyEsc = "\x1b", KeyEnter = "\r";

struct Snapshot {
  Grid Cells;
  bool Drawn = false; // whether any cell changed since the previous wait
};

// The size of the screen that the console opens from now on (80 by 25 at first).
void FakeScreen(int Cols, int Rows);
// From now on the console opens no screen, for the reason Why.
void FakeNoScreen(NoConsole Why);

// Starts a script; the screens of an earlier one are forgotten.
void ScriptKeys(std::vector<std::string> Arrivals);
// The screens seen at each wait: element k is the screen while arrival k was awaited.
const std::vector<Snapshot>& Snapshots();
// How often the console was opened and closed since the last ScriptKeys.
int Opens();
int Closes();

// Row Y (1-based) of a grid as text, Width columns, trailing blanks kept.
std::string RowText(const Grid& G, int Y, int Width = PcCols);
// The attribute of column X, row Y.
std::uint8_t AttrAt(const Grid& G, int X, int Y);
