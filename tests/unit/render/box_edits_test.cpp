// The box lines that an exact box rewrites, and the plate offsets that follow them: the
// edited text read again holds the box, and each plate is where its header line says.

#include "render/box_edits.h"

#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

DscModel Read(std::string_view Text) {
  File F;
  AssignBytes(F, Text);
  Reset(F, Access::ReadOnly);
  EXPECT_EQ(IOResult(), 0);
  DscModel M = ReadDsc(F, 0, static_cast<std::int64_t>(Text.size()), EditPolicy);
  Close(F);
  return M;
}

std::string Edited(std::string_view Text, const std::vector<Edit>& E) {
  File In, Out;
  std::string Result;
  AssignBytes(In, Text);
  Reset(In, Access::ReadOnly);
  AssignBuffer(Out, Result);
  Rewrite(Out);
  WriteEdited(In, Out, 0, static_cast<std::int64_t>(Text.size()), E);
  Close(Out);
  Close(In);
  EXPECT_EQ(IOResult(), 0);
  return Result;
}

// Each text is edited to the box, read again, and must hold it, with every plate after the
// main document where its line says; or the edit is refused.
TEST(BoxEdits, TheEditedTextHoldsTheBoxAndThePlates) {
  struct Case {
    const char* What;
    std::string Text;
    bool Edits;
  } const Cases[] = {
      {"a plain header", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 2 3 4\n%%EndComments\n", true},
      {"a plate after the main document",
       "%!PS\n%%BoundingBox: 0 0 1 1\n%%PlateFile: (Cyan) EPS #0000000089 0000000005\n"
       "%%EndComments\n%!PS\n",
       true},
      {"a plate offset of 0, in the first line",
       "%!PS\n%%BoundingBox: 0 0 1 1\n%%PlateFile: (Cyan) EPS #0000000000 0000000005\n"
       "%%EndComments\n",
       true},
      // The header shrinks past a plate that begins inside it: the plate would then end
      // the main document before the trailer's exact box line.
      {"a plate that begins inside the header",
       std::string("%!PS-Adobe-3.0 EPSF-3.0 DCS-2.0\n%%BoundingBox: 0 0 1%%BeginSetup\n"
                   "%%PlateFile: (Cyan) EPS #000126 00000019\n%%End\3247\0\0T\226\0%%Page:e\n"
                   "%%Trailer\n%%HiResBoundingBox:",
                   156),
       false},
  };
  const DrawnBox B{0, 0, 0, 0};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const DscModel M = Read(C.Text);
    std::vector<Edit> E;
    ASSERT_EQ(BoxEdits(M, B, E), C.Edits);
    if (!C.Edits)
      continue;
    const std::string T = Edited(C.Text, E);
    const DscModel A = Read(T);
    EXPECT_TRUE(AlreadyExact(A, B)) << T;
    ASSERT_EQ(A.Plates.size(), M.Plates.size());
    for (std::size_t I = 0; I < M.Plates.size(); ++I) {
      const DscPlate& Was = M.Plates[I];
      if (*Was.Offset < M.MainEnd)
        continue;
      EXPECT_EQ(T.substr(static_cast<std::size_t>(*A.Plates[I].Offset)),
                C.Text.substr(static_cast<std::size_t>(*Was.Offset)));
    }
  }
}

} // namespace
