#include "support/json.h"

#include "tests/support/json_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

std::string Quoted(std::string_view Bytes) {
  std::string Out;
  AppendJsonString(Out, Bytes);
  return Out;
}

TEST(JsonString, EscapesWhatJsonMustAndTakesBadUtf8AsLatin1) {
  using namespace std::string_literals;
  struct Case {
    std::string In, Out;
  } Cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"NUL\0here"s, R"("NUL\u0000here")"},
      {"\x1b[31m", R"("\u001b[31m")"},
      {"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
      // Well-formed UTF-8 of every length stays as it is.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // Latin-1 bytes become their characters: 0xE9 is U+00E9, 0xFF U+00FF, 0x80 U+0080.
      {"caf\xe9", "\"caf\xc3\xa9\""},
      {"\x80\xff", "\"\xc2\x80\xc3\xbf\""},
      // Sequences that are not UTF-8: cut, overlong, a surrogate, past U+10FFFF, a stray
      // continuation byte; each of their bytes is Latin-1.
      {"\xc3", "\"\xc3\x83\""},
      {"\xe2\x82", "\"\xc3\xa2\xc2\x82\""},
      {"\xc0\xaf", "\"\xc3\x80\xc2\xaf\""},
      {"\xed\xa0\x80", "\"\xc3\xad\xc2\xa0\xc2\x80\""},
      {"\xf4\x90\x80\x80", "\"\xc3\xb4\xc2\x90\xc2\x80\xc2\x80\""},
      {"\xbf", "\"\xc2\xbf\""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.In);
    EXPECT_EQ(Quoted(C.In), C.Out);
    EXPECT_TRUE(ValidJson(Quoted(C.In)));
  }
}

TEST(JsonString, EveryByteValueAloneGivesValidJson) {
  for (int B = 0; B < 256; ++B) {
    SCOPED_TRACE(B);
    const std::string In(1, static_cast<char>(B));
    EXPECT_TRUE(ValidJson(Quoted(In)));
    EXPECT_TRUE(ValidJson(Quoted("x" + In + "\xc3\xa9" + In)));
  }
}

TEST(JsonNumber, ShortestTextThatReadsBack) {
  struct Case {
    double In;
    const char* Out;
  } Cases[] = {{0, "0"},     {-0.0, "0"},     {612, "612"},   {-1.5, "-1.5"}, {0.25, "0.25"},
               {0.1, "0.1"}, {1e21, "1e+21"}, {-468, "-468"}, {1e-7, "1e-07"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Out);
    std::string Out;
    AppendJsonNumber(Out, C.In);
    EXPECT_EQ(Out, C.Out);
    EXPECT_TRUE(ValidJson(Out));
  }
  std::string Out;
  AppendJsonNumber(Out, std::numeric_limits<double>::infinity());
  EXPECT_EQ(Out, "null");
  Out.clear();
  AppendJsonNumber(Out, std::int64_t{-2147483648});
  EXPECT_EQ(Out, "-2147483648");
}

// The check that the fuzz target and the tests lean on refuses what is not JSON.
TEST(JsonCheck, RefusesWhatIsNotJson) {
  using namespace std::string_literals;
  for (const std::string& Bad : std::initializer_list<std::string>{
           "", "{", "[1,]", "01", "1.", ".5", "+1", "{\"a\"}", "{'a':1}", "\"\x01\"", "\"\xff\"",
           "\"\xc3\"", "\"\\x\"", "\"\\u12\"", "nul", "[1] [2]", "\"\0\""s, "1e", "NaN"}) {
    SCOPED_TRACE(Bad);
    EXPECT_FALSE(ValidJson(Bad));
  }
  for (const std::string& Good : std::initializer_list<std::string>{
           "0", "-0.5e+3", "[]", "{}", " {\"a\" : [true, false, null]} ", "\"\\u00e9\\/\"",
           "\"\xc3\xa9\""}) {
    SCOPED_TRACE(Good);
    EXPECT_TRUE(ValidJson(Good));
  }
}

} // namespace
