// The one reading of the structuring comments (ReadDsc) and its number parser: every rule
// of the header, the trailer, the main document and the values, through one table of texts.

#include "eps/comment_blocks.h"
#include "eps/dsc_model.h"
#include "eps/dsc_number.h"
#include "eps/line_walk.h"

#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The table pins the limits of the grammar as well as its shape. The range is judged on the
// result: 0.001e41 is 1e38 and passes, while 0.001e42 is 1e39 and fails. Leading zeros of an
// exponent don't count against it, so 1e0000000000000000002 reads as 100, yet 1e-63 passes and
// 1e-64 fails.
TEST(DscNumber, ReadsAWholeWordByOneGrammar) {
  // It lies far outside the accepted range, which ends between 1.7e38 and 1.71e38, so it can't be
  // mistaken for a number that was really read.
  constexpr double Fails = -1e300; // what a word that is no number leaves
  struct Case {
    const char* Word;
    double Value;
  } const Cases[] = {
      {"0", 0},
      {"612", 612},
      {"-1.5", -1.5},
      {"+2", 2},
      {"0.25", 0.25},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      {".", 0},
      {"-.", 0},
      {"007", 7},
      {"1e3", 1000},
      {"1E3", 1000},
      {"1e+3", 1000},
      {"2.5e-2", 0.025},
      {".5e1", 5},
      {".e5", 0},
      {"1e0000000000000000002", 100},
      {"1e38", 1e38},
      {"1.7e38", 1.7e38},
      {"-1.7e38", -1.7e38},
      {"1e-63", 1e-63},
      {"0.001e41", 1e38},
      {"", Fails},
      {"+", Fails},
      {"-", Fails},
      {"e5", Fails},
      {"1e", Fails},
      {"1e+", Fails},
      {"1.2.3", Fails},
      {"1,5", Fails}, // whatever the locale says
      {"12a", Fails},
      {"0x10", Fails},
      {"inf", Fails},
      {"nan", Fails},
      {"1\t2", Fails},
      {" 1", Fails},
      {"(atend)", Fails},
      {"--1", Fails},
      {"1.71e38", Fails},
      {"1e39", Fails},
      {"0.001e42", Fails},
      {"1e64", Fails},
      {"1e-64", Fails},
      {"0.00001e64", Fails},
      {"100000000000000000000000000000000000000000", Fails},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Word);
    // Preset to the sentinel so that one row checks two things: a refused word returns false, and
    // it leaves the caller's variable untouched.
    double V = Fails;
    EXPECT_EQ(ReadDscNumber(C.Word, V), C.Value != Fails);
    EXPECT_EQ(V, C.Value);
  }
  // Negative zero compares equal to zero, so the table above can't tell the two apart and the sign
  // bit is checked here. A minus zero that got through would print as "-0" in Says.
  for (const char* Word : {"-0", "-0.000", "-.", "-0e5", "-.0e-3"}) {
    SCOPED_TRACE(Word);
    double V = 1;
    ASSERT_TRUE(ReadDscNumber(Word, V));
    EXPECT_FALSE(std::signbit(V));
  }
}

// The section runs from From to the end of Text, so a caller that puts bytes in front passes their
// count as From. The model is used after Close, so what it holds must not depend on the open file.
DscModel Read(std::string_view Text, DscPolicy Policy = {}, std::int64_t From = 0) {
  File F;
  AssignBytes(F, Text);
  Reset(F, Access::ReadOnly);
  EXPECT_EQ(IOResult(), 0);
  DscModel M = ReadDsc(F, From, static_cast<std::int64_t>(Text.size()) - From, Policy);
  Close(F);
  return M;
}

// What the model says of one keyword: "none", "deferred" (and no value for it), the box as
// four numbers or "not a box: <value>" for a box keyword, the value for another.
std::string Says(const DscModel& M, DscKey K) {
  if (!M.PostScript)
    return "not PostScript";
  // DscValueLine gives null both for a keyword that is missing and for one deferred to a trailer
  // that doesn't supply it. DscDeferred separates the two, and the table relies on that
  // difference.
  const DscLine* L = DscValueLine(M, K);
  if (L == nullptr)
    return DscDeferred(M, K) ? "deferred" : "none";
  if (K != DscKey::BoundingBox && K != DscKey::HiResBoundingBox)
    return L->Value;
  DscBox B{};
  // A box that can't be read is returned with its raw value, so a row such as "1 2 3" also proves
  // that the line was found and only its numbers were refused.
  if (!ReadDscBox(L->Value, B))
    return "not a box: " + L->Value;
  std::string S;
  for (double V : B) {
    char Buf[32];
    // The %g form drops trailing zeros and needless points, so expected texts are the shortest
    // form: "1e2 .5 5. 1E-1" becomes "100 0.5 5 0.1".
    std::snprintf(Buf, sizeof Buf, "%g", V);
    S += (S.empty() ? "" : " ") + std::string(Buf);
  }
  return S;
}

