#include "console/terminal_input.h"

#include "console/cp437.h"
#include "console/key_decoder.h"

#include <optional>

namespace {

// The scan codes of a PC key alone and with Shift, Ctrl or Alt held.
struct PcKey {
  std::uint8_t Plain, Shift, Ctrl, Alt;

  // Mod is the terminal's modifier parameter: 1 + Shift (1) + Alt (2) + Ctrl (4) + Meta (8).
  // The PC gives one code per key; Ctrl wins over Alt, and Alt over Shift.
  std::uint8_t With(int Mod) const {
    int Bits = Mod > 1 ? Mod - 1 : 0;
    if (Bits & 4)
      return Ctrl;
    if (Bits & 10)
      return Alt;
    return Bits & 1 ? Shift : Plain;
  }
};

enum Cap { Up, Down, Right, Left, Home, End, Ins, Del, PgUp, PgDn, F1 };

constexpr PcKey Caps[] = {
    {72, 72, 141, 152},   {80, 80, 145, 160},   {77, 77, 116, 157}, {75, 75, 115, 155},
    {71, 71, 119, 151},   {79, 79, 117, 159},   {82, 82, 146, 162}, {83, 83, 147, 163},
    {73, 73, 132, 153},   {81, 81, 118, 161},   {59, 84, 94, 104},  {60, 85, 95, 105},
    {61, 86, 96, 106},    {62, 87, 97, 107},    {63, 88, 98, 108},  {64, 89, 99, 109},
    {65, 90, 100, 110},   {66, 91, 101, 111},   {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140}, // F11, F12
};

constexpr std::uint8_t ShiftTab = 15;
constexpr std::uint8_t CtrlAt = 3; // the key that types the character 0
constexpr std::uint8_t AltBs = 14;
constexpr std::uint8_t AltRet = 28;
constexpr std::uint8_t AltTab = 165;

TypedKey CharKey(std::size_t Used, char C) {
  return {TypedKey::Char, Used, C, 0};
}
TypedKey ExtKey(std::size_t Used, std::uint8_t Scan) {
  return {TypedKey::Extended, Used, 0, Scan};
}
TypedKey Drop(std::size_t Used) {
  return {TypedKey::Ignored, Used, 0, 0};
}
TypedKey Wait() {
  return {};
}

std::uint8_t Byte(std::string_view S, std::size_t I) {
  return static_cast<std::uint8_t>(S[I]);
}

bool Final(std::uint8_t C) {
  return C >= 0x40 && C <= 0x7E;
}

// The parameters of a sequence: at most two numbers separated by ";", either may be
// absent (0).
struct Params {
  int P1 = 0, P2 = 0;
};

std::optional<Params> ParseParams(std::string_view S) {
  Params P;
  int* Into = &P.P1;
  for (char C : S) {
    if (C == ';') {
      if (Into == &P.P2)
        return std::nullopt;
      Into = &P.P2;
    } else if (C >= '0' && C <= '9') {
      if (*Into > 999)
        return std::nullopt;
      *Into = *Into * 10 + (C - '0');
    } else {
      return std::nullopt;
    }
  }
  return P;
}

// The cursor keys and F1 to F4 by their final letters (the same in both forms of sequence).
std::optional<int> LetterCap(char F) {
  switch (F) {
  case 'A':
    return Up;
  case 'B':
    return Down;
  case 'C':
    return Right;
  case 'D':
    return Left;
  case 'H':
    return Home;
  case 'F':
    return End;
  case 'P':
  case 'Q':
  case 'R':
  case 'S':
    return F1 + (F - 'P');
  default:
    return std::nullopt;
  }
}

// rxvt's lower-case finals: the cursor keys with a modifier.
std::optional<int> LowerCap(char F) {
  if (F < 'a' || F > 'd')
    return std::nullopt;
  return LetterCap(static_cast<char>(F - 'a' + 'A'));
}

// The numbered keys of "ESC [ n ~"; the codes from 25 on are Shift+F1 to Shift+F8.
std::optional<int> NumberedCap(int N, bool& Shifted) {
  Shifted = false;
  switch (N) {
  case 1:
  case 7:
    return Home;
  case 2:
    return Ins;
  case 3:
    return Del;
  case 4:
  case 8:
    return End;
  case 5:
    return PgUp;
  case 6:
    return PgDn;
  case 11:
  case 12:
  case 13:
  case 14:
  case 15:
    return F1 + (N - 11);
  case 17:
  case 18:
  case 19:
  case 20:
  case 21:
    return F1 + 5 + (N - 17);
  case 23:
  case 24:
    return F1 + 10 + (N - 23);
  case 25:
  case 26:
  case 28:
  case 29:
  case 31:
  case 32:
  case 33:
  case 34:
    Shifted = true;
    return F1 + (N < 28 ? N - 25 : N < 31 ? N - 26 : N - 27);
  default:
    return std::nullopt;
  }
}

TypedKey CapKey(std::size_t Used, std::optional<int> C, int Mod) {
  return C ? ExtKey(Used, Caps[*C].With(Mod)) : Drop(Used);
}

// "ESC [": xterm, tmux and screen, rxvt, and the Linux console's "ESC [ [ A" for F1 to F5.
TypedKey Csi(std::string_view In, bool TimedOut) {
  std::size_t N = In.size();
  if (N > 2 && In[2] == '[') {
    if (N < 4)
      return TimedOut ? Drop(N) : Wait();
    char F = In[3];
    return F >= 'A' && F <= 'E' ? ExtKey(4, Caps[F1 + (F - 'A')].Plain) : Drop(4);
  }
  std::size_t I = 2;
  while (I < N && Byte(In, I) >= 0x30 && Byte(In, I) <= 0x3F)
    ++I;
  std::size_t ParamEnd = I;
  while (I < N && Byte(In, I) >= 0x20 && Byte(In, I) <= 0x2F)
    ++I;
  if (I == N)
    return TimedOut ? Drop(N) : Wait();
  if (!Final(Byte(In, I)))
    return Drop(I); // broken off: drop what came before the stray byte
  std::size_t Used = I + 1;
  std::optional<Params> P = ParseParams(In.substr(2, ParamEnd - 2));
  if (ParamEnd != I || !P)
    return Drop(Used);
  char F = In[I];
  int Mod = P->P2 > 0 ? P->P2 : 1;
  if (auto C = LetterCap(F))
    return P->P1 > 1 ? Drop(Used) : CapKey(Used, C, Mod);
  if (auto C = LowerCap(F))
    return P->P1 != 0 ? Drop(Used) : CapKey(Used, C, 2);
  if (F == 'Z')
    return P->P1 != 0 || P->P2 != 0 ? Drop(Used) : ExtKey(Used, ShiftTab);
  if (F == '~' || F == '^' || F == '$' || F == '@') {
    bool Shifted = false;
    std::optional<int> C = NumberedCap(P->P1, Shifted);
    if (F == '^')
      Mod = 5;
    else if (F == '$')
      Mod = 2;
    else if (F == '@')
      Mod = 6;
    if (Shifted)
      Mod = ((Mod - 1) | 1) + 1;
    return CapKey(Used, C, Mod);
  }
  return Drop(Used);
}

// "ESC O": xterm's cursor and F1 to F4 keys in application mode, rxvt's Ctrl+cursor keys.
TypedKey Ss3(std::string_view In, bool TimedOut) {
  std::size_t N = In.size();
  if (N == 2)
    return TimedOut ? ExtKey(2, ScanCodes[static_cast<int>(Key::AltO)]) : Wait();
  std::size_t I = 2;
  while (I < N && ((In[I] >= '0' && In[I] <= '9') || In[I] == ';'))
    ++I;
  if (I == N)
    return TimedOut ? Drop(N) : Wait();
  if (!Final(Byte(In, I)))
    return Drop(I);
  std::size_t Used = I + 1;
  std::optional<Params> P = ParseParams(In.substr(2, I - 2));
  if (!P)
    return Drop(Used);
  int Mod = P->P2 > 0 ? P->P2 : P->P1 > 0 ? P->P1 : 1;
  char F = In[I];
  if (auto C = LetterCap(F))
    return CapKey(Used, C, Mod);
  if (auto C = LowerCap(F))
    return CapKey(Used, C, 5);
  if (F == 'M') // Enter on the keypad
    return CharKey(Used, 13);
  return Drop(Used);
}

// ESC and one more byte: Alt held with a key, as xterm, tmux and the Linux console send it.
TypedKey AltKey(std::string_view In) {
  char C = In[1];
  if (C >= 'a' && C <= 'z')
    return ExtKey(2, ScanCodes[static_cast<std::size_t>(static_cast<int>(Key::AltA) + C - 'a')]);
  if (C >= 'A' && C <= 'Z')
    return ExtKey(2, ScanCodes[static_cast<std::size_t>(static_cast<int>(Key::AltA) + C - 'A')]);
  if (C >= '1' && C <= '9')
    return ExtKey(2, static_cast<std::uint8_t>(120 + (C - '1')));
  switch (C) {
  case '0':
    return ExtKey(2, 129);
  case '-':
    return ExtKey(2, 130);
  case '=':
    return ExtKey(2, 131);
  case 8:
  case 127:
    return ExtKey(2, AltBs);
  case 13:
    return ExtKey(2, AltRet);
  case 9:
    return ExtKey(2, AltTab);
  default:
    return Drop(2);
  }
}

TypedKey Escape(std::string_view In, bool TimedOut) {
  if (In.size() == 1)
    return TimedOut ? CharKey(1, 27) : Wait();
  switch (In[1]) {
  case '[':
    return Csi(In, TimedOut);
  case 'O':
    return Ss3(In, TimedOut);
  case 27: // Esc pressed twice: the first one is a key of its own
    return CharKey(1, 27);
  default:
    return AltKey(In);
  }
}

// A character beyond ASCII, as the PC character set has it; one it lacks is dropped.
TypedKey Utf8Char(std::string_view In, bool TimedOut) {
  std::uint8_t Lead = Byte(In, 0);
  std::size_t Len = Lead >= 0xF0 && Lead <= 0xF4  ? 4
                    : Lead >= 0xE0 && Lead < 0xF0 ? 3
                    : Lead >= 0xC2 && Lead < 0xE0 ? 2
                                                  : 0;
  if (Len == 0)
    return Drop(1);
  char32_t U = Lead & (0x7F >> Len);
  for (std::size_t I = 1; I < Len; ++I) {
    if (I >= In.size())
      return TimedOut ? Drop(In.size()) : Wait();
    if ((Byte(In, I) & 0xC0) != 0x80)
      return Drop(I);
    U = (U << 6) | (Byte(In, I) & 0x3F);
  }
  int C = Cp437FromUnicode(U);
  return C < 0 ? Drop(Len) : CharKey(Len, static_cast<char>(C));
}

} // namespace

TypedKey DecodeTerminalInput(std::string_view In, int QuietMs, const TerminalKeys& T) {
  if (In.empty())
    return Wait();
  bool TimedOut = QuietMs >= EscTimeoutMs;
  char C = In[0];
  if (C == 27)
    return Escape(In, TimedOut);
  if (C == T.Intr)
    return {TypedKey::Interrupt, 1, 0, 0};
  if (C == 0)
    return ExtKey(1, CtrlAt);
  // The PC's Backspace is 8 and Ctrl+Backspace 127; terminals whose Backspace sends 127
  // send 8 for Ctrl+Backspace.
  if ((C == 8 || C == 127) && T.Erase == 127)
    return CharKey(1, C == 8 ? 127 : 8);
  if (Byte(In, 0) >= 0x80 && T.Utf8)
    return Utf8Char(In, TimedOut);
  return CharKey(1, C);
}
