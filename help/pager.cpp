#include "help/pager.h"

#include "command/banner.h"
#include "console/console.h"
#include "console/key_decoder.h"
#include "dos/runtime.h"
#include "help/help_text.h"
#include "support/arit.h"

#include <cstdint>
#include <string>

namespace {

constexpr std::string_view KeyLegend = "      \x19 \x18 PgUp PgDn Home End   P print   Esc q quit";
constexpr std::string_view VerticalLine = "\xB3";

std::int16_t Top = 1; // the help line on row 2

// The screen's size: the title bar on row 1, the status bar on the last row, the help
// between them. The position field ends one column before the right edge, which the
// pager never writes on the last row (it would scroll the screen).
int Cols = 80, Rows = 25;
int TextRows() {
  return Rows - 2;
}
int PositionColumn() {
  return Cols - 8;
}

// Right-aligned in three columns, as the position field shows numbers.
std::string Width3(int N) {
  std::string S = std::to_string(N);
  return S.size() < 3 ? std::string(3 - S.size(), ' ') + S : S;
}

void ClearRow(int Y) {
  GotoXY(1, Y);
  ClrEol();
}

void BarColors() {
  TextColor(Black);
  TextBackground(LightGray);
}

void NormalColors() {
  TextColor(LightGray);
  TextBackground(Black);
}

void WriteAt(int X, int Y, std::string_view S) {
  GotoXY(X, Y);
  Write(S);
}

void DrawStatusBar() {
  BarColors();
  ClearRow(Rows);
  WriteAt(1, Rows, KeyLegend);
  WriteAt(PositionColumn() - 2, Rows, VerticalLine);
  NormalColors();
}

void ShowPosition() {
  BarColors();
  GotoXY(PositionColumn(), Rows);
  Write(Width3(Top));
  Write(" /");
  Write(Width3(NMessages()));
  NormalColors();
}

void DrawPage() {
  Window(1, 2, Cols, Rows - 1);
  ClrScr();
  for (int I = 1; I <= TextRows(); ++I)
    WriteAt(1, I, LineText(MessagePtr(static_cast<std::uint16_t>(Top + I - 1))));
  Window(1, 1, Cols, Rows);
  ShowPosition();
}

// Every help line, each followed by CR LF.
void WriteHelpLines(Text& T) {
  for (std::uint16_t N = 1; N <= NMessages(); ++N) {
    WriteText(T, LineText(MessagePtr(N)));
    WriteText(T, "\r\n");
    EndWrite(T);
  }
}

// Shows the message and the name on the dialog row until a key is pressed.
void Complain(std::string_view What, const Str255& Name) {
  Str255 Line = What;
  Line.Append(Name.View());
  WriteAt(1, 1, Line);
  ReadKey();
}

// The whole text, each line ended by CR LF, to a file or device named as typed.
void PrintHelp() {
  BarColors();
  ClearRow(Rows);
  Window(1, Rows, Cols, Rows);
  WriteAt(1, 1, "Print help to: ");
  Str255 Name;
  ReadLn(Name);
  if (!Name.Empty()) {
    Text Printout;
    AssignText(Printout, Name.View());
    RewriteText(Printout);
    if (IOResult() != 0) {
      Complain("Unable to open ", Name);
    } else {
      {
        // The first failure stays pending; the writes after it do nothing.
        IOCheckOff Unchecked;
        WriteHelpLines(Printout);
        CloseText(Printout);
      }
      if (IOResult() != 0)
        Complain("Unable to write on ", Name);
    }
  }
  NormalColors();
  Window(1, 1, Cols, Rows);
  DrawStatusBar();
  ShowPosition();
}

// Without a terminal of at least 80 by 24, the text goes where --help writes it, after a
// line that says so.
void WriteInstead(const NoConsole& Why) {
  if (Why.Why == NoConsole::Small)
    WriteLn(StdOutput, "The help viewer needs a terminal of at least 80x24, and this one is ",
            Why.Cols, "x", Why.Rows, "; here is the text of \"vokt --help\".");
  else
    WriteLn(StdOutput, "The help viewer needs a terminal of at least 80x24, and there is none; ",
            "here is the text of \"vokt --help\".");
  WriteLn(StdOutput);
  WriteHelpText();
}

} // namespace

void WriteHelpText() {
  WriteHelpLines(StdOutput);
}

void FullHelp() {
  NoConsole Why;
  if (!OpenConsole(Why)) {
    WriteInstead(Why);
    return;
  }
  Cols = ScreenCols();
  Rows = ScreenRows();
  ClrScr();
  BarColors();
  ClearRow(1);
  WriteAt(1, 1, BannerLine);
  NormalColors();
  DrawStatusBar();
  bool Done = false;
  std::int16_t Shown = 0;
  Top = 1;
  const auto N = static_cast<std::int16_t>(NMessages());
  const auto Page = static_cast<std::int16_t>(TextRows());
  // The top line of the last page; a screen taller than the text shows it all from line 1.
  const auto LastTop = Max(1, static_cast<std::int16_t>(N - Page + 1));
  while (!Done) {
    if (Shown != Top) {
      DrawPage();
      Shown = Top;
    }
    Key K;
    char C = GetKey(K);
    switch (K) {
    case Key::Up:
      if (Top > 1)
        --Top;
      break;
    case Key::Down:
      if (Top < LastTop)
        ++Top;
      break;
    case Key::PgUp:
      Top = Max(1, static_cast<std::int16_t>(Top - Page));
      break;
    case Key::PgDn:
      Top = Min(LastTop, static_cast<std::int16_t>(Top + Page));
      break;
    case Key::Home:
    case Key::CtrlPgUp:
      Top = 1;
      break;
    case Key::EndK:
    case Key::CtrlPgDn:
      Top = LastTop;
      break;
    case Key::Esc:
      Done = true;
      break;
    case Key::Normal:
      if (C == 'p' || C == 'P')
        PrintHelp();
      // As in less and man.
      else if (C == 'q' || C == 'Q')
        Done = true;
      break;
    default:
      break;
    }
  }
  Window(1, 1, Cols, Rows);
  ClearRow(Rows);
  Write("\r\n");
  CloseConsole();
}
