/*
 * Checks the bounded strings, the routines that edit DOS names in them, and the signed comparison
 * helpers. The strings count characters from 1 and cut what exceeds their capacity: 64 for Path,
 * 255 for Str255 and 3 for FileExt. The editing routines change their argument in place, so the
 * tests compare the string after the call.
 */
#include "support/arit.h"
#include "support/stringt.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

struct EditCase {
  const char* Routine;
  std::string Input;
  std::string Expected;
};

TEST(StringT, EditsNamesInPlace) {
  const std::string Long62(62, 'A');
  // The wrappers fix the extension argument, so that routines with different parameters can share
  // one table of cases.
  const std::map<std::string, std::function<void(Path&)>> Routines = {
      {"PutExt EPS", [](Path& P) { PutExt(P, "EPS"); }},
      {"PutExt TIFF", [](Path& P) { PutExt(P, "TIFF"); }},
      {"PutExt empty", [](Path& P) { PutExt(P, ""); }},
      {"NoDir", [](Path& P) { NoDir(P); }},
      {"NoExt", [](Path& P) { NoExt(P); }},
      {"LTrimm", [](Path& P) { LTrimm(P); }},
      {"CapS", [](Path& P) { CapS(P); }},
  };
  // PutExt adds an extension just when the name holds no period, and one in a folder name counts
  // too, as in WORK.1. The cut at 64 also applies to the result: 62 letters leave room for ".E".
  // NoExt cuts at the first period, so A.B.C becomes A.
  const EditCase Cases[] = {
      {"LTrimm", "   12", "12"},
      {"LTrimm", "\tx", "\tx"},
      {"LTrimm", "", ""},
      {"LTrimm", "  a  ", "a  "},
      {"CapS", "image_c.eps", "IMAGE_C.EPS"},
      {"CapS", "\xe4z", "\xe4Z"},
      {"PutExt EPS", "IMAGE", "IMAGE.EPS"},
      {"PutExt EPS", "IMAGE.", "IMAGE."},
      {"PutExt EPS", "C:\\WORK.1\\IMAGE", "C:\\WORK.1\\IMAGE"},
      {"PutExt EPS", "", ".EPS"},
      {"PutExt EPS", Long62, Long62 + ".E"},
      {"PutExt TIFF", "IMAGE", "IMAGE.TIF"},
      {"PutExt empty", "IMAGE", "IMAGE."},
      {"NoDir", "C:\\WORK\\IMAGE.EPS", "IMAGE.EPS"},
      {"NoDir", "D:IMG", "IMG"},
      {"NoDir", "C:\\WORK\\", ""},
      {"NoDir", "A/B", "A/B"},
      {"NoExt", "IMAGE.EPS", "IMAGE"},
      {"NoExt", "A.B.C", "A"},
      {"NoExt", "NAME.", "NAME"},
      {"NoExt", ".EPS", ""},
      {"NoExt", "C:\\A.B\\IMG.EPS", "C:\\A"},
      {"NoExt", "NAME", "NAME"},
  };
  for (const EditCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Routine) + " of \"" + C.Input + "\"");
    Path P = C.Input;
    // at throws for a name missing from the table, so a misspelled case fails instead of running
    // nothing.
    Routines.at(C.Routine)(P);
    EXPECT_EQ(P.View(), C.Expected);
  }
}

TEST(StringT, HasWildCardsLooksAtTheWholeName) {
  EXPECT_TRUE(HasWildCards("C:\\D?R\\A.EPS"));
  EXPECT_TRUE(HasWildCards("*.EPS"));
  EXPECT_FALSE(HasWildCards("A.EPS"));
  // Only the first 64 characters count.
  EXPECT_FALSE(HasWildCards(Path(std::string(64, 'A') + "*")));
}

// DOS names know only the letters of ASCII: bytes beside them and above 127 stay as
// they are, whichever way the case goes.
TEST(StringT, CaseConvertersChangeOnlyTheAsciiLetters) {
  // The characters @, [, ` and { are the direct neighbours of the two letter ranges and catch a
  // bound that is off by one.
  const std::string Bytes = "@AZ[`az{09.\\\x80\xe9\xc9\xff";
  EXPECT_EQ(UpperCase(Bytes), "@AZ[`AZ{09.\\\x80\xe9\xc9\xff");
  EXPECT_EQ(LowerCase(Bytes), "@az[`az{09.\\\x80\xe9\xc9\xff");
  for (int C = 0; C < 256; ++C) {
    char Ch = static_cast<char>(C);
    EXPECT_EQ(UpCase(Ch), C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : Ch) << C;
    EXPECT_EQ(LoCase(Ch), C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : Ch) << C;
  }
  Str255 S = Bytes;
  CapS(S);
  EXPECT_EQ(S.View(), UpperCase(Bytes));
}

TEST(BoundedString, CutsOnEveryStore) {
  Path P = std::string(70, 'x');
  EXPECT_EQ(P.Length(), 64u);
  P = "abc";
  P.Append(std::string(100, 'y'));
  EXPECT_EQ(P.Length(), 64u);
  // Positions start at 1: "abc" fills 1 to 3, so the first appended character is at 4.
  EXPECT_EQ(P.At(4), 'y');
  FileExt E = "TIFF";
  EXPECT_EQ(E.View(), "TIF");
  Str255 Big = std::string(300, 'z');
  EXPECT_EQ(Big.Length(), 255u);
  Path FromBig = Big;
  EXPECT_EQ(FromBig.Length(), 64u);
}

TEST(BoundedString, DeleteLikePascal) {
  Str255 S = "abcdef";
  // The arguments are a start, counted from 1, and a count. A count past the end is cut to what is
  // there, and a start past the end deletes nothing.
  S.Delete(2, 2);
  EXPECT_EQ(S.View(), "adef");
  S.Delete(3, 100);
  EXPECT_EQ(S.View(), "ad");
  S.Delete(5, 1);
  EXPECT_EQ(S.View(), "ad");
}

TEST(Arit, SignedComparisons) {
  EXPECT_EQ(Min(-1, 1), -1);
  EXPECT_EQ(Max(-32768, 32767), 32767);
  EXPECT_EQ(LongMin(-5, 3), -5);
  EXPECT_EQ(LongMin(4096, 4097), 4096);
  // Both bounds belong to the range. With Low above High, as in 30..20, the range is empty and 25
  // is out. INT32_MIN catches a check by subtraction, which would overflow.
  struct {
    std::int32_t Value, Low, High;
    bool Out;
  } const Ranges[] = {{30, 30, 100, false},      {29, 30, 100, true}, {100, 30, 100, false},
                      {101, 30, 100, true},      {25, 30, 20, true},  {-1, 30, 100, true},
                      {INT32_MIN, 30, 100, true}};
  for (const auto& R : Ranges) {
    SCOPED_TRACE(std::to_string(R.Value) + " in " + std::to_string(R.Low) + ".." +
                 std::to_string(R.High));
    EXPECT_EQ(LongOutRange(R.Value, R.Low, R.High), R.Out);
  }
}

} // namespace
