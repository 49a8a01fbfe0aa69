/*
 * Checks what is read from the DSC comments of PostScript text and how it is written as JSON. Json
 * runs the whole path, ReadDscHeader, then ReadDscTrailer on the same DscComments, then
 * AppendDscJson; Field cuts one value out of the result. The order matters because the trailer
 * gives only what the header defers or lacks.
 */
#include "container/dsc_comments.h"

#include "tests/support/json_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Without Tail, Head serves as both windows, and Whole says whether it is uncut. With Tail, the
// trailer is a separate window that may begin inside a line, so it is passed as not whole.
std::string Json(std::string_view Head, std::string_view Tail = {}, bool Whole = true) {
  DscComments D = ReadDscHeader(Head, Whole);
  ReadDscTrailer(Tail.empty() ? Head : Tail, Tail.empty() ? Whole : false, D);
  if (!D.PostScript)
    return "null";
  std::string Out;
  AppendDscJson(Out, D);
  EXPECT_TRUE(ValidJson(Out)) << Out;
  return Out;
}

// What one field of the object holds: the text between "key": and the next key.
std::string Field(const std::string& Json, const std::string& Key) {
  std::size_t At = Json.find("\"" + Key + "\":");
  if (At == std::string::npos)
    return "absent";
  // Steps over the key, its two quotes and the colon: for "epsf" 4 + 3 = 7 characters.
  At += Key.size() + 3;
  // The value ends at a comma or closing bracket of the object itself, so brackets inside it are
  // counted: in [0,0,612,792] the commas are at depth 1 and are passed over. Strings are skipped
  // whole, escaped quotes included, since a title may hold commas and brackets.
  std::size_t Depth = 0, I = At;
  for (; I < Json.size(); ++I) {
    char C = Json[I];
    if (C == '[' || C == '{')
      ++Depth;
    else if ((C == ']' || C == '}') && Depth-- == 0)
      break;
    else if (C == ',' && Depth == 0)
      break;
    else if (C == '"')
      for (++I; I < Json.size() && Json[I] != '"'; ++I)
        if (Json[I] == '\\')
          ++I;
  }
  return Json.substr(At, I - At);
}

// In the header the first of two equal comments counts, and one bad or overflowing number, such as
// 1e999, makes the whole box null. Numbers are written in plain form, .25 as 0.25 and -0 as 0.
// Text loses its outer brackets and trailing blanks, so "(4/12/90) (3:20 AM)" keeps the inner
// pair.
TEST(DscComments, HeaderFields) {
  struct Case {
    std::string Text, Key, Value;
  } Cases[] = {
      {"%!PS-Adobe-3.0 EPSF-3.0\n", "version", R"("PS-Adobe-3.0")"},
      {"%!PS-Adobe-3.0 EPSF-3.0\n", "epsf", R"("EPSF-3.0")"},
      {"%!PS-Adobe-3.0\n", "epsf", "null"},
      {"%!PS-Adobe-3.0 EPSF 3.0\r\n", "epsf", R"("EPSF 3.0")"},
      {"%!\n", "version", "null"},
      {"%!PS\n%%BoundingBox: 0 0 612 792\n", "bounding_box", "[0,0,612,792]"},
      {"%!PS\r%%BoundingBox:7 31 577 726\r", "bounding_box", "[7,31,577,726]"},
      {"%!PS\r\n%%BoundingBox: -1.5 .25 611. -0 \r\n", "bounding_box", "[-1.5,0.25,611,0]"},
      {"%!PS\n%%BoundingBox:\t1\t2\t3\t4\n", "bounding_box", "[1,2,3,4]"},
      {"%!PS\n%%BoundingBox: 1 2 3\n", "bounding_box", "null"},
      {"%!PS\n%%BoundingBox: 1 2 3 x\n", "bounding_box", "null"},
      {"%!PS\n%%BoundingBox: 1 2 3 1e999\n", "bounding_box", "null"},
      {"%!PS\n%%BoundingBox: 1 2 3 inf\n", "bounding_box", "null"},
      {"%!PS\n%%BoundingBox: 1 2 3 4\n%%BoundingBox: 5 6 7 8\n", "bounding_box", "[1,2,3,4]"},
      {"%!PS\n%%HiResBoundingBox: 0.5 0 10.25 20\n", "hires_bounding_box", "[0.5,0,10.25,20]"},
      {"%!PS\n%%Creator: (Adobe Illustrator(R) 8.0)\n", "creator", R"("Adobe Illustrator(R) 8.0")"},
      {"%!PS\n%%Title: tiger.eps  \n", "title", R"("tiger.eps")"},
      {"%!PS\n%%CreationDate: (4/12/90) (3:20 AM)\n", "creation_date", R"("4/12/90) (3:20 AM")"},
      {"%!PS\n%%LanguageLevel: 2\n", "language_level", "2"},
      {"%!PS\n%%Pages: 1 0\n", "pages", "1"},
      {"%!PS\n%%Pages: one\n", "pages", "null"},
      {"%!PS\n%%Title: (a \"b\" \\c)\n", "title", R"("a \"b\" \\c")"},
      // The header ends at %%EndComments or at the first line not beginning with "%".
      {"%!PS\n%%EndComments\n%%Title: late\n", "title", "null"},
      {"%!PS\n%%EndCommentsX\n%%Title: late\n", "title", "null"},
      {"%!PS\nmoveto\n%%Title: late\n", "title", "null"},
      {"%!PS\n\n%%Title: late\n", "title", "null"},
      {"%!PS\n% a single-percent comment\n%%Title: kept\n", "title", R"("kept")"},
      {"%!PS\n%%+ continued\n%%Title: kept\n", "title", R"("kept")"},
      {"%!PS\n%%Title: (atend)\n", "deferred", R"(["Title"])"},
      {"%!PS\n%%BoundingBox: (atend)\n%%Pages: (atend)\n%%BoundingBox: (atend)\n", "deferred",
       R"(["BoundingBox","Pages"])"},
      {"%!PS\n%%BoundingBox: (atend)\n", "bounding_box", "null"},
      {"%!PS\n%%CyanPlate: IMAGE_C.EPS\n%%BlackPlate: C:\\D\\K.EPS\n", "plates",
       R"([{"color":"Cyan","file":"IMAGE_C.EPS","offset":null,"size":null},)"
       R"({"color":"Black","file":"C:\\D\\K.EPS","offset":null,"size":null}])"},
      {"%!PS\n%%PlateFile: (Cyan) EPS #0000030839 0000008305\n", "plates",
       R"([{"color":"Cyan","file":null,"offset":30839,"size":8305}])"},
      {"%!PS\n%%PlateFile: (PANTONE 185 C) EPS Local spot.eps\n", "plates",
       R"([{"color":"PANTONE 185 C","file":"spot.eps","offset":null,"size":null}])"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Field(Json(C.Text), C.Key), C.Value);
  }
}

