// Text files for writing and the two output channels: StdOutput on handle 1, buffered, and
// StdError on handle 2, unbuffered: each write statement is one write at its end. What
// StdOutput holds is handed over before anything goes to StdError, so that one file or
// pipe receiving both keeps the order of the lines; on a terminal StdOutput is handed over
// at each line end and at least every ~50 ms while a line grows (a line of stars stays
// live without a write per star).

#include "dos/host_services.h"
#include "dos/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <unistd.h>

using namespace host;

Text StdOutput;
Text StdError;

struct HostText {
  static constexpr std::size_t BufferSize = 4096;
  int Fd = -1;
  int Spooler = -1;
  bool Open = false;
  bool Channel = false;            // StdOutput or StdError: every failure is fatal
  bool Unbuffered = false;         // StdError: each write statement goes whole at its end
  bool FlushEachStatement = false; // a terminal: shown at the end of a write statement that
                                   // ends a line or comes ShowEvery after the last showing
  bool LineEnded = false;          // a line end since the last showing
  std::chrono::steady_clock::time_point Shown{};
  bool Through = false; // another text on standard output: writes go to StdOutput
  std::size_t Len = 0;
  HostText* NextOpen = nullptr;
  HostText* PrevOpen = nullptr;
  char Buffer[BufferSize];
};

namespace {

constexpr std::chrono::milliseconds ShowEvery{50};

HostText* OpenTexts = nullptr;

HostText* NewText(Text& T) {
  if (!T.Host)
    T.Host = std::make_unique_for_overwrite<HostText>();
  return T.Host.get();
}

void OpenChannel(Text& T, int Fd) {
  HostText& H = *NewText(T);
  H.Fd = Fd;
  H.Spooler = -1;
  H.Channel = true;
  H.Through = false;
  H.Unbuffered = Fd == 2;
  H.FlushEachStatement = isatty(Fd) == 1;
  H.Len = 0;
  if (!H.Open)
    Link(OpenTexts, H);
  H.Open = true;
}

int FlushText(HostText& H) {
  if (H.Len == 0)
    return 0;
  if (H.Unbuffered && StdOutput.Host && StdOutput.Host->Open && StdOutput.Host.get() != &H) {
    // Standard output first, so that a file or pipe behind both gets the lines in order.
    if (int Code = FlushText(*StdOutput.Host)) {
      H.Len = 0;
      return Code;
    }
  }
  int Code =
      H.Channel ? WriteChannel(H.Fd, H.Buffer, H.Len) : WriteAll(H.Fd, false, 0, H.Buffer, H.Len);
  H.Len = 0;
  if (H.FlushEachStatement) {
    H.LineEnded = false;
    H.Shown = std::chrono::steady_clock::now();
  }
  return Code;
}

int PutText(HostText& H, std::string_view S) {
  if (H.FlushEachStatement && S.find('\n') != std::string_view::npos)
    H.LineEnded = true;
  while (!S.empty()) {
    if (H.Len == HostText::BufferSize) {
      if (int Code = FlushText(H))
        return Code;
    }
    std::size_t N = std::min(S.size(), HostText::BufferSize - H.Len);
    std::memcpy(H.Buffer + H.Len, S.data(), N);
    H.Len += N;
    S.remove_prefix(N);
  }
  return 0;
}

int CloseTextHost(HostText& H) {
  int Code = H.Through ? 0 : FlushText(H);
  if (!H.Channel && !H.Through) {
    int Closed = CloseHost(H.Fd, H.Spooler);
    Code = Code != 0 ? Code : Closed;
  }
  Unlink(OpenTexts, H);
  H.Open = false;
  H.Len = 0;
  return Code;
}

// Where the writes to T go: the channels open themselves on first use, and another text
// on standard output shares StdOutput's buffer, so that the order of lines is kept.
HostText* Target(Text& T) {
  bool IsChannel = (&T == &StdOutput || &T == &StdError) && T.Name.empty();
  if (IsChannel && (!T.Host || !T.Host->Open))
    OpenChannel(T, &T == &StdOutput ? 1 : 2);
  if (!T.Host || !T.Host->Open)
    return nullptr;
  return T.Host->Through ? Target(StdOutput) : T.Host.get();
}

// A channel's failure is always fatal and its writes do not wait for a pending error;
// other text files follow the rules of every file.
template <typename Op> void TextOperation(Text& T, const char* Place, Op Operation) {
  HostText* H = Target(T);
  if (H != nullptr && H->Channel) {
    if (int Code = Operation(*H)) {
      CheckBreak(); // a write that the key ended
      RunError(Code, Place);
    }
    CheckBreak();
    return;
  }
  if (InOutRes == 0)
    Fail(H == nullptr ? FileNotOpenForOutput : Operation(*H));
  Checked(Place);
}

} // namespace