// Lets the trailer supply a keyword that the header leaves out altogether. A value the header does
// give still wins: with Title "head" above and "tail" in the trailer, the answer is "head".
constexpr DscPolicy Report{.TrailerFillsMissing = true};

// Each row is a whole small document, one keyword to ask for and the answer expected from Says.
// Rows that expect "none" or "deferred" usually contain a tempting line in the wrong place, such
// as a box after the header has ended or inside an included document, so the reader has to pass
// over it instead of simply finding nothing.
TEST(DscModel, OneTableOfComments) {
  // Longer than the 255 characters one Str255 can hold, so the two rows that use it check that a
  // long line neither ends the header nor loses part of its value.
  const std::string Long(300, 'x');
  using K = DscKey;
  struct Case {
    const char* What;
    std::string Text;
    DscKey Key;
    std::string Says;
    // Last and with a default, so that only rows about the report's policy name one. Under the
    // default the trailer is consulted for deferred keywords, not for missing ones.
    DscPolicy Policy = {};
  } const Cases[] = {
      // Values.
      {"integers", "%!PS\n%%BoundingBox: 0 0 612 792\n", K::BoundingBox, "0 0 612 792"},
      {"decimals and signs", "%!PS\r\n%%BoundingBox: -1.5 .25 611. -0 \r\n", K::BoundingBox,
       "-1.5 0.25 611 0"},
      {"exponents", "%!PS\n%%BoundingBox: 1e2 .5 5. 1E-1\n", K::BoundingBox, "100 0.5 5 0.1"},
      {"no blank after the colon: nothing is dropped", "%!PS\r%%BoundingBox:7 31 577 726\r",
       K::BoundingBox, "7 31 577 726"},
      {"several blanks", "%!PS\n%%BoundingBox:    0   0  612    792  \n", K::BoundingBox,
       "0 0 612 792"},
      {"tabs", "%!PS\n%%BoundingBox:\t1\t2\t3\t4\n", K::BoundingBox, "1 2 3 4"},
      {"fewer than four numbers", "%!PS\n%%BoundingBox: 1 2 3\n", K::BoundingBox,
       "not a box: 1 2 3"},
      {"more than four numbers", "%!PS\n%%BoundingBox: 1 2 3 4 5\n", K::BoundingBox,
       "not a box: 1 2 3 4 5"},
      {"a word that is no number", "%!PS\n%%BoundingBox: 1 2 3 x\n", K::BoundingBox,
       "not a box: 1 2 3 x"},
      {"a number too large", "%!PS\n%%BoundingBox: 0 0 1e39 1\n", K::BoundingBox,
       "not a box: 0 0 1e39 1"},
      {"inf", "%!PS\n%%BoundingBox: 1 2 3 inf\n", K::BoundingBox, "not a box: 1 2 3 inf"},
      {"commas", "%!PS\n%%BoundingBox: 1,5 2 3 4\n", K::BoundingBox, "not a box: 1,5 2 3 4"},
      {"an empty value", "%!PS\n%%BoundingBox:\n", K::BoundingBox, "not a box: "},
      {"the exact box", "%!PS\n%%HiResBoundingBox: 0.5 0 10.25 20\n", K::HiResBoundingBox,
       "0.5 0 10.25 20"},
      {"the exact box is not the box", "%!PS\n%%HiResBoundingBox: 1 2 3 4\n", K::BoundingBox,
       "none"},
      {"the exact box before the box",
       "%!PS\n%%HiResBoundingBox: 1.5 2 3 4\n%%BoundingBox: 1 2 3 4\n", K::BoundingBox, "1 2 3 4"},
      {"keywords match exactly", "%!PS\n%%BoundingBoxes: 1 2 3 4\n", K::BoundingBox, "none"},
      {"a keyword needs its colon", "%!PS\n%%BoundingBox 1 2 3 4\n", K::BoundingBox, "none"},
      {"the first of two in the header", "%!PS\n%%BoundingBox: 1 2 3 4\n%%BoundingBox: 5 6 7 8\n",
       K::BoundingBox, "1 2 3 4"},
      {"a text as written", "%!PS\n%%Title: tiger.eps  \n", K::Title, "tiger.eps"},
      {"a text in parentheses", "%!PS\n%%Creator: (Adobe Illustrator(R) 8.0)\n", K::Creator,
       "(Adobe Illustrator(R) 8.0)"},
      {"a count", "%!PS\n%%Pages: 1 0\n", K::Pages, "1 0"},
      // Where the header ends.
      {"after %%EndComments", "%!PS\n%%EndComments\n%%BoundingBox: 1 2 3 4\n", K::BoundingBox,
       "none"},
      {"after a longer keyword that begins so", "%!PS\n%%EndCommentsX\n%%Title: late\n", K::Title,
       "none"},
      {"after PostScript code", "%!PS\nsave\n%%BoundingBox: 1 2 3 4\n", K::BoundingBox, "none"},
      {"after an empty line", "%!PS\n\n%%BoundingBox: 1 2 3 4\n", K::BoundingBox, "none"},
      {"after an empty line of CR LF", "%!PS\r\n\r\n%%BoundingBox: 1 2 3 4\r\n", K::BoundingBox,
       "none"},
      {"after a line that begins with a blank", "%!PS\n %%Title: x\n%%BoundingBox: 1 2 3 4\n",
       K::BoundingBox, "none"},
      {"not after a single-percent line", "%!PS\n% made by hand\n%%BoundingBox: 1 2 3 4\n",
       K::BoundingBox, "1 2 3 4"},
      {"not after %Produced by",
       "%!PS-Adobe-3.0 EPSF-3.0\n%Produced by poppler pdftops\n"
       "%%BoundingBox: 10 10 110 60\n",
       K::BoundingBox, "10 10 110 60"},
      {"not after %ADO_DSC_Encoding",
       "%!PS\n%ADO_DSC_Encoding: MacOS Roman\n%%BoundingBox: 0 0 1 1\n", K::BoundingBox, "0 0 1 1"},
      {"not after a continuation line", "%!PS\n%%+ continued\n%%Title: kept\n", K::Title, "kept"},
      {"not after a line over 255 characters",
       "%!PS\n%%Title: " + Long + "\n%%BoundingBox: 1 2 3 4\n", K::BoundingBox, "1 2 3 4"},
      {"a value over 255 characters whole", "%!PS\n%%Title: " + Long + "\n", K::Title, Long},
      {"LF and CR line ends", "%!PS\n%%Title: x\r%%BoundingBox: 5 6 7 8\n", K::BoundingBox,
       "5 6 7 8"},
      {"a last line without line end", "%!PS\n%%BoundingBox: 5 6 7 8", K::BoundingBox, "5 6 7 8"},
      // The trailer.
      {"a deferred value from the trailer",
       "%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%Trailer\n%%BoundingBox: 1 2 3 4\n",
       K::BoundingBox, "1 2 3 4"},
      {"the trailer's last counts",
       "%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%Trailer\n"
       "%%BoundingBox: 0 0 400 300\n%%BoundingBox: 0 0 460 352\n%%EOF\n",
       K::BoundingBox, "0 0 460 352"},
      {"also after %%EOF, and a header ended by code",
       "%!PS\n%%BoundingBox: (atend)\nsave\n%%Trailer\n%%EOF\n%%BoundingBox: 0 0 4 3",
       K::BoundingBox, "0 0 4 3"},
      {"the last %%Trailer",
       "%!PS\n%%Pages: (atend)\n%%EndComments\n%%Trailer\n%%Pages: 7\n%%Trailer\n%%Pages: 2\n",
       K::Pages, "2"},
      {"a %%Trailer with blanks after it",
       "%!PS\n%%Pages: (atend)\n%%EndComments\n%%Trailer \n%%Pages: 7\n", K::Pages, "7"},
      {"a longer keyword is no trailer",
       "%!PS\n%%Pages: (atend)\n%%EndComments\n%%TrailerX\n%%Pages: 7\n", K::Pages, "deferred"},
      {"a deferred value that the trailer does not give", "%!PS\n%%BoundingBox: (atend)\n%%EOF\n",
       K::BoundingBox, "deferred"},
      {"nor a line above the trailer",
       "%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%BoundingBox: 0 766 148 791\n%%Trailer\n",
       K::BoundingBox, "deferred"},
      {"a page's box is no trailer's",
       "%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%Page: 1 1\n%%BoundingBox: 9 9 99 99\n"
       "%%Trailer\n%%BoundingBox: 1 2 3 4\n",
       K::BoundingBox, "1 2 3 4"},
      {"a trailer that defers again",
       "%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%Trailer\n%%BoundingBox: (atend)\n",
       K::BoundingBox, "deferred"},
      {"the trailer of an included document is not it",
       "%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%BeginDocument: inner.eps\n%%Trailer\n"
       "%%BoundingBox: 1 1 2 2\n%%EndDocument\n%%Trailer\n%%BoundingBox: 7 8 9 10\n",
       K::BoundingBox, "7 8 9 10"},
      {"nor a box after the trailer, inside an included document",
       "%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%Trailer\n%%BoundingBox: 10 10 110 60\n"
       "%%BeginDocument: inner.eps\n%%BoundingBox: 0 0 5 5\n%%EndDocument\n",
       K::BoundingBox, "10 10 110 60"},
      {"nor what counted data holds",
       "%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%Trailer\n%%BoundingBox: 1 2 3 4\n"
       "%%BeginData: 30 Binary Bytes\n%%Trailer\n%%BoundingBox: 5 5 5 5\n%%EndData\n",
       K::BoundingBox, "1 2 3 4"},
      {"a value that the header gives is not the trailer's",
       "%!PS\n%%Title: head\n%%EndComments\n%%Trailer\n%%Title: tail\n", K::Title, "head", Report},
      {"a value that the header leaves out, for the report",
       "%!PS\n%%EndComments\n%%Trailer\n%%BoundingBox: 5 6 7 8\n", K::BoundingBox, "5 6 7 8",
       Report},
      {"and for no one else", "%!PS\n%%EndComments\n%%Trailer\n%%BoundingBox: 5 6 7 8\n",
       K::BoundingBox, "none"},
      // The main document of a DCS 2 file ends where its first plate begins.
      {"a plate's trailer is not the main document's",
       "%!PS\n%%HiResBoundingBox: (atend)\n%%PlateFile: (Cyan) EPS #0000000094 0000000060\n"
       "%%EndComments\n%!PS\n%%Trailer\n%%HiResBoundingBox: 0 0 550 568\n",
       K::HiResBoundingBox, "deferred"},
      // Not PostScript.
      {"an empty text", "", K::BoundingBox, "not PostScript"},
      {"a lone percent", "%", K::BoundingBox, "not PostScript"},
      {"a comment first", "%%!PS\n%%BoundingBox: 0 0 1 1\n", K::BoundingBox, "not PostScript"},
      {"a blank first", " %!PS\n", K::BoundingBox, "not PostScript"},
      {"a byte-order mark first", "\xef\xbb\xbf%!PS\n", K::BoundingBox, "not PostScript"},
      {"a line end first", "\n%!PS\n%%BoundingBox: 0 0 1 1\n", K::BoundingBox, "not PostScript"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // Says checks for PostScript first, so the rows at the table's end get "not PostScript" even
    // where a well-formed box line follows.
    EXPECT_EQ(Says(Read(C.Text, C.Policy), C.Key), C.Says);
  }
}

// The text mixes CR LF, CR and LF on purpose, because each offset depends on the true length of
// the line ends before it. An offset counts from the start of the file, a length leaves the line
// end out.
TEST(DscModel, GivesWhereItsLinesLie) {
  const std::string Text = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: (atend)\r"
                           "%%HiResBoundingBox: 1 2 3 4\n%%EndComments\r\nshowpage\r\n"
                           "%%Trailer\r\n%%BoundingBox: 1 2 3 4";
  const DscModel M = Read(Text, {.ReadTrailer = true});
  EXPECT_EQ(M.FirstLine, "%!PS-Adobe-3.0 EPSF-3.0");
  EXPECT_EQ(M.First.At, 0);
  EXPECT_EQ(M.First.LineEnd, "\r\n");
  const DscLine& Header = M[DscKey::BoundingBox].Header;
  // The first line has 23 characters and a CR LF, hence 25. This line has 22 characters and a lone
  // CR, so the next one starts at 25 + 22 + 1 = 48.
  EXPECT_EQ(Header.At, 25);
  EXPECT_EQ(Header.Length, 22);
  EXPECT_EQ(Header.LineEnd, "\r");
  const DscLine& HiRes = M[DscKey::HiResBoundingBox].Header;
  EXPECT_EQ(HiRes.At, 48);
  EXPECT_EQ(HiRes.LineEnd, "\n");
  // The header's end is the first byte after the %%EndComments line, its CR LF included.
  EXPECT_EQ(M.HeaderEnd, static_cast<std::int64_t>(Text.find("showpage")));
  EXPECT_EQ(M.TrailerAt, static_cast<std::int64_t>(Text.find("%%Trailer")));
  const DscLine* Given = DscValueLine(M, DscKey::BoundingBox);
  ASSERT_NE(Given, nullptr);
  // Searched from the back, because the header has a line with the same keyword. The value has to
  // come from the trailer's line, as the header's only says (atend).
  EXPECT_EQ(Given->At, static_cast<std::int64_t>(Text.rfind("%%BoundingBox")));
  EXPECT_EQ(Given->Length, 22);
  EXPECT_EQ(Given->LineEnd, "");
  // With no plates, the main document reaches to the end of the text.
  EXPECT_EQ(M.MainEnd, static_cast<std::int64_t>(Text.size()));
  // Every line that carries a value, header and trailer alike.
  const std::string Both = "%!PS\n%%BoundingBox: 0 0 64 64\n%%EndComments\n%%Trailer\n"
                           "%%BoundingBox: 0 0 64 64\n%%BoundingBox: (atend)\n";
  // The header gives the box itself, so under the default policy there would be no cause to look
  // at the trailer. ReadTrailer asks for it regardless.
  const DscModel B = Read(Both, {.ReadTrailer = true});
  const std::vector<const DscLine*> Lines = DscValueLines(B, DscKey::BoundingBox);
  // Three lines name the keyword, but the trailer's (atend) carries no value and isn't counted.
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0]->At, 5);
  // The search starts at 30, just behind the header's box line (5 + 25 bytes), and so finds the
  // first one in the trailer.
  EXPECT_EQ(Lines[1]->At, static_cast<std::int64_t>(Both.find("%%BoundingBox", 30)));
  // Without a reason to read the trailer, it is not read.
  EXPECT_TRUE(Read(Both)[DscKey::BoundingBox].Trailer.empty());
}

