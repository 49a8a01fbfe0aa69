#pragma once

// What the bytes that a terminal sends for a keystroke stand for on a PC keyboard: a
// character, or the character 0 followed by a scan code. Pure: the bytes and the time
// since the last of them arrived go in, one key comes out.

#include <cstddef>
#include <cstdint>
#include <string_view>

// A lone Esc is told from the start of an escape sequence by this much silence.
inline constexpr int EscTimeoutMs = 50;

struct TerminalKeys {
  char Erase = 127; // what the terminal's Backspace key sends
  char Intr = 3;    // the interrupt key
  bool Utf8 = true; // characters beyond ASCII arrive as UTF-8
};

struct TypedKey {
  enum Kind : std::uint8_t {
    Incomplete, // nothing yet, or the start of a sequence: wait for more bytes
    Char,       // the character Ch
    Extended,   // the character 0, then the scan code Scan
    Ignored,    // a sequence that stands for no PC key: drop it
    Interrupt,  // the interrupt key
  };
  Kind What = Incomplete;
  std::size_t Used = 0; // bytes taken from the start of the input
  char Ch = 0;
  std::uint8_t Scan = 0;
};

// Decodes the first key of Input. QuietMs is the time since the last byte arrived; once it
// reaches EscTimeoutMs an unfinished sequence is taken as it stands (a lone Esc is Esc).
TypedKey DecodeTerminalInput(std::string_view Input, int QuietMs, const TerminalKeys& T);