int host::CloseAllTexts() {
  int First = 0;
  for (HostText* H = OpenTexts; H != nullptr;) {
    HostText* Next = H->NextOpen;
    if (!H->Channel) {
      int Code = CloseTextHost(*H);
      First = First != 0 ? First : Code;
    }
    H = Next;
  }
  for (Text* Channel : {&StdOutput, &StdError}) {
    if (Channel->Host && Channel->Host->Open) {
      int Code = FlushText(*Channel->Host);
      First = First != 0 ? First : Code;
    }
  }
  return First;
}

void host::CaptureChannels(int Fd) {
  for (Text* Channel : {&StdOutput, &StdError}) {
    HostText* H = Target(*Channel);
    if (H == nullptr)
      continue;
    if (int Code = FlushText(*H))
      RunError(Code, "CaptureChannels");
    H->FlushEachStatement = false; // nobody sees it before the work has ended
  }
  CaptureFd = Fd;
}

void host::OpenChannels() {
  Target(StdOutput);
  Target(StdError);
}

Text::Text() = default;

Text::~Text() {
  if (!Host || !Host->Open || Finishing)
    return;
  int Code = CloseTextHost(*Host);
  if (Code == 0)
    return;
  if (Host->Channel)
    RunError(Code, "CloseText");
  Fail(Code);
  Checked("CloseText");
}

void AssignText(Text& T, std::string_view Name) {
  T.Name = Name;
}

void RewriteText(Text& T) {
  if (InOutRes != 0)
    return CheckBreak();
  if (T.Host && T.Host->Open) {
    if (int Code = CloseTextHost(*T.Host)) {
      Fail(Code);
      return CheckBreak();
    }
  }
  if (T.Name.empty() && (&T == &StdOutput || &T == &StdError)) {
    OpenChannel(T, &T == &StdOutput ? 1 : 2);
    return CheckBreak();
  }
  HostText& H = *NewText(T);
  H.Channel = H.Unbuffered = H.FlushEachStatement = false;
  H.Through = T.Name.empty();
  H.Len = 0;
  H.Spooler = -1;
  if (!H.Through) {
    if (int Code = OpenHost(T.Name, OpenMode::CreateText, H.Fd, H.Spooler)) {
      Fail(Code);
      return CheckBreak();
    }
    H.FlushEachStatement = isatty(H.Fd) == 1;
  }
  H.Open = true;
  Link(OpenTexts, H);
  CheckBreak();
}

void CloseText(Text& T) {
  bool Open = T.Host && T.Host->Open;
  if (Open && T.Host->Channel) {
    if (int Code = FlushText(*T.Host)) {
      CheckBreak();
      RunError(Code, "CloseText");
    }
    return CheckBreak();
  }
  if (InOutRes == 0)
    Fail(Open ? CloseTextHost(*T.Host) : FileNotOpen);
  Checked("CloseText");
}

void WriteText(Text& T, std::string_view S) {
  TextOperation(T, "WriteText", [S](HostText& H) { return PutText(H, S); });
}

bool ShownAsWritten(Text& T) {
  HostText* H = Target(T);
  return H != nullptr && H->FlushEachStatement;
}

void EndWrite(Text& T) {
  TextOperation(T, "EndWrite", [](HostText& H) {
    if (H.Unbuffered)
      return FlushText(H);
    if (!H.FlushEachStatement || H.Len == 0)
      return 0;
    if (H.LineEnded || std::chrono::steady_clock::now() - H.Shown >= ShowEvery)
      return FlushText(H);
    return 0;
  });
}