TEST(DscModel, PlatesAndTheMainDocument) {
  const std::string Text = "%!PS\n%%BoundingBox: (atend)\n%%CyanPlate: IMAGE_C.EPS\n"
                           "%%PlateFile: (PANTONE 185 C) EPS Local spot.eps\n"
                           "%%PlateFile: (Black) EPS #0000000196 0000000040\n%%EndComments\n"
                           "%%Trailer\n%%BoundingBox: 1 2 3 4\n"
                           "%!PS\n%%Trailer\n%%BoundingBox: 9 9 9 9\n";
  // Guards the offset written by hand in the Black plate's line. Any change to the length of the
  // lines before the second %!PS must also change that number, or the main document would end in
  // the wrong place.
  ASSERT_EQ(Text.find("%!PS", 5), 196u);
  // The same text behind 40 bytes, as a section of a file with binary part: offsets count
  // from the text's start.
  const std::string Behind = std::string(40, '\xc5') + Text;
  // MainEnd counts from the start of the file and moves with From, 196 or 236. A plate's own
  // Offset stays 196 in both rounds, since it counts from the start of the section.
  for (std::int64_t From : {0, 40}) {
    SCOPED_TRACE(From);
    const DscModel M = Read(From == 0 ? Text : Behind, {}, From);
    EXPECT_EQ(M.MainEnd, From + 196);
    // The plate has a trailer of its own with 9 9 9 9. Getting 1 2 3 4 shows that the search for
    // the trailer stops at MainEnd.
    EXPECT_EQ(Says(M, DscKey::BoundingBox), "1 2 3 4");
    ASSERT_EQ(M.Plates.size(), 3u);
    EXPECT_EQ(M.Plates[0].Color, "Cyan");
    EXPECT_EQ(M.Plates[0].File, "IMAGE_C.EPS");
    EXPECT_EQ(M.Plates[1].Color, "PANTONE 185 C");
    EXPECT_EQ(M.Plates[1].File, "spot.eps");
    // A plate named by file has no offset, and the field is empty instead of zero, so it can't be
    // taken for a position in the text.
    EXPECT_FALSE(M.Plates[1].Offset);
    EXPECT_EQ(M.Plates[2].Offset, 196);
    EXPECT_EQ(M.Plates[2].Size, 40);
    // The new offset replaces the 196 that was read, while colour and size are kept. Both numbers
    // are padded to ten digits, so the line keeps its length when a plate moves.
    EXPECT_EQ(PlateLine(M.Plates[2], 1234), "%%PlateFile: (Black) EPS #0000001234 0000000040");
    EXPECT_EQ(M.Deferred, (std::vector<std::string>{"BoundingBox"}));
  }
}

