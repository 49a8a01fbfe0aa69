// The console on a terminal: keys from the controlling terminal in raw mode, the screen
// drawn there as changes. Standard output and standard error are never used, so
// redirecting them leaves the viewer alone.

#include "console/console.h"
#include "console/screen.h"
#include "console/terminal_input.h"
#include "console/terminal_render.h"
#include "dos/process.h"
#include "dos/runtime.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int ConsoleFault = HardwareFault; // as DOS reports a failing console

int Tty = -1;
bool Broken = false; // the terminal failed: nothing more is sent to it
bool ExitProcAdded = false;
termios Saved;
TerminalView View;
TerminalKeys Keys;
std::string Typed; // bytes read and not yet decoded
long long LastByteMs = 0;
std::uint8_t PendingScan = 0;

long long NowMs() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<long long>(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

int QuietMs() {
  long long Q = NowMs() - LastByteMs;
  return Q > 1000000 ? 1000000 : static_cast<int>(Q);
}

// The character set of the terminal, as the locale variables name it.
bool Utf8Locale() {
  for (const char* Name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* V = std::getenv(Name);
    if (V == nullptr || *V == 0)
      continue;
    std::string S = UpperCase(V);
    return S.find("UTF-8") != std::string::npos || S.find("UTF8") != std::string::npos;
  }
  return false;
}

// False when the terminal fails; nothing more is sent to it then.
bool SendBytes(const std::string& Bytes) {
  std::size_t Done = 0;
  while (!Broken && Done < Bytes.size()) {
    ssize_t N = write(Tty, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) {
      CheckBreak(); // a signal that ends the program, while the terminal takes nothing
      continue;
    }
    if (N <= 0)
      Broken = true;
    else
      Done += static_cast<std::size_t>(N);
  }
  return !Broken;
}

void Send(const std::string& Bytes) {
  if (!SendBytes(Bytes))
    RunError(ConsoleFault, "Write");
}

// Shows what was drawn since the last time.
void Show() {
  std::string Out;
  RenderScreen(View, Screen, Out);
  Send(Out);
}

void Restore(bool Normal) {
  if (Tty < 0)
    return;
  if (!Broken) {
    std::string Out;
    RenderScreen(View, Screen, Out);
    Out += "\x1b[0m";
    // Ended by the interrupt key, a signal or an error while the viewer runs: the screen
    // ends as the viewer's own end leaves it, the bottom row (its status bar) cleared and
    // the prompt that follows on a fresh row below the page.
    if (!Normal) {
      AppendCursorTo(Out, View.Top + Screen.Rows - 1, 1);
      Out += "\x1b[2K\r\n";
    }
    SendBytes(Out);
  }
  tcsetattr(Tty, TCSADRAIN, &Saved);
  close(Tty);
  Tty = -1;
}

void RestoreAtExit() {
  Restore(false);
}

// Leaves the terminal as it was, saying why in Why.
bool NoTerminal(NoConsole& Why, decltype(NoConsole::Why) What) {
  if (Tty >= 0)
    close(Tty);
  Tty = -1;
  Why.Why = What;
  return false;
}

// Waits up to TimeoutMs (forever when negative) for bytes from the terminal. The interrupt
// key and a termination request from outside end the wait, even one that comes just before
// it.
void ReadTyped(int TimeoutMs) {
  CheckBreak();
  Awaited P{Tty, ForReading, 0};
  const int R = AwaitHandles(&P, 1, TimeoutMs);
  if (R < 0)
    RunError(ConsoleFault, "ReadKey");
  if (R == 0) {
    CheckBreak();
    return;
  }
  char Buf[256];
  ssize_t N = read(Tty, Buf, sizeof Buf);
  if (N < 0 && (errno == EINTR || errno == EAGAIN)) {
    CheckBreak();
    return;
  }
  if (N <= 0) { // the terminal hung up
    Broken = true;
    RunError(ConsoleFault, "ReadKey");
  }
  Typed.append(Buf, static_cast<std::size_t>(N));
  LastByteMs = NowMs();
}

// The next key, decoded, taking bytes from the terminal as long as Wait allows.
TypedKey NextKey(bool Wait) {
  for (;;) {
    TypedKey K = DecodeTerminalInput(Typed, QuietMs(), Keys);
    if (K.What == TypedKey::Ignored) {
      Typed.erase(0, K.Used);
      continue;
    }
    if (K.What == TypedKey::Interrupt)
      Halt(BreakCode);
    if (K.What != TypedKey::Incomplete || !Wait)
      return K;
    ReadTyped(Typed.empty() ? -1 : EscTimeoutMs - QuietMs() > 0 ? EscTimeoutMs - QuietMs() : 0);
  }
}

} // namespace

bool OpenConsole(NoConsole& Why) {
  Why = NoConsole{};
  Tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Tty < 0 || tcgetattr(Tty, &Saved) != 0)
    return NoTerminal(Why, NoConsole::Absent);
  // A terminal that does not tell its size is taken to be a PC's screen.
  winsize W{};
  int Rows = PcRows, Cols = PcCols;
  if (ioctl(Tty, TIOCGWINSZ, &W) == 0 && W.ws_row > 0 && W.ws_col > 0) {
    Rows = W.ws_row;
    Cols = W.ws_col;
    if (Rows < MinRows || Cols < PcCols) {
      Why.Cols = Cols;
      Why.Rows = Rows;
      return NoTerminal(Why, NoConsole::Small);
    }
  }
  const int ScreenHeight = std::min(Rows, MaxRows);
  termios Raw = Saved;
  Raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  Raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Without ISIG, Ctrl-C arrives as a byte and ends the viewer as the interrupt key.
  Raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  Raw.c_cc[VMIN] = 1;
  Raw.c_cc[VTIME] = 0;
  Broken = false;
  if (tcsetattr(Tty, TCSADRAIN, &Raw) != 0)
    return NoTerminal(Why, NoConsole::Unusable);
  if (!ExitProcAdded) {
    AddExitProc(RestoreAtExit);
    ExitProcAdded = true;
  }
  Keys.Erase = Saved.c_cc[VERASE] == 8 ? 8 : 127;
  Keys.Intr = Saved.c_cc[VINTR] != _POSIX_VDISABLE ? static_cast<char>(Saved.c_cc[VINTR]) : 3;
  Keys.Utf8 = Utf8Locale();
  View = TerminalView{};
  View.Utf8 = Keys.Utf8;
  View.Top = Rows - ScreenHeight + 1;
  Typed.clear();
  PendingScan = 0;
  ResetScreen(Cols, ScreenHeight);
  // The screen takes the bottom rows; what the terminal showed scrolls up into its
  // scroll-back instead of being overwritten.
  std::string Room;
  for (int I = 1; I < Rows; ++I)
    Room += "\r\n";
  Send(Room);
  return true;
}

void CloseConsole() {
  Restore(true);
}

char ReadKey() {
  if (PendingScan != 0) {
    char C = static_cast<char>(PendingScan);
    PendingScan = 0;
    return C;
  }
  Show();
  TypedKey K = NextKey(true);
  Typed.erase(0, K.Used);
  if (K.What == TypedKey::Extended) {
    PendingScan = K.Scan;
    return 0;
  }
  return K.Ch;
}

bool KeyPressed() {
  if (PendingScan != 0)
    return true;
  ReadTyped(0);
  // Drops what stands for no key; a sequence that has only begun is a key on its way,
  // which ReadKey finishes.
  NextKey(false);
  return !Typed.empty();
}
