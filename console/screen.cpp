/*
 * Each console call changes the one shared Screen. Text goes through Put a character at a time,
 * which draws at the cursor, wraps and scrolls inside the current window; ReadLn echoes keys by
 * the same path. The cursor is kept in screen coordinates, though GotoXY takes a place relative to
 * the window.
 */
#include "console/screen.h"

#include "console/console.h"

ScreenState Screen;

namespace {

constexpr std::size_t MaxTyped = 126;

// X and Y count from 1 and are not checked, so callers must keep them on the screen.
Cell& At(int X, int Y) {
  return Screen.Cells[static_cast<std::size_t>(Y - 1)][static_cast<std::size_t>(X - 1)];
}

void Fill(int X1, int X2, int Y) {
  for (int X = X1; X <= X2; ++X)
    At(X, Y) = Cell{' ', Screen.TextAttr};
  ++Screen.Changes;
}

// Copies from the top down, so each row is read before it is overwritten; a window of one row is
// just blanked.
void ScrollWindow() {
  for (int Y = Screen.WinY1; Y < Screen.WinY2; ++Y)
    for (int X = Screen.WinX1; X <= Screen.WinX2; ++X)
      At(X, Y) = At(X, Y + 1);
  Fill(Screen.WinX1, Screen.WinX2, Screen.WinY2);
  // A terminal's own scroll moves every row, so a smaller window must not count as one.
  if (Screen.WinX1 == 1 && Screen.WinY1 == 1 && Screen.WinX2 == Screen.Cols &&
      Screen.WinY2 == Screen.Rows)
    ++Screen.Scrolls;
}

void LineFeed() {
  if (Screen.CurY < Screen.WinY2)
    ++Screen.CurY;
  else
    ScrollWindow();
}

void Put(char C) {
  switch (C) {
  case 7: // the bell has no picture
    return;
  case 8:
    if (Screen.CurX > Screen.WinX1)
      --Screen.CurX;
    return;
  case 10:
    LineFeed();
    return;
  case 13:
    Screen.CurX = Screen.WinX1;
    return;
  default:
    At(Screen.CurX, Screen.CurY) = Cell{C, Screen.TextAttr};
    ++Screen.Changes;
    // Wraps at once, so filling the window's bottom right cell already scrolls it.
    if (++Screen.CurX > Screen.WinX2) {
      Screen.CurX = Screen.WinX1;
      LineFeed();
    }
  }
}

} // namespace

void ResetScreen(int Cols, int Rows) {
  Screen = ScreenState{};
  Screen.Cols = Cols < 1 ? 1 : Cols > MaxCols ? MaxCols : Cols;
  Screen.Rows = Rows < 1 ? 1 : Rows > MaxRows ? MaxRows : Rows;
  Screen.WinX2 = Screen.Cols;
  Screen.WinY2 = Screen.Rows;
}

int ScreenCols() {
  return Screen.Cols;
}

int ScreenRows() {
  return Screen.Rows;
}

void Window(int X1, int Y1, int X2, int Y2) {
  if (X1 < 1 || Y1 < 1 || X1 > X2 || Y1 > Y2 || X2 > Screen.Cols || Y2 > Screen.Rows)
    return;
  Screen.WinX1 = X1;
  Screen.WinY1 = Y1;
  Screen.WinX2 = X2;
  Screen.WinY2 = Y2;
  Screen.CurX = X1;
  Screen.CurY = Y1;
}

void ClrScr() {
  for (int Y = Screen.WinY1; Y <= Screen.WinY2; ++Y)
    Fill(Screen.WinX1, Screen.WinX2, Y);
  Screen.CurX = Screen.WinX1;
  Screen.CurY = Screen.WinY1;
}

void ClrEol() {
  Fill(Screen.CurX, Screen.WinX2, Screen.CurY);
}

void GotoXY(int X, int Y) {
  int AbsX = Screen.WinX1 + X - 1;
  int AbsY = Screen.WinY1 + Y - 1;
  if (X < 1 || Y < 1 || AbsX > Screen.WinX2 || AbsY > Screen.WinY2)
    return;
  Screen.CurX = AbsX;
  Screen.CurY = AbsY;
}

void TextColor(int Color) {
  // The background bits stay, while the blink bit comes from Color: on 0x17, 14 gives 0x1E and 142
  // gives 0x9E.
  Screen.TextAttr = static_cast<std::uint8_t>((Screen.TextAttr & 0x70) | (Color & 0x8F));
}

void TextBackground(int Color) {
  Screen.TextAttr = static_cast<std::uint8_t>((Screen.TextAttr & 0x8F) | ((Color << 4) & 0x70));
}

void Write(std::string_view S) {
  for (char C : S)
    Put(C);
}

void ReadLn(Str255& S) {
  S = "";
  for (;;) {
    char C = ReadKey();
    switch (C) {
    case 0: // a key without a character: its scan code follows and is dropped too
      ReadKey();
      break;
    case 13:
      Write("\r\n");
      return;
    case 8:
      if (!S.Empty()) {
        S.Truncate(S.Length() - 1);
        Write("\b \b");
      }
      break;
    case 27:
      while (!S.Empty()) {
        S.Truncate(S.Length() - 1);
        Write("\b \b");
      }
      break;
    default: // control characters, Ctrl+Backspace among them, are not part of a line
      // Without the cast, characters from 128 up would be negative where char is signed and be
      // lost. A full line ignores further ones without echo.
      if (static_cast<unsigned char>(C) >= 32 && C != 127 && S.Length() < MaxTyped) {
        S.Append(C);
        Write(std::string_view(&C, 1));
      }
    }
  }
}
