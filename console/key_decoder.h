#pragma once

#include <array>
#include <cstdint>

// One keystroke as the help viewer sees it. For Left to AltZ the console delivers the
// character 0 and then the scan code listed in ScanCodes; Ret to CtrlBs are control
// characters (CtrlChars); Normal is every other key, its character returned beside it.
enum class Key : std::uint8_t {
  Left,
  Right,
  Up,
  Down,
  Home,
  EndK,
  PgUp,
  PgDn,
  CtrlLeft,
  CtrlRight,
  CtrlPgUp,
  CtrlPgDn,
  Ins,
  Del,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  AltA,
  AltB,
  AltC,
  AltD,
  AltE,
  AltF,
  AltG,
  AltH,
  AltI,
  AltJ,
  AltK,
  AltL,
  AltM,
  AltN,
  AltO,
  AltP,
  AltQ,
  AltR,
  AltS,
  AltT,
  AltU,
  AltV,
  AltW,
  AltX,
  AltY,
  AltZ,
  Ret,
  Esc,
  Bs,
  CtrlBs,
  Normal,
};

// Scan codes of Left to AltZ, in the order of Key: the entry at index k belongs to Key k.
inline constexpr std::array<std::uint8_t, 50> ScanCodes = {
    75, 77, 72, 80, 71, 79, 73, 81, 115, 116, 132, 118, 82, 83, // cursor block
    59, 60, 61, 62, 63, 64, 65, 66, 67,  68,                    // F1 to F10
    30, 48, 46, 32, 18, 33, 34, 35, 23,  36,  37,  38,  50, 49, // Alt+A to Alt+N
    24, 25, 16, 19, 31, 20, 22, 47, 17,  45,  21,  44};         // Alt+O to Alt+Z

// The characters of Ret, Esc, Bs and CtrlBs.
inline constexpr std::array<std::uint8_t, 4> CtrlChars = {13, 27, 8, 127};

// Waits for a keystroke and decodes it into K. Returns the typed character when K is
// Normal and the key had a character of its own, else the character 0. A second character
// that is already waiting is always taken with the first, so two keys that wait together
// are decoded as one.
char GetKey(Key& K);
