/*
 * Checks the JSON object that the report gives for the structuring comments of a PostScript text.
 * Json puts a text through the whole path: an in-memory file, ReadDsc with ReportPolicy, then
 * AppendDscJson. Field cuts one value out of the result, and the tests compare it with the exact
 * JSON expected. The cases cover header fields, values that come from the trailer, and bytes that
 * JSON cannot hold as they stand.
 */
#include "container/dsc_comments.h"

#include "tests/support/json_check.h"

#include "dos/runtime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The report's object for a PostScript text, as the one reading gives its comments.
std::string Json(std::string_view Text) {
  File F;
  AssignBytes(F, Text);
  Reset(F, Access::ReadOnly);
  EXPECT_EQ(IOResult(), 0);
  const DscModel M = ReadDsc(F, 0, static_cast<std::int64_t>(Text.size()), ReportPolicy);
  // The model is used after this, so it must not depend on the file being open.
  Close(F);
  if (!M.PostScript)
    return "null";
  std::string Out;
  AppendDscJson(Out, M);
  // Field trusts brackets and quotes to balance, so validity is checked here for each text first.
  EXPECT_TRUE(ValidJson(Out)) << Out;
  return Out;
}

// What one field of the object holds: the text between "key": and the next key.
std::string Field(const std::string& Json, const std::string& Key) {
  // Finds the first such key at whatever depth. The 3 added below is for the two quotes and the
  // colon: "epsf": is 4 + 3 characters long.
  std::size_t At = Json.find("\"" + Key + "\":");
  if (At == std::string::npos)
    return "absent";
  At += Key.size() + 3;
  // Depth counts the brackets opened inside the value. In [0,0,612,792] the commas lie at depth 1
  // and are passed over; the value ends at a comma at depth 0, or at the bracket that closes the
  // object around it.
  std::size_t Depth = 0, I = At;
  for (; I < Json.size(); ++I) {
    // Strings are skipped whole, since a comma or bracket in a title is no delimiter, and a
    // backslash takes the next character with it so that an escaped quote does not end the string.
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
  // The value is returned as raw JSON, so expected strings include their quotes and escapes.
  return Json.substr(At, I - At);
}

TEST(DscComments, HeaderFields) {
  // Only the outermost parentheses are dropped, which is why (4/12/90) (3:20 AM) keeps its inner
  // pair. Numbers are normalised (.25 to 0.25, 611. to 611, -0 to 0), malformed ones give null,
  // and a field deferred twice is listed once.
  struct Case {
    std::string Text, Key, Value;
  } Cases[] = {
      {"%!PS-Adobe-3.0 EPSF-3.0\n", "version", R"("PS-Adobe-3.0")"},
      {"%!PS-Adobe-3.0 EPSF-3.0\n", "epsf", R"("EPSF-3.0")"},
      {"%!PS-Adobe-3.0\n", "epsf", "null"},
      {"%!PS-Adobe-3.0 EPSF 3.0\r\n", "epsf", R"("EPSF 3.0")"},
      {"%!\n", "version", "null"},
      {"%!PS\n%%BoundingBox: 0 0 612 792\n", "bounding_box", "[0,0,612,792]"},
      {"%!PS\r\n%%BoundingBox: -1.5 .25 611. -0 \r\n", "bounding_box", "[-1.5,0.25,611,0]"},
      {"%!PS\n%%BoundingBox: 1 2 3\n", "bounding_box", "null"},
      {"%!PS\n%%HiResBoundingBox: 0.5 0 10.25 20\n", "hires_bounding_box", "[0.5,0,10.25,20]"},
      {"%!PS\n%%Creator: (Adobe Illustrator(R) 8.0)\n", "creator", R"("Adobe Illustrator(R) 8.0")"},
      {"%!PS\n%%Title: tiger.eps  \n", "title", R"("tiger.eps")"},
      {"%!PS\n%%CreationDate: (4/12/90) (3:20 AM)\n", "creation_date", R"("4/12/90) (3:20 AM")"},
      {"%!PS\n%%LanguageLevel: 2\n", "language_level", "2"},
      {"%!PS\n%%Pages: 1 0\n", "pages", "1"},
      {"%!PS\n%%Pages: one\n", "pages", "null"},
      {"%!PS\n%%Pages: 1.5\n", "pages", "null"},
      {"%!PS\n%%Title: (a \"b\" \\c)\n", "title", R"("a \"b\" \\c")"},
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

// Which lines give the values is the one reading's (tests/unit/eps/dsc_model_test.cpp); the
// report adds what the header leaves out from the trailer.
TEST(DscComments, TheTrailerGivesWhatTheHeaderDefersOrLacks) {
  // A header value wins over the trailer's, and a box that is still (atend) in the trailer stays
  // null.
  struct Case {
    std::string Text, Key, Value;
  } Cases[] = {
      {"%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%Trailer\n%%BoundingBox: 1 2 3 4\n",
       "bounding_box", "[1,2,3,4]"},
      {"%!PS\n%%Title: head\n%%EndComments\n%%Trailer\n%%Title: tail\n", "title", R"("head")"},
      {"%!PS\n%%EndComments\n%%Trailer\n%%BoundingBox: 5 6 7 8\n", "bounding_box", "[5,6,7,8]"},
      {"%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%Trailer\n%%BoundingBox: (atend)\n",
       "bounding_box", "null"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Field(Json(C.Text), C.Key), C.Value);
  }
}

TEST(DscComments, AnyBytesInACommentGiveValidJson) {
  using namespace std::string_literals;
  const std::string Head = "%!PS-Adobe-3.0 EPSF-3.0\n%%Title: (\x80\xe9\xff NUL\0 ESC\x1b\x7f)\n"s;
  std::string Out = Json(Head);
  EXPECT_EQ(Field(Out, "title"), "\"\xc2\x80\xc3\xa9\xc3\xbf NUL\\u0000 ESC\\u001b\\u007f\"");
}

} // namespace
