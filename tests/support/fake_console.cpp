#include "tests/support/fake_console.h"

#include "console/console.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::vector<std::string> Script;
std::size_t NextArrival = 0;
std::string Waiting; // what is left of the current arrival
std::vector<Snapshot> Seen;
std::uint64_t ChangesAtLastWait = 0;
int OpenCount = 0;
int CloseCount = 0;
int Cols = PcCols, Rows = PcRows;
bool Refuse = false;
NoConsole Refusal;

} // namespace

std::string Scan(int Code) {
  return std::string(1, '\0') + static_cast<char>(Code);
}

void FakeScreen(int ScreenCols, int ScreenRows) {
  Cols = ScreenCols;
  Rows = ScreenRows;
  Refuse = false;
}

void FakeNoScreen(NoConsole Why) {
  Refuse = true;
  Refusal = Why;
}

void ScriptKeys(std::vector<std::string> Arrivals) {
  Script = std::move(Arrivals);
  NextArrival = 0;
  Waiting.clear();
  Seen.clear();
  OpenCount = CloseCount = 0;
}

const std::vector<Snapshot>& Snapshots() {
  return Seen;
}
int Opens() {
  return OpenCount;
}
int Closes() {
  return CloseCount;
}

std::string RowText(const Grid& G, int Y, int Width) {
  std::string S;
  for (int X = 0; X < Width; ++X)
    S += G[static_cast<std::size_t>(Y - 1)][static_cast<std::size_t>(X)].Ch;
  return S;
}

std::uint8_t AttrAt(const Grid& G, int X, int Y) {
  return G[static_cast<std::size_t>(Y - 1)][static_cast<std::size_t>(X - 1)].Attr;
}

bool OpenConsole(NoConsole& Why) {
  if (Refuse) {
    Why = Refusal;
    return false;
  }
  ++OpenCount;
  ResetScreen(Cols, Rows);
  ChangesAtLastWait = Screen.Changes;
  return true;
}

void CloseConsole() {
  ++CloseCount;
}

char ReadKey() {
  if (Waiting.empty()) {
    if (NextArrival == Script.size()) {
      std::fprintf(stderr, "fake console: the program asks for a key after the script\n");
      std::abort();
    }
    // Recorded before the arrival is loaded: "ab" then "c" gives two snapshots for three reads.
    Seen.push_back({Screen.Cells, Screen.Changes != ChangesAtLastWait});
    ChangesAtLastWait = Screen.Changes;
    Waiting = Script[NextArrival++];
  }
  char C = Waiting.front();
  Waiting.erase(0, 1);
  return C;
}

bool KeyPressed() {
  return !Waiting.empty();
}
