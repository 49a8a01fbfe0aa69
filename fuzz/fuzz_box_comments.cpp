// The comments of arbitrary text as the one reading gives them, and the exact box written
// into them. The input is a
// box (four 32-bit numbers of thousandths of a point), then the file; the text begins in it
// after as many bytes as the box's fourth byte says, up to 63, as it does after the header
// of an EPS file with binary part. Checked:
// - every line found is where it says, whole: its keyword, its length up to its line end,
//   that line end, and its value; none lies past the main document;
// - the main document ends inside the text, and no earlier than its header;
// - the edits lengthen the text by what they say, and the edited text read again holds the
//   box exactly (a second /a finds nothing to do);
// - every DCS 2 plate after the main document is found at its new offset, byte for byte.
// Files over memory: no drive.

#include "dos/runtime.h"
#include "eps/dsc_model.h"
#include "fuzz/fuzz_checks.h"
#include "render/bbox.h"
#include "render/box_edits.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::string_view BoxKey = "%%BoundingBox:";
constexpr std::string_view HiResKey = "%%HiResBoundingBox:";

std::string_view Blanks(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
    S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t'))
    S.remove_suffix(1);
  return S;
}

// A line ends at its line end, or where the main document ends (a DCS 2 plate may begin in
// the middle of a line).
void ExpectWhole(std::string_view Text, const DscLine& L, std::string_view Key,
                 std::int64_t MainEnd) {
  if (L.At < 0)
    return;
  Expect(L.At < MainEnd, "a line after the main document");
  Expect(L.At + L.Length <= static_cast<std::int64_t>(Text.size()), "a line past the end");
  const std::string_view Line =
      Text.substr(static_cast<std::size_t>(L.At), static_cast<std::size_t>(L.Length));
  Expect(Line.substr(0, Key.size()) == Key, "a line without its keyword");
  Expect(Line.find_first_of("\r\n") == std::string_view::npos, "a line holds a line end");
  Expect(L.At == 0 || Text[static_cast<std::size_t>(L.At) - 1] == '\r' ||
             Text[static_cast<std::size_t>(L.At) - 1] == '\n',
         "a line that does not begin a line");
  const std::string_view End = Text.substr(static_cast<std::size_t>(L.At + L.Length), 2);
  const std::string Want = End.substr(0, 2) == "\r\n"         ? "\r\n"
                           : End.empty()                      ? ""
                           : End[0] == '\r' || End[0] == '\n' ? std::string(1, End[0])
                                                              : "?";
  Expect(L.LineEnd == Want || (L.LineEnd.empty() && L.At + L.Length == MainEnd),
         "a line cut before its line end");
  if (!Key.empty())
    Expect(L.Value == Blanks(Line.substr(Key.size())), "a value that is not the line's");
}

DscModel Read(std::string_view Text, std::int64_t From) {
  File F;
  AssignBytes(F, Text);
  Reset(F, Access::ReadOnly);
  Expect(IOResult() == 0, "the text cannot be opened");
  DscModel C = ReadDsc(F, From, static_cast<std::int64_t>(Text.size()) - From, EditPolicy);
  Close(F);
  return C;
}

Milli Coordinate(const std::uint8_t* Data) {
  std::int32_t V = 0;
  std::memcpy(&V, Data, sizeof V);
  return static_cast<Milli>(V % 20000000); // within 20000 pt either way
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 16)
    return 0;
  DrawnBox B{Coordinate(Data), Coordinate(Data + 4), Coordinate(Data + 8), Coordinate(Data + 12)};
  const std::string_view Text = Bytes(Data + 16, Size - 16);
  const auto From = std::min<std::int64_t>(Data[3] % 64, static_cast<std::int64_t>(Text.size()));
  const DscModel C = Read(Text, From);
  for (DscKey K : {DscKey::BoundingBox, DscKey::HiResBoundingBox}) {
    const std::string_view Key = K == DscKey::BoundingBox ? BoxKey : HiResKey;
    ExpectWhole(Text, C[K].Header, Key, C.MainEnd);
    for (const DscLine& L : C[K].Trailer)
      ExpectWhole(Text, L, Key, C.MainEnd);
  }
  for (const DscPlate& P : C.Plates)
    ExpectWhole(Text, P.Line, "", C.MainEnd);
  Expect(C.MainEnd >= From && C.MainEnd <= static_cast<std::int64_t>(Text.size()),
         "the main document ends outside the text");
  Expect(C.HeaderEnd >= From && C.HeaderEnd <= C.MainEnd, "the header ends outside the text");
  if (!C.PostScript)
    return 0;
  std::vector<Edit> E;
  if (!BoxEdits(C, B, E))
    return 0;
  std::int64_t Last = From;
  for (const Edit& X : E) {
    Expect(X.At >= Last && X.At + X.Remove <= static_cast<std::int64_t>(Text.size()),
           "edits out of order or past the end");
    Last = X.At + X.Remove;
  }
  File In, Out;
  std::string Edited;
  AssignBytes(In, Text);
  Reset(In, Access::ReadOnly);
  AssignBuffer(Out, Edited);
  Rewrite(Out);
  WriteEdited(In, Out, From, static_cast<std::int64_t>(Text.size()), E);
  Close(Out);
  Close(In);
  Expect(IOResult() == 0, "the edited text cannot be written");
  Expect(static_cast<std::int64_t>(Edited.size()) ==
             static_cast<std::int64_t>(Text.size()) - From + Growth(E),
         "the text grew by other than the edits say");
  const DscModel Again = Read(Edited, 0);
  Expect(AlreadyExact(Again, B), "the edited text does not hold the box");
  // The plates after the main document moved with it; the header says where to.
  Expect(Again.Plates.size() == C.Plates.size(), "a plate line lost");
  for (std::size_t I = 0; I < C.Plates.size() && I < Again.Plates.size(); ++I) {
    const DscPlate& Was = C.Plates[I];
    const DscPlate& Now = Again.Plates[I];
    Expect(Now.Size == Was.Size, "a plate's length changed");
    if (!Was.Offset || !Was.Size || *Was.Offset < C.MainEnd - From ||
        From + *Was.Offset + *Was.Size > static_cast<std::int64_t>(Text.size()))
      continue;
    Expect(Now.Offset && *Now.Offset + *Now.Size <= static_cast<std::int64_t>(Edited.size()) &&
               Edited.compare(static_cast<std::size_t>(*Now.Offset),
                              static_cast<std::size_t>(*Now.Size),
                              Text.substr(static_cast<std::size_t>(From + *Was.Offset),
                                          static_cast<std::size_t>(*Was.Size))) == 0,
           "a plate is not where the header says");
  }
  return 0;
}