// Any keyword that the header defers gets the trailer's last value, an empty one too.
TEST(DscModel, AnyDeferredKeywordFromTheTrailer) {
  // "Early" stands between the header and %%Trailer, where a line counts for neither. Of the two
  // values below %%Trailer, the later one must win.
  const std::string Text = "%!PS\n%%DocumentFonts: (atend)\n%%DocumentSuppliedResources: (atend)\n"
                           "%%Orientation: (atend)\n%%EndComments\n%%DocumentFonts: Early\n"
                           "%%Trailer\n%%DocumentFonts: Times\n%%DocumentFonts: Courier\n"
                           "%%DocumentSuppliedResources:\n%%+ font CMR10\n";
  const DscModel M = Read(Text);
  ASSERT_NE(DscDeferredValue(M, "DocumentFonts"), nullptr);
  EXPECT_EQ(DscDeferredValue(M, "DocumentFonts")->Value, "Courier");
  const DscLine* Empty = DscDeferredValue(M, "DocumentSuppliedResources");
  // Null means that the trailer gives no line at all. A line with an empty value is still an
  // answer, so callers must test the pointer and not the text.
  ASSERT_NE(Empty, nullptr);
  EXPECT_EQ(Empty->Value, "");
  // The line feed in the search text keeps it from matching the header's line, which has a blank
  // and (atend) after the colon.
  EXPECT_EQ(Empty->At, static_cast<std::int64_t>(Text.find("%%DocumentSuppliedResources:\n")));
  // Two ways to null: Orientation is deferred but the trailer doesn't give it, and Title was never
  // deferred.
  EXPECT_EQ(DscDeferredValue(M, "Orientation"), nullptr);
  EXPECT_EQ(DscDeferredValue(M, "Title"), nullptr);
  // Its "%%+" lines go with it.
  EXPECT_EQ(Empty->ContinuedTo, static_cast<std::int64_t>(Text.size()));
  // -1 marks a line without continuation lines. Otherwise the field is the offset just past the
  // last of them, its line end included.
  EXPECT_EQ(DscDeferredValue(M, "DocumentFonts")->ContinuedTo, -1);
  EXPECT_EQ(Empty->Text, "%%DocumentSuppliedResources:");
}

