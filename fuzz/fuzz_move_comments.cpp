// The deferred-comment mover over arbitrary file bytes. Whatever the bytes: no temporary
// file stays behind, and the file is either left as it was (with the message that says
// why) or rewritten exactly as a model of the rules over the whole file in memory says
// (tests/support/move_model.h), which keeps every byte outside the "%%" lines it changes.
// Without "(atend)" the file stays byte for byte.

#include "fuzz/fuzz_drive.h"
#include "postscript/move_comments.h"
#include "tests/support/move_model.h"

#include <string>

namespace {

constexpr std::string_view InName = "C:\\WORK\\IN.EPS";
constexpr std::string_view TempName = "C:\\WORK\\IN.$$$";

bool IsLineEnd(char C) {
  return C == '\r' || C == '\n';
}

// Whether the first line that the line reader returns begins with "%!": line ends before
// it are skipped within the first refill of 255 bytes only (a refill that they took part
// of is then filled up).
bool StartsAsPostScript(std::string_view B) {
  std::size_t K = 0;
  while (K < B.size() && IsLineEnd(B[K]))
    ++K;
  return K < 255 && B.substr(K, 2) == "%!";
}

std::size_t Count(std::string_view B, std::string_view What) {
  std::size_t N = 0;
  for (std::size_t At = B.find(What); At != std::string_view::npos; At = B.find(What, At + 1))
    ++N;
  return N;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view B = PutInput(InName, Data, Size);
  BeginPrinting();
  MoveComments(InName);
  const Printed P = EndPrinting();
  const std::string Result = GetFile(InName);
  Expect(!FileExists(TempName), "the temporary file stayed");
  Expect(WorkEntries() == "IN.EPS ", "a stray file");

  if (!StartsAsPostScript(B)) {
    Expect(P.Err == "VOKT: " + std::string(InName) +
                        ": input file must be an EPS without binary part\r\n" &&
               P.Out.empty(),
           "the message for a file that is not PostScript");
    Expect(Result == B, "a file that is not PostScript changed");
    return 0;
  }
  const std::string Reading = "Reading " + std::string(InName) + "\r\n";
  if (P.Err == "VOKT: " + std::string(InName) + ": too many \"(atend)\"\r\n") {
    Expect(Count(B, "(atend)") > 20, "too many for 20 or fewer");
    Expect(P.Out == Reading && Result == B, "a file with too many deferred comments changed");
    return 0;
  }
  Expect(P.Err.empty(), "a message for a file that was rewritten or left alone");
  const std::string Rewriting = Reading + "Rewriting " + std::string(InName) + "\r\n";
  const std::string Unmoved = Reading + std::string(InName) + ": nothing to move\r\n";
  if (P.Out == Unmoved)
    Expect(Result == B, "a file with nothing to move changed");
  // A DCS 2 file's plates follow its main document and are moved, not walked: the model
  // knows single documents only.
  bool Moves = false;
  if (B.find("%%PlateFile:") == std::string_view::npos) {
    Expect(Result == Model(std::string(B), &Moves),
           "the result is not what the rules make of the file");
    Expect(P.Out == (Moves ? Rewriting : Unmoved), "the progress lines");
  } else {
    Expect(P.Out == Rewriting || P.Out == Unmoved, "the progress lines");
  }
  if (B.find("(atend)") == std::string_view::npos)
    Expect(Result == B, "a file with nothing deferred changed");
  return 0;
}
