// ReadLine over arbitrary bytes, read to the end as the comment mover reads: every byte of
// the file is either part of a returned line or a consumed line end, in order; the pieces
// between two runs of line ends make up one line of the file, each of 1 to 255 characters,
// and every piece but a line's last has 255, wherever the refills fall. The input is a file
// over memory: no drive, no file written per input.

#include "dos/runtime.h"
#include "eps/line_reader.h"
#include "fuzz/fuzz_checks.h"

#include <vector>

namespace {

bool IsLineEnd(char C) {
  return C == '\r' || C == '\n';
}

// The file's lines, without empty ones.
std::vector<std::string_view> FileLines(std::string_view B) {
  std::vector<std::string_view> Lines;
  for (std::size_t I = 0; I < B.size();) {
    std::size_t End = I;
    while (End < B.size() && !IsLineEnd(B[End]))
      ++End;
    if (End > I)
      Lines.push_back(B.substr(I, End - I));
    I = End + 1;
  }
  return Lines;
}

std::size_t LineEnds(std::string_view B) {
  std::size_t N = 0;
  for (char C : B)
    N += IsLineEnd(C) ? 1 : 0;
  return N;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view B = Bytes(Data, Size);
  File F;
  AssignBytes(F, B);
  Reset(F, Access::ReadOnly);
  Expect(IOResult() == 0, "the input cannot be opened");
  Avanzo = "reset by the caller";
  Avanzo = "";
  std::vector<std::string> Lines; // the pieces of one line joined
  bool LineEnded = true;          // line ends were consumed since the last piece
  std::size_t Pieces = 0, Empties = 0, Consumed = 0;
  while (!(Eof(F) && Avanzo.Empty())) {
    Expect(Pieces + Empties <= B.size() + 1, "the reader does not come to an end");
    const auto Before = FilePos(F);
    Str255 S;
    ReadLine(F, S);
    // A refill that line ends took part of is read once more.
    Expect(FilePos(F) - Before <= 2 * 255 - 1, "one call read more than two refills");
    Expect(Avanzo.Empty() || !IsLineEnd(Avanzo.At(1)), "Avanzo begins with a line end");
    // What this call took: line ends, the line, line ends.
    const auto Now = static_cast<std::size_t>(FilePos(F)) - Avanzo.Length();
    Expect(Now >= Consumed && Now <= B.size(), "the reader went back");
    std::string_view Taken = B.substr(Consumed, Now - Consumed);
    std::size_t Lead = 0;
    while (Lead < Taken.size() && IsLineEnd(Taken[Lead]))
      ++Lead;
    Taken.remove_prefix(Lead);
    Expect(Taken.substr(0, S.Length()) == S.View(), "a line is not the bytes it came from");
    for (char C : S.View())
      Expect(!IsLineEnd(C), "a line end inside a line");
    for (char C : Taken.substr(S.Length()))
      Expect(IsLineEnd(C), "bytes were lost behind a line");
    Expect(!S.Empty() || Now > Consumed, "an empty result that consumed nothing");
    Consumed = Now;
    if (S.Empty()) {
      ++Empties;
      LineEnded = LineEnded || Lead > 0;
      continue;
    }
    ++Pieces;
    if (LineEnded || Lead > 0)
      Lines.emplace_back();
    Lines.back() += S.View();
    LineEnded = Taken.size() > S.Length();
    Expect(LineEnded || Now == B.size() || S.Length() == 255,
           "a piece of a line shorter than 255 characters");
  }
  Expect(Consumed == B.size(), "the reader stopped before the end of the file");
  Expect(Empties <= LineEnds(B), "more empty results than line ends");
  const std::vector<std::string_view> Want = FileLines(B);
  Expect(Lines.size() == Want.size(), "the number of lines");
  for (std::size_t I = 0; I < Lines.size(); ++I)
    Expect(Lines[I] == Want[I], "a line");
  Str255 After = "x";
  ReadLine(F, After);
  Expect(After.Empty() && Avanzo.Empty(), "an exhausted reader returns the empty string");
  Close(F);
  return 0;
}