// A walk of the caller's own that hands its lines over reads the trailer as ReadDsc does.
TEST(DscModel, ATrailerReadByTheCallersWalk) {
  const std::string Text = "%!PS\n%%BoundingBox: (atend)\n%%Pages: (atend)\n%%EndComments\n"
                           "%%BeginDocument: x\n%%Trailer\n%%Pages: 9\n%%EndDocument\n"
                           "%%Trailer\n%%BoundingBox: 0 0 400 300\n%%BoundingBox: 1 2 3 4\n"
                           "%%Pages: 1\n%%+ continued\n";
  File F;
  AssignBytes(F, Text);
  Reset(F, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  const auto Size = static_cast<std::int64_t>(Text.size());
  const DscModel Read = ReadDsc(F, 0, Size, {});
  // Reads the header and stops, so the deferred keywords are known but TrailerAt is still -1. The
  // loop below has to supply the trailer.
  DscModel Walked = ReadDsc(F, 0, Size, {.HeaderAlone = true});
  EXPECT_EQ(Walked.TrailerAt, -1);
  Seek(F, 0);
  LineWalk W(F, nullptr);
  Blocks B;
  Str255 Head;
  while (NextLine(W, Head)) {
    // Lines that CopyBlock deals with must not reach DscTrailerLine. Otherwise the included
    // document's %%Trailer and its "%%Pages: 9" would be taken for the main document's.
    if (CopyBlock(W, B, Head.View()))
      continue;
    // Lines from the header are handed over too, so DscTrailerLine itself must ignore what stands
    // before %%Trailer. It is called ahead of CopyLine, while LineOffset still belongs to the line
    // in Head.
    DscTrailerLine(Walked, F, LineOffset(W), Head.View());
    CopyLine(W);
  }
  Close(F);
  EXPECT_EQ(Walked.TrailerAt, Read.TrailerAt);
  EXPECT_EQ(Says(Walked, DscKey::BoundingBox), "1 2 3 4");
  EXPECT_EQ(Says(Read, DscKey::BoundingBox), "1 2 3 4");
  ASSERT_NE(DscDeferredValue(Walked, "Pages"), nullptr);
  EXPECT_EQ(DscDeferredValue(Walked, "Pages")->At, DscDeferredValue(Read, "Pages")->At);
  // The "%%+" line arrives in a call of its own, after the one for Pages, and must extend the
  // entry already recorded.
  EXPECT_EQ(DscDeferredValue(Walked, "Pages")->ContinuedTo, Size);
  EXPECT_EQ(DscDeferredValue(Read, "Pages")->ContinuedTo, Size);
}

// A plate may begin in the middle of a line: the main document's line ends there.
TEST(DscModel, APlateCutsTheLineItBeginsIn) {
  std::string Text = "%!PS\n%%BoundingBox: (atend)\n%%PlateFile: (Cyan) EPS #0000000000 0000000010"
                     "\n%%EndComments\n%%Trailer\n%%BoundingBox: 1 2 3 4";
  const std::string Offset = std::to_string(Text.size());
  // The offset depends on the text's length, so ten zeros hold its place and are replaced by ten
  // digits, which leaves the length as measured. Here 121 becomes 0000000121.
  Text.replace(Text.find("0000000000"), 10, std::string(10 - Offset.size(), '0') + Offset);
  // No line end comes before the plate, so in the bytes the box line reads on into "%!PS plate".
  // Without the cut at MainEnd the value would be "1 2 3 4%!PS plate", which is no box.
  Text += "%!PS plate\n";
  const DscModel M = Read(Text, {.ReadTrailer = true});
  EXPECT_EQ(M.MainEnd, static_cast<std::int64_t>(Text.find("%!PS plate")));
  const DscLine* L = DscValueLine(M, DscKey::BoundingBox);
  ASSERT_NE(L, nullptr);
  // The line starts at 99 and has 22 characters, which makes 121, the first byte of the plate.
  EXPECT_EQ(L->At + L->Length, M.MainEnd);
  EXPECT_EQ(L->LineEnd, "");
  EXPECT_EQ(L->Value, "1 2 3 4");
}

// On a disk file, the view is the section's: nothing before or after it is read.
class DscModelFile : public TempDrive {
protected:
  void SetUp() override {
    // This override replaces the base's SetUp, so it has to call it, or the temporary drive
    // wouldn't be prepared.
    TempDrive::SetUp();
    StartServices();
  }
};

TEST_F(DscModelFile, ReadsTheSectionOfAFileAndLeavesItsPosition) {
  const std::string Section = "%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%Trailer\n"
                              "%%BoundingBox: 3 3 4 4\n";
  // Decoys stand on both sides: a box 9 9 9 9 before the section and a second trailer with 8 8 8 8
  // after it. Since the last trailer counts, reading past the section's length would give 8 8 8 8.
  WriteHostFile(C("work/box.eps"),
                "%!PS\n%%BoundingBox: 9 9 9 9\n" + Section + "%%Trailer\n%%BoundingBox: 8 8 8 8\n");
  File F;
  Assign(F, "C:\\WORK\\BOX.EPS");
  Reset(F, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  // Any place that is neither the file's start nor the section's will do. ReadDsc moves about in
  // the file and must come back here, so a caller can use it in the middle of its own reading.
  Seek(F, 7);
  // 28 is the length of the text before the section: 5 bytes for the first line and 23 for the box
  // line.
  const DscModel M = ReadDsc(F, 28, static_cast<std::int64_t>(Section.size()), {});
  EXPECT_EQ(FilePos(F), 7);
  Close(F);
  EXPECT_EQ(Says(M, DscKey::BoundingBox), "3 3 4 4");
}

} // namespace