TEST(DscComments, TextThatIsNotPostScriptHasNone) {
  // The characters %! must be the very first: a blank, a line break or a byte order mark before
  // them is enough to give null.
  for (std::string_view Text : {"", "%", "%%!PS\n", " %!PS\n", "\xef\xbb\xbf%!PS\n", "\n%!PS\n"}) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(Json(Text), "null");
  }
}

// A value in the header beats the trailer's, while within the trailer the last one counts. Once a
// comment is deferred, a later value in the header does not count either, and an (atend) in the
// trailer is no value.
TEST(DscComments, TheTrailerGivesWhatTheHeaderDefersOrLacks) {
  struct Case {
    std::string Text, Key, Value;
  } Cases[] = {
      {"%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%Trailer\n%%BoundingBox: 1 2 3 4\n",
       "bounding_box", "[1,2,3,4]"},
      // The last of the trailer counts, also after %%EOF.
      {"%!PS\n%%BoundingBox: (atend)\n%%Trailer\n%%BoundingBox: 0 0 400 300\n"
       "%%BoundingBox: 0 0 460 352\n%%EOF\n",
       "bounding_box", "[0,0,460,352]"},
      {"%!PS\n%%BoundingBox: (atend)\n%%Trailer\n%%EOF\n%%BoundingBox: 0 0 460 352", "bounding_box",
       "[0,0,460,352]"},
      // Only what follows the last %%Trailer: an included document's own trailer is not it.
      {"%!PS\n%%Pages: (atend)\n%%Trailer\n%%Pages: 7\n%%Trailer\n%%Pages: 2\n", "pages", "2"},
      {"%!PS\n%%BoundingBox: (atend)\n%%BoundingBox: 1 2 3 4\n", "bounding_box", "null"},
      {"%!PS\n%%Title: head\n%%Trailer\n%%Title: tail\n", "title", R"("head")"},
      {"%!PS\n%%EndComments\n%%Trailer\n%%BoundingBox: 5 6 7 8\n", "bounding_box", "[5,6,7,8]"},
      {"%!PS\n%%BoundingBox: (atend)\n%%Trailer\n%%BoundingBox: (atend)\n", "bounding_box", "null"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Field(Json(C.Text), C.Key), C.Value);
  }
}

TEST(DscComments, WindowsCutLinesThatAreNotRead) {
  // A header cut inside a line: the cut line is not taken.
  EXPECT_EQ(Field(Json("%!PS\n%%Title: cut", {}, false), "title"), "null");
  EXPECT_EQ(Field(Json("%!PS\n%%Title: whole", {}, true), "title"), R"("whole")");
  // A trailer window that begins inside a line: that line is not taken.
  EXPECT_EQ(Field(Json("%!PS\n%%Pages: (atend)\n", "%%Trailer\n%%Pages: 3\n"), "pages"), "null");
  // The x line is the one given up here, so %%Trailer is read whole and Pages is found.
  EXPECT_EQ(Field(Json("%!PS\n%%Pages: (atend)\n", "x\n%%Trailer\n%%Pages: 3\n"), "pages"), "3");
}

TEST(DscComments, AnyBytesInACommentGiveValidJson) {
  using namespace std::string_literals;
  // The s suffix keeps the length of the literal; as a plain C string it would end at the NUL.
  const std::string Head = "%!PS-Adobe-3.0 EPSF-3.0\n%%Title: (\x80\xe9\xff NUL\0 ESC\x1b\x7f)\n"s;
  std::string Out = Json(Head);
  // Each byte from 0x80 up is taken as the character of that number and written in UTF-8, so 0xE9
  // becomes C3 A9; control characters become JSON escapes.
  EXPECT_EQ(Field(Out, "title"), "\"\xc2\x80\xc3\xa9\xc3\xbf NUL\\u0000 ESC\\u001b\\u007f\"");
}

} // namespace
