#include "console/terminal_render.h"

#include "console/cp437.h"

#include <algorithm>

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI's.
constexpr int Ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::uint16_t Packed(const Cell& C) {
  return static_cast<std::uint16_t>((C.Attr << 8) | static_cast<std::uint8_t>(C.Ch));
}

std::size_t Index(int Row, int Col) {
  return static_cast<std::size_t>(Row - 1) * MaxCols + static_cast<std::size_t>(Col - 1);
}

// A blank in light grey on black is what a terminal's own blank row stands for.
bool PlainBlank(const Cell& C) {
  return (C.Ch == ' ' || C.Ch == 0) && C.Attr == 0x07;
}

void ScrollTerminal(TerminalView& View, int Rows, int Count, std::string& Out) {
  Count = std::min(Count, Rows);
  // The rows a terminal adds take the colours in force; they should be its own.
  AppendCursorTo(Out, View.Top + Rows - 1, 1);
  Out += "\x1b[0m";
  Out.append(static_cast<std::size_t>(Count), '\n');
  auto& Sh = View.Shown;
  const auto Moved = static_cast<std::ptrdiff_t>(Count) * MaxCols;
  const auto End = Sh.begin() + static_cast<std::ptrdiff_t>(Rows) * MaxCols;
  std::move(Sh.begin() + Moved, End, Sh.begin());
  std::fill(End - Moved, End, TerminalView::Fresh);
}

} // namespace

void AppendCursorTo(std::string& Out, int Row, int Column) {
  Out += "\x1b[";
  Out += std::to_string(Row);
  Out += ';';
  Out += std::to_string(Column);
  Out += 'H';
}

void AppendColours(std::string& Out, std::uint8_t Attr) {
  int Fg = Attr & 0x0F;
  int Bg = (Attr >> 4) & 0x07;
  Out += "\x1b[0;";
  Out += std::to_string(Fg < 8 ? 30 + Ansi[Fg] : 90 + Ansi[Fg - 8]);
  Out += ';';
  Out += std::to_string(40 + Ansi[Bg]);
  Out += 'm';
}

void RenderScreen(TerminalView& View, ScreenState& S, std::string& Out) {
  if (S.Scrolls > 0)
    ScrollTerminal(View, S.Rows, S.Scrolls, Out);
  S.Scrolls = 0;
  int Attr = -1;            // the terminal's colours, unknown at first
  int AtRow = 0, AtCol = 0; // where the terminal's cursor stands, 0 when unknown
  for (int Row = 1; Row <= S.Rows; ++Row) {
    for (int Col = 1; Col <= S.Cols; ++Col) {
      const Cell& C = S.Cells[static_cast<std::size_t>(Row - 1)][static_cast<std::size_t>(Col - 1)];
      std::uint16_t& Shown = View.Shown[Index(Row, Col)];
      if (Shown == Packed(C))
        continue;
      // A row that the terminal blanked stays its own where the screen is blank, so that
      // the rows after the viewer look like the rest of the terminal.
      if (Shown == TerminalView::Fresh && PlainBlank(C))
        continue;
      if (AtRow != Row || AtCol != Col)
        AppendCursorTo(Out, View.Top + Row - 1, Col);
      if (Attr != C.Attr) {
        AppendColours(Out, C.Attr);
        Attr = C.Attr;
      }
      AppendGlyph(Out, static_cast<std::uint8_t>(C.Ch), View.Utf8);
      Shown = Packed(C);
      AtRow = Row;
      // After the last column a terminal waits to wrap; its cursor is then addressed again.
      AtCol = Col < S.Cols ? Col + 1 : 0;
    }
  }
  AppendCursorTo(Out, View.Top + S.CurY - 1, S.CurX);
}
