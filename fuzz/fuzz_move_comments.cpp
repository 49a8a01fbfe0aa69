// The deferred-comment mover over arbitrary file bytes. Whatever the bytes: no temporary
// file stays behind, and the file is either left as it was (with the message that says
// why) or rewritten into lines that end with CR LF, none of them empty. Without "(atend)"
// the rewritten file differs from the input only in line ends, empty lines and the splits
// of lines longer than 255 characters.

#include "fuzz/fuzz_drive.h"
#include "postscript/line_reader.h"
#include "postscript/move_comments.h"

#include <vector>

namespace {

constexpr std::string_view InName = "C:\\WORK\\IN.EPS";
constexpr std::string_view TempName = "C:\\WORK\\IN.$$$";

bool IsLineEnd(char C) {
  return C == '\r' || C == '\n';
}

// Whether the first line that the line reader returns begins with "%!": line ends before
// it are skipped within the first refill of 255 bytes only.
bool StartsAsPostScript(std::string_view B) {
  std::size_t K = 0;
  while (K < B.size() && IsLineEnd(B[K]))
    ++K;
  return K + 2 <= 255 && B.substr(K, 2) == "%!";
}

// The "%%" lines with "(atend)" after the first line, as the line reader cuts them: a line
// may come in pieces, at 255 characters and where a refill begins behind line ends.
std::size_t AtEndLines() {
  File F;
  Assign(F, InName);
  Reset(F, Access::ReadOnly);
  Expect(IOResult() == 0, "the input cannot be opened");
  Avanzo = "";
  Str255 Line;
  ReadLine(F, Line);
  std::size_t N = 0;
  while (!(Eof(F) && Avanzo.Empty())) {
    ReadLine(F, Line);
    N += Line.View().substr(0, 2) == "%%" && Line.View().find("(atend)") != std::string_view::npos;
  }
  Close(F);
  return N;
}

std::vector<std::string_view> OutputLines(std::string_view Out) {
  std::vector<std::string_view> Lines;
  std::size_t I = 0;
  while (I < Out.size()) {
    std::size_t End = Out.find("\r\n", I);
    Expect(End != std::string_view::npos, "the rewritten file ends without CR LF");
    Lines.push_back(Out.substr(I, End - I));
    I = End + 2;
  }
  return Lines;
}

// Walks the input along the rewritten lines: each is the input's next text, and a line
// ends where the input has line ends, or inside an input line that does not fit one refill
// of 255 bytes: longer than 255 characters, or longer together with the line ends before
// it (the refill that skips them brings fewer of the line's characters).
void CheckOnlyLinesChanged(std::string_view In, const std::vector<std::string_view>& Lines) {
  std::size_t At = 0, RunStart = 0;
  for (std::string_view L : Lines) {
    if (At < In.size() && IsLineEnd(In[At])) {
      RunStart = At;
      while (At < In.size() && IsLineEnd(In[At]))
        ++At;
    }
    Expect(In.substr(At, L.size()) == L, "a rewritten line is not the input's text");
    At += L.size();
    if (At < In.size() && !IsLineEnd(In[At])) {
      std::size_t End = At;
      while (End < In.size() && !IsLineEnd(In[End]))
        ++End;
      Expect(End - RunStart > 255, "a line split that is not of a long line");
    }
  }
  while (At < In.size() && IsLineEnd(In[At]))
    ++At;
  Expect(At == In.size(), "the rewritten file lost the input's end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool Ready = (OpenFuzzDrive(), true);
  (void)Ready;
  const std::string_view B = Bytes(Data, Size);
  ClearWork();
  PutFile(InName, B);
  const std::size_t Deferred = AtEndLines();
  BeginPrinting();
  MoveComments(InName);
  const Printed P = EndPrinting();
  const std::string Result = GetFile(InName);
  Expect(!FileExists(TempName), "the temporary file stayed");
  Expect(WorkEntries() == "IN.EPS ", "a stray file");

  if (!StartsAsPostScript(B)) {
    Expect(P.Err == "VOKT: input file must be an EPS without binary part\r\n" && P.Out.empty(),
           "the message for a file that is not PostScript");
    Expect(Result == B, "a file that is not PostScript changed");
    return 0;
  }
  const std::string Reading = "Reading " + std::string(InName) + "\r\n";
  if (P.Err == "VOKT: too many \"(atend)\"\r\n") {
    Expect(Deferred > 20, "too many for 20 or fewer");
    Expect(P.Out == Reading && Result == B, "a file with too many deferred comments changed");
    return 0;
  }
  Expect(P.Err.empty(), "a message for a file that was rewritten");
  Expect(P.Out == Reading + "Rewriting " + std::string(InName) + "\r\n", "the progress lines");
  Expect(Deferred <= 20, "more than 20 deferred comments accepted");
  const std::vector<std::string_view> Lines = OutputLines(Result);
  for (std::string_view L : Lines) {
    Expect(!L.empty(), "an empty line in the rewritten file");
    Expect(L.find_first_of("\r\n") == std::string_view::npos, "a bare CR or LF");
  }
  if (B.find("(atend)") == std::string_view::npos) {
    for (std::string_view L : Lines)
      Expect(L.size() <= 255, "a rewritten line longer than 255 characters");
    CheckOnlyLinesChanged(B, Lines);
  }
  return 0;
}
