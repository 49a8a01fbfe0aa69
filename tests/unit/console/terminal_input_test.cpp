/*
 * Checks how raw terminal bytes become single keys of the PC keyboard. Each call of
 * DecodeTerminalInput gets the bytes waiting, the milliseconds of silence and the terminal's
 * settings, and answers with a kind, the number of bytes used up and a character or scan code. The
 * bytes used mark where the next key begins, so they are checked as strictly as the key.
 */
#include "console/terminal_input.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// In order: the byte Backspace sends, the byte that interrupts, and whether input is UTF-8.
constexpr TerminalKeys Xterm{127, 3, true};

struct Case {
  const char* Name;
  std::string Bytes;
  int QuietMs;
  TypedKey::Kind What;
  // 0 as long as the decoder waits for more, so that no byte is lost.
  std::size_t Used;
  int Code; // the character, or the scan code of an extended key
};

constexpr auto Wait = TypedKey::Incomplete;
constexpr auto Chr = TypedKey::Char;
constexpr auto Ext = TypedKey::Extended;
constexpr auto Drop = TypedKey::Ignored;

TEST(DecodeTerminalInput, SequencesOfTheCommonTerminals) {
  // The literals for Alt+a and Alt+1 are split because a hex escape takes every hex digit after
  // it: \x1ba would be one escape. After a number, ;5 stands for Ctrl and ;2 for Shift. A stray
  // byte is left for the next call: "\x1b[1\r" uses 3 of its 4 bytes, so Enter is still read.
  const Case Cases[] = {
      {"nothing yet", "", 0, Wait, 0, 0},
      {"a letter", "p", 0, Chr, 1, 'p'},
      {"Enter", "\r", 0, Chr, 1, 13},
      {"Backspace sends DEL", "\x7f", 0, Chr, 1, 8},
      {"Ctrl+Backspace sends BS", "\x08", 0, Chr, 1, 127},
      {"Ctrl+Space", std::string(1, '\0'), 0, Ext, 1, 3},
      {"xterm up", "\x1b[A", 0, Ext, 3, 72},
      {"application mode down", "\x1bOB", 0, Ext, 3, 80},
      {"xterm home", "\x1b[H", 0, Ext, 3, 71},
      {"xterm end in application mode", "\x1bOF", 0, Ext, 3, 79},
      {"tmux home", "\x1b[1~", 0, Ext, 4, 71},
      {"tmux end", "\x1b[4~", 0, Ext, 4, 79},
      {"rxvt home", "\x1b[7~", 0, Ext, 4, 71},
      {"page up", "\x1b[5~", 0, Ext, 4, 73},
      {"page down", "\x1b[6~", 0, Ext, 4, 81},
      {"insert", "\x1b[2~", 0, Ext, 4, 82},
      {"delete", "\x1b[3~", 0, Ext, 4, 83},
      {"Ctrl+Page Up", "\x1b[5;5~", 0, Ext, 6, 132},
      {"Ctrl+Page Down", "\x1b[6;5~", 0, Ext, 6, 118},
      {"rxvt Ctrl+Page Down", "\x1b[6^", 0, Ext, 4, 118},
      {"Ctrl+Left", "\x1b[1;5D", 0, Ext, 6, 115},
      {"Ctrl+Right", "\x1b[1;5C", 0, Ext, 6, 116},
      {"rxvt Ctrl+Right", "\x1bOc", 0, Ext, 3, 116},
      {"Shift+Down is Down", "\x1b[1;2B", 0, Ext, 6, 80},
      {"Ctrl+Home", "\x1b[1;5H", 0, Ext, 6, 119},
      {"F1", "\x1bOP", 0, Ext, 3, 59},
      {"F4", "\x1bOS", 0, Ext, 3, 62},
      {"F5", "\x1b[15~", 0, Ext, 5, 63},
      {"F10", "\x1b[21~", 0, Ext, 5, 68},
      {"Linux console F1", "\x1b[[A", 0, Ext, 4, 59},
      {"Linux console F5", "\x1b[[E", 0, Ext, 4, 63},
      {"Shift+F1", "\x1b[1;2P", 0, Ext, 6, 84},
      {"rxvt Shift+F1", "\x1b[25~", 0, Ext, 5, 84},
      {"Shift+Tab", "\x1b[Z", 0, Ext, 3, 15},
      {"Alt+a",
       "\x1b"
       "a",
       0, Ext, 2, 30},
      {"Alt+Z", "\x1bZ", 0, Ext, 2, 44},
      {"Alt+1",
       "\x1b"
       "1",
       0, Ext, 2, 120},
      {"keypad Enter", "\x1bOM", 0, Chr, 3, 13},
      {"a key after a sequence waits its turn", "\x1b[Ap", 0, Ext, 3, 72},
      {"focus report: dropped whole", "\x1b[I", 0, Drop, 3, 0},
      {"private sequence: dropped whole", "\x1b[?1;2c", 0, Drop, 7, 0},
      {"unknown number: dropped whole", "\x1b[99~", 0, Drop, 5, 0},
      {"Alt with punctuation: dropped", "\x1b!", 0, Drop, 2, 0},
      {"sequence broken off: dropped up to the stray byte", "\x1b[1\r", 0, Drop, 3, 0},
      {"two Esc keys: the first is Esc", "\x1b\x1b", 0, Chr, 1, 27},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TypedKey K = DecodeTerminalInput(C.Bytes, C.QuietMs, Xterm);
    EXPECT_EQ(K.What, C.What);
    EXPECT_EQ(K.Used, C.Used);
    // Extended keys carry their code in Scan, others in Ch, which is made unsigned because char
    // may be signed and 130 would turn negative.
    EXPECT_EQ(K.What == Ext ? K.Scan : static_cast<std::uint8_t>(K.Ch), C.Code);
  }
}

