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

constexpr int TextRows = 23; // rows 2 to 24
constexpr std::string_view KeyLegend = "      \x19 \x18 PgUp PgDn Home End P";
constexpr std::string_view VerticalLine = "\xB3";

std::int16_t Top = 1; // the help line on row 2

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
  ClearRow(25);
  WriteAt(1, 25, KeyLegend);
  WriteAt(70, 25, VerticalLine);
  NormalColors();
}

void ShowPosition() {
  BarColors();
  GotoXY(72, 25);
  Write(Width3(Top));
  Write(" /");
  Write(Width3(NMessages()));
  NormalColors();
}

void DrawPage() {
  Window(1, 2, 80, 24);
  ClrScr();
  for (int I = 1; I <= TextRows; ++I)
    WriteAt(1, I, LineText(MessagePtr(static_cast<std::uint16_t>(Top + I - 1))));
  Window(1, 1, 80, 25);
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
  ClearRow(25);
  Window(1, 25, 80, 25);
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
  Window(1, 1, 80, 25);
  DrawStatusBar();
  ShowPosition();
}

} // namespace

void WriteHelpText() {
  WriteHelpLines(StdOutput);
}

void FullHelp() {
  // Nowhere to page, as in a script or a pipe without a terminal: the text goes where a
  // printout would.
  if (!HasConsole()) {
    WriteHelpText();
    return;
  }
  OpenConsole();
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
  const auto LastTop = static_cast<std::int16_t>(N - TextRows + 1); // the last page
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
      if (Top <= N - TextRows)
        ++Top;
      break;
    case Key::PgUp:
      Top = Max(1, static_cast<std::int16_t>(Top - TextRows));
      break;
    case Key::PgDn:
      Top = Min(LastTop, static_cast<std::int16_t>(Top + TextRows));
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
      break;
    default:
      break;
    }
  }
  Window(1, 1, 80, 25);
  ClearRow(25);
  Write("\r\n");
  CloseConsole();
}
