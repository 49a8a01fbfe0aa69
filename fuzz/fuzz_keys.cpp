// The keys of the help viewer over arbitrary bytes and timings from a terminal. The
// escape-sequence decoder: a key it has decided stays decided whatever bytes follow and
// however long the silence, an unfinished sequence always ends at the timeout, and a key
// without a character always has a scan code. Its keys then reach GetKey through the fake
// console, grouped as they arrived, and every call of GetKey is compared with the
// decoding rules written out here once more.

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/terminal_input.h"
#include "tests/support/fake_console.h"

#include "fuzz/fuzz_drive.h"

#include <algorithm>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

namespace {

bool Same(const TypedKey& A, const TypedKey& B) {
  return A.What == B.What && A.Used == B.Used && A.Ch == B.Ch && A.Scan == B.Scan;
}

// One key off the front of Typed after QuietMs of silence; false when none is decided.
bool TakeKey(std::string& Typed, int QuietMs, const TerminalKeys& T, const std::string& Extra,
             std::string& Keys, bool& Interrupted) {
  if (Typed.empty())
    return false;
  const TypedKey K = DecodeTerminalInput(Typed, QuietMs, T);
  if (K.What == TypedKey::Incomplete) {
    Expect(K.Used == 0, "an unfinished key that uses bytes");
    Expect(QuietMs < EscTimeoutMs, "an unfinished key after the timeout");
    return false;
  }
  Expect(K.Used >= 1 && K.Used <= Typed.size(), "the bytes a key uses");
  Expect(K.What != TypedKey::Extended || K.Scan != 0, "a key without a character or a scan");
  Expect(K.What != TypedKey::Interrupt || (Typed[0] == T.Intr && K.Used == 1),
         "an interrupt that is not the interrupt character");
  if (QuietMs < EscTimeoutMs) {
    Expect(Same(DecodeTerminalInput(Typed + Extra, QuietMs, T), K),
           "a decided key changed with the bytes behind it");
    Expect(Same(DecodeTerminalInput(Typed, 1000000, T), K),
           "a decided key changed with the silence");
  }
  if (K.What == TypedKey::Char)
    Keys += K.Ch;
  else if (K.What == TypedKey::Extended)
    Keys += std::string(1, '\0') + static_cast<char>(K.Scan);
  else if (K.What == TypedKey::Interrupt)
    Interrupted = true;
  Typed.erase(0, K.Used);
  return true;
}

int Position(const std::uint8_t* Table, std::size_t N, std::uint8_t C) {
  const std::uint8_t* It = std::find(Table, Table + N, C);
  return It == Table + N ? -1 : static_cast<int>(It - Table);
}

// GetKey's rules over arrivals of keys that wait together: (key, character) per call.
std::vector<std::pair<Key, char>> Decoded(const std::vector<std::string>& Arrivals) {
  std::vector<std::pair<Key, char>> Out;
  for (const std::string& A : Arrivals) {
    for (std::size_t I = 0; I < A.size();) {
      const auto C1 = static_cast<std::uint8_t>(A[I++]);
      const bool Second = I < A.size();
      const auto C2 = Second ? static_cast<std::uint8_t>(A[I++]) : std::uint8_t{0};
      if (C2 == 0 && C1 != 0 && Position(CtrlChars.data(), 4, C1) < 0) {
        Out.emplace_back(Key::Normal, static_cast<char>(C1));
      } else if (C2 == 0) {
        const int Ctrl = Position(CtrlChars.data(), 4, C1);
        Out.emplace_back(Ctrl < 0 ? Key::Normal : static_cast<Key>(50 + Ctrl), 0);
      } else {
        const int Scan = C1 == 0 ? Position(ScanCodes.data(), 50, C2) : -1;
        Out.emplace_back(Scan < 0 ? Key::Normal : static_cast<Key>(Scan), 0);
      }
    }
  }
  return Out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  FuzzedDataProvider In(Data, Size);
  TerminalKeys T;
  T.Erase = In.ConsumeBool() ? 127 : 8;
  T.Intr = In.ConsumeBool() ? 3 : static_cast<char>(In.ConsumeIntegral<std::uint8_t>());
  T.Utf8 = In.ConsumeBool();
  const std::string Extra = In.ConsumeBytesAsString(In.ConsumeIntegralInRange<std::size_t>(0, 4));

  // The terminal: arrivals of bytes after a silence; keys are taken as the console takes
  // them, and the keys decoded from one arrival wait together.
  std::vector<std::string> Arrivals;
  std::string Typed;
  bool Interrupted = false;
  while (In.remaining_bytes() > 0 && !Interrupted) {
    const int Silence = In.ConsumeIntegralInRange(0, 120);
    std::string Keys;
    while (!Interrupted && TakeKey(Typed, Silence, T, Extra, Keys, Interrupted)) {
    }
    Typed += In.ConsumeBytesAsString(In.ConsumeIntegralInRange<std::size_t>(1, 12));
    while (!Interrupted && TakeKey(Typed, 0, T, Extra, Keys, Interrupted)) {
    }
    if (!Keys.empty())
      Arrivals.push_back(Keys);
  }
  std::string Keys;
  while (!Interrupted && TakeKey(Typed, EscTimeoutMs, T, Extra, Keys, Interrupted)) {
  }
  Expect(Interrupted || Typed.empty(), "bytes that never become a key");
  if (!Keys.empty())
    Arrivals.push_back(Keys);

  const std::vector<std::pair<Key, char>> Want = Decoded(Arrivals);
  ScriptKeys(Arrivals);
  for (const auto& [WantKey, WantChar] : Want) {
    Key K = Key::Normal;
    const char C = GetKey(K);
    Expect(static_cast<int>(K) <= static_cast<int>(Key::Normal), "a key out of range");
    Expect(C == 0 || K == Key::Normal, "a character beside a key that is not Normal");
    Expect(K == WantKey && C == WantChar, "GetKey's key");
  }
  Expect(!KeyPressed(), "keys left over");
  return 0;
}
