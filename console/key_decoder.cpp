#include "console/key_decoder.h"

#include "console/console.h"

#include <algorithm>

namespace {

static_assert(static_cast<int>(Key::Normal) == 54 && static_cast<int>(Key::Ret) == 50);

std::uint8_t Byte(char C) {
  return static_cast<std::uint8_t>(C);
}

template <std::size_t N> int PositionIn(const std::array<std::uint8_t, N>& Table, std::uint8_t C) {
  auto It = std::find(Table.begin(), Table.end(), C);
  return It == Table.end() ? -1 : static_cast<int>(It - Table.begin());
}

} // namespace

char GetKey(Key& K) {
  char C1 = ReadKey();
  char C2 = 0;
  if (KeyPressed())
    C2 = ReadKey();
  if (C2 == 0) {
    int Ctrl = PositionIn(CtrlChars, Byte(C1));
    if (C1 != 0 && Ctrl < 0) {
      K = Key::Normal;
      return C1;
    }
    // A character 0 with no scan code behind it cannot come from a keyboard; it is decoded
    // as a key that nothing acts on.
    K = Ctrl < 0 ? Key::Normal : static_cast<Key>(static_cast<int>(Key::Ret) + Ctrl);
    return 0;
  }
  int Scan = C1 == 0 ? PositionIn(ScanCodes, Byte(C2)) : -1;
  K = Scan < 0 ? Key::Normal : static_cast<Key>(Scan);
  return 0;
}
