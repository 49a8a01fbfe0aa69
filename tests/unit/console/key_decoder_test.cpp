/*
 * Runs GetKey on scripted console input and checks the key and character it gives. Each string of
 * Arrivals is one batch of bytes that wait together, and GetKey judges a key by what waits with
 * it, so the same bytes can decode differently in one batch and in two.
 */
#include "console/key_decoder.h"

#include "tests/support/fake_console.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Decoded = std::pair<Key, char>;

struct Case {
  const char* Name;
  std::vector<std::string> Arrivals;
  std::vector<Decoded> Want; // one per call of GetKey
};

// A lone cursor key is read whole, but behind an "a" its scan code comes out as a letter: 80 is
// 'P' and 72 is 'H'.
TEST(GetKey, DecodesKeysAndKeysThatWaitTogether) {
  const Case Cases[] = {
      {"cursor down", {KeyDown}, {{Key::Down, 0}}},
      {"the letter p", {"p"}, {{Key::Normal, 'p'}}},
      {"Esc", {KeyEsc}, {{Key::Esc, 0}}},
      {"Enter", {KeyEnter}, {{Key::Ret, 0}}},
      {"Backspace", {"\x08"}, {{Key::Bs, 0}}},
      {"Ctrl+Backspace", {"\x7f"}, {{Key::CtrlBs, 0}}},
      {"TAB is a character", {"\t"}, {{Key::Normal, '\t'}}},
      {"Shift+Tab has no entry", {Scan(15)}, {{Key::Normal, 0}}},
      {"Ctrl+Home has no entry", {Scan(119)}, {{Key::Normal, 0}}},
      {"first of the table", {KeyLeft}, {{Key::Left, 0}}},
      {"Ctrl+Page Up", {KeyCtrlPgUp}, {{Key::CtrlPgUp, 0}}},
      {"F10", {Scan(68)}, {{Key::F10, 0}}},
      {"Alt+A", {Scan(30)}, {{Key::AltA, 0}}},
      {"last of the table", {Scan(44)}, {{Key::AltZ, 0}}},
      {"a and b waiting together are lost", {"ab"}, {{Key::Normal, 0}}},
      {"a letter and Enter waiting together", {"a\r"}, {{Key::Normal, 0}}},
      {"a then cursor down: a, then the scan code as a letter",
       {"a" + KeyDown},
       {{Key::Normal, 'a'}, {Key::Normal, 'P'}}},
      {"a then cursor up", {"a" + KeyUp}, {{Key::Normal, 'a'}, {Key::Normal, 'H'}}},
      {"keys one after the other", {"a", KeyUp}, {{Key::Normal, 'a'}, {Key::Up, 0}}},
      {"a lone character 0 is a key nothing acts on", {std::string(1, '\0')}, {{Key::Normal, 0}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ScriptKeys(C.Arrivals);
    for (const Decoded& W : C.Want) {
      // No case expects Ins, so a call that leaves K unset fails.
      Key K = Key::Ins;
      char Ch = GetKey(K);
      EXPECT_EQ(static_cast<int>(K), static_cast<int>(W.first));
      EXPECT_EQ(Ch, W.second);
    }
    EXPECT_EQ(Snapshots().size(), C.Arrivals.size()) << "every arrival was read";
  }
}

// ScanCodes is indexed by the key's own value, but CtrlChars begins at Ret, so its index is the
// distance from Ret.
TEST(GetKey, TablesHoldTheKeyboardCodes) {
  EXPECT_EQ(ScanCodes[static_cast<int>(Key::Up)], 72);
  EXPECT_EQ(ScanCodes[static_cast<int>(Key::CtrlPgUp)], 132);
  EXPECT_EQ(ScanCodes[static_cast<int>(Key::F1)], 59);
  EXPECT_EQ(ScanCodes[static_cast<int>(Key::AltM)], 50);
  EXPECT_EQ(ScanCodes[static_cast<int>(Key::AltQ)], 16);
  EXPECT_EQ(CtrlChars[static_cast<int>(Key::Esc) - static_cast<int>(Key::Ret)], 27);
}

} // namespace