// ESC alone may be the Esc key or the start of a sequence, and silence decides. At EscTimeoutMs an
// unfinished sequence is dropped whole, but ESC O, which also begins the application mode keys, is
// then Alt+O.
TEST(DecodeTerminalInput, LoneEscIsToldByFiftyMillisecondsOfSilence) {
  const Case Cases[] = {
      {"Esc just arrived", "\x1b", 0, Wait, 0, 0},
      {"Esc, 49 ms of silence", "\x1b", EscTimeoutMs - 1, Wait, 0, 0},
      {"Esc, 50 ms of silence", "\x1b", EscTimeoutMs, Chr, 1, 27},
      {"half a sequence waits", "\x1b[1;", 10, Wait, 0, 0},
      {"half a sequence, silence: dropped", "\x1b[1;", EscTimeoutMs, Drop, 4, 0},
      {"ESC [ then silence: dropped", "\x1b[", EscTimeoutMs, Drop, 2, 0},
      {"ESC O then silence is Alt+O", "\x1bO", EscTimeoutMs, Ext, 2, 24},
      {"ESC O waits", "\x1bO", 0, Wait, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TypedKey K = DecodeTerminalInput(C.Bytes, C.QuietMs, Xterm);
    EXPECT_EQ(K.What, C.What);
    EXPECT_EQ(K.Used, C.Used);
    EXPECT_EQ(K.What == Ext ? K.Scan : static_cast<std::uint8_t>(K.Ch), C.Code);
  }
}

TEST(DecodeTerminalInput, TerminalSettings) {
  TypedKey Intr = DecodeTerminalInput("\x03", 0, Xterm);
  EXPECT_EQ(Intr.What, TypedKey::Interrupt);
  TerminalKeys Vt{8, 3, true}; // a terminal whose Backspace sends BS
  // Here the two codes keep their values, where Xterm swaps them: 127 gives 8 and 8 gives 127.
  EXPECT_EQ(DecodeTerminalInput("\x08", 0, Vt).Ch, 8);
  EXPECT_EQ(DecodeTerminalInput("\x7f", 0, Vt).Ch, 127);
  // UTF-8 becomes the PC character set; what it lacks is dropped.
  TypedKey E = DecodeTerminalInput("\xc3\xa9", 0, Xterm);
  EXPECT_EQ(E.What, Chr);
  EXPECT_EQ(static_cast<std::uint8_t>(E.Ch), 130);
  // One byte of a two-byte character waits for its other half.
  EXPECT_EQ(DecodeTerminalInput("\xc3", 0, Xterm).What, Wait);
  EXPECT_EQ(DecodeTerminalInput("\xe2\x82\xac", 0, Xterm).What, Drop); // the euro sign
  TerminalKeys Latin1{127, 3, false};
  EXPECT_EQ(static_cast<std::uint8_t>(DecodeTerminalInput("\xe9", 0, Latin1).Ch), 0xE9);
}

} // namespace
