/*
 * Runs the command-line parser in this process on made-up argument lists and checks the state it
 * returns: the switches asserted, their parameters, the main file name, the error texts and the
 * action that follows from them. Each test calls Parse first, which sets up the runtime with the
 * arguments and stores the parser's result in Got, the one state that the tests share.
 * AssertedCommands and Par then read Got, so their answers hold only until the next Parse. Most
 * cases are table rows, traced by one of their arguments when they fail.
 */
#include "command/command_line.h"
#include "dos/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The state of the last Parse.
CommandState Got;

// Parses Args as the command line into Got and returns its errors as the entry reports
// them on standard error. The parser itself writes nothing.
std::string Parse(std::vector<std::string> Args) {
  // These pointers lead into Program and into Args, which is taken by value: the strings are
  // writable and stay in place through the parse because neither is changed afterwards.
  std::vector<char*> Argv;
  std::string Program = "vokt";
  Argv.push_back(Program.data());
  for (std::string& A : Args)
    Argv.push_back(A.data());
  // Ends the array with a null pointer, as main's argv does. The count passed on leaves it out:
  // for {"/dcs"} the array holds three entries and the count is 2.
  Argv.push_back(nullptr);
  InitRuntime(static_cast<int>(Argv.size() - 1), Argv.data());
  // Capturing starts after InitRuntime, so the two checks for empty output cover
  // ProcessCommandLine alone.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Got = ProcessCommandLine();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::string Err;
  // The parser's messages carry neither the program prefix nor a line end; both are added here,
  // and several errors are joined in the order they were found.
  for (const std::string& E : Got.Errors)
    Err += "VOKT: " + E + "\r\n";
  return Err;
}

// Lists the commands in the order of their numbers, not of the arguments, so expected lists must
// be written in that order. cmdInfo is in the list even after an empty command line.
std::vector<int> AssertedCommands() {
  std::vector<int> On;
  for (int Cmd = cmdFirst; Cmd <= cmdLast; ++Cmd)
    if (Got.Asserted[static_cast<std::size_t>(Cmd)])
      On.push_back(Cmd);
  return On;
}

// An empty result means either that the switch was not given or that it had no parameter;
// AssertedCommands tells the two apart.
std::string Par(int Cmd) {
  return Got.CmdPars[static_cast<std::size_t>(Cmd)].Str();
}

TEST(ProcessCommandLine, SwitchesInAnyCaseAndEitherCharacter) {
  for (const char* Dcs : {"-dcs", "/dcs", "/DCS", "-DcS"}) {
    SCOPED_TRACE(Dcs);
    EXPECT_EQ(Parse({Dcs}), "");
    EXPECT_EQ(AssertedCommands(), (std::vector<int>{cmdInfo, cmdBuildDCS}));
  }
}

// A switch is one letter and the rest of the word is its parameter: /CMYK asks for the cyan plate
// with parameter "MYK" and leaves the black plate alone. Parameters are turned into capitals,
// while the file name keeps its case.
TEST(ProcessCommandLine, ParametersFollowTheLetterInCapitals) {
  EXPECT_EQ(Parse({"image.eps", "/e", "/ted:", "-wImg", "/CMYK"}), "");
  EXPECT_EQ(Got.MainFN.View(), "image.eps");
  EXPECT_EQ(AssertedCommands(),
            (std::vector<int>{cmdInfo, cmdExtractPS, cmdExtractTIFF, cmdExtractWMF, cmdCyanPlate}));
  EXPECT_EQ(Par(cmdExtractPS), "");
  EXPECT_EQ(Par(cmdExtractTIFF), "ED:");
  EXPECT_EQ(Par(cmdExtractWMF), "IMG");
  EXPECT_EQ(Par(cmdCyanPlate), "MYK");
  EXPECT_EQ(Par(cmdBlackPlate), "");
}

TEST(ProcessCommandLine, ReportsAndSkipsBadParameters) {
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  } const Cases[] = {
      {{"/d"}, "VOKT: unknown command \"/d\"\r\n"},
      {{"/DC"}, "VOKT: unknown command \"/DC\"\r\n"},
      {{"/"}, "VOKT: unknown command \"/\"\r\n"},
      {{"/dcsx"}, "VOKT: syntax error \"/dcsx\"\r\n"},
      {{"/BX"}, "VOKT: syntax error \"/BX\"\r\n"},
      {{"/?x"}, "VOKT: syntax error \"/?x\"\r\n"},
      {{"/jx"}, "VOKT: syntax error \"/jx\"\r\n"},
      {{"/j", "-J"}, "VOKT: command \"J\" already specified\r\n"},
      {{"??"}, ""},
      {{"?", "/?"}, "VOKT: command \"?\" already specified\r\n"},
      {{"/eone", "/Etwo"}, "VOKT: command \"E\" already specified\r\n"},
      {{"a", "b"}, "VOKT: EPS file name already specified \"b\"\r\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Args[0]);
    EXPECT_EQ(Parse(C.Args), C.Err);
  }
  // When a switch or a file name is repeated, the first one stands: /eone followed by /etwo leaves
  // "ONE".
  Parse({"/eone", "/etwo"});
  EXPECT_EQ(Par(cmdExtractPS), "ONE");
  Parse({"??"});
  EXPECT_EQ(Got.MainFN.View(), "??");
  EXPECT_EQ(AssertedCommands(), std::vector<int>{cmdInfo});
  Parse({"a", "b"});
  EXPECT_EQ(Got.MainFN.View(), "a");
  Parse({"?", "/?"});
  EXPECT_TRUE(Got.Asserted[cmdHelp]);
}

// /J is a switch of its own: every other switch keeps its match beside it.
TEST(ProcessCommandLine, TheJsonSwitchTakesNoParameterAndChangesNoOtherMatch) {
  // The word after -j is the file name, not a parameter of the switch.
  EXPECT_EQ(Parse({"-j", "x", "/e", "/ted:", "/CMYK", "/dcs"}), "");
  EXPECT_EQ(AssertedCommands(), (std::vector<int>{cmdInfo, cmdBuildDCS, cmdExtractPS,
                                                  cmdExtractTIFF, cmdCyanPlate, cmdJson}));
  EXPECT_EQ(Par(cmdExtractTIFF), "ED:");
  EXPECT_EQ(Par(cmdCyanPlate), "MYK");
  EXPECT_EQ(CmdNames[cmdJson].View(), "J");
}

// One order decides the action: help, build, DCS, extraction, move comments, exact box,
// check; the report by default, as JSON with /J. Switches of lower priority change nothing.
TEST(ProcessCommandLine, TheFirstActionInPriorityIsChosen) {
  // Going down the table, the switch that won is taken away so that the next in priority shows.
  // Files are written from Build to ExactBox only; help, check and both reports write none, even
  // with plate or render switches present.
  const struct {
    std::vector<std::string> Args;
    Action Chosen;
    bool Writes;
  } Cases[] = {
      {{"x", "/j", "/v", "/a", "/s", "/e", "/dcs", "/b", "?"}, Action::Help, false},
      {{"x", "/j", "/v", "/a", "/s", "/e", "/dcs", "/b"}, Action::Build, true},
      {{"x", "/j", "/v", "/a", "/s", "/w", "/dcs"}, Action::BuildDCS, true},
      {{"x", "/j", "/v", "/a", "/s", "/e"}, Action::Extract, true},
      {{"x", "/t"}, Action::Extract, true},
      {{"x", "/j", "/w"}, Action::Extract, true},
      {{"x", "/j", "/v", "/a", "/s"}, Action::MoveComments, true},
      {{"x", "/j", "/v", "/a"}, Action::ExactBox, true},
      {{"x", "/j", "/v", "/r", "/p96"}, Action::Check, false},
      {{"x", "/j", "/c", "/m", "/y", "/k", "/r"}, Action::ReportJson, false},
      {{"x", "/c", "/i"}, Action::Report, false},
      {{}, Action::Report, false},
  };
  for (const auto& C : Cases) {
    // back() may not be called on an empty vector, and the last row has no arguments.
    SCOPED_TRACE(C.Args.empty() ? "" : C.Args.back());
    EXPECT_EQ(Parse(C.Args), "");
    EXPECT_EQ(ChosenAction(Got), C.Chosen);
    EXPECT_EQ(WritesFiles(ChosenAction(Got)), C.Writes);
  }
}

// The resolution must be all digits with a value from 1 to 2400, so 0096 is read as 96 while 72dpi
// and -5 are refused. A refused /P leaves 72 in place without undoing /R, and a refused /R leaves
// the kind at Tiff6Packbits. A second /P is reported and the first value stays: /p96 then /p100
// gives 96.
TEST(ProcessCommandLine, RenderTakesAKindAndResolutionADpi) {
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
    bool Render;      // /R accepted
    std::string Kind; // its parameter
    RenderKind As;    // as the parser read it
    int Dpi;
  } const Cases[] = {
      {{"/r"}, "", true, "", RenderKind::Tiff6Packbits, 72},
      {{"-R6p"}, "", true, "6P", RenderKind::Tiff6Packbits, 72},
      {{"/r6u", "/p300"}, "", true, "6U", RenderKind::Tiff6Plain, 300},
      {{"/r4", "/P1"}, "", true, "4", RenderKind::Tiff4, 1},
      {{"/rw", "/p2400"}, "", true, "W", RenderKind::Wmf, 2400},
      {{"/rw", "/p0096"}, "", true, "W", RenderKind::Wmf, 96},
      {{"/r6"}, "VOKT: syntax error \"/r6\"\r\n", false, "", RenderKind::Tiff6Packbits, 72},
      {{"/rx"}, "VOKT: syntax error \"/rx\"\r\n", false, "", RenderKind::Tiff6Packbits, 72},
      {{"/r4", "/p0"},
       "VOKT: /P takes a resolution of 1 to 2400 dpi, not \"0\"\r\n",
       true,
       "4",
       RenderKind::Tiff4,
       72},
      {{"/r", "/p2401"},
       "VOKT: /P takes a resolution of 1 to 2400 dpi, not \"2401\"\r\n",
       true,
       "",
       RenderKind::Tiff6Packbits,
       72},
      {{"/r", "/p"},
       "VOKT: /P takes a resolution of 1 to 2400 dpi, not \"\"\r\n",
       true,
       "",
       RenderKind::Tiff6Packbits,
       72},
      {{"/r", "/p72dpi"},
       "VOKT: /P takes a resolution of 1 to 2400 dpi, not \"72dpi\"\r\n",
       true,
       "",
       RenderKind::Tiff6Packbits,
       72},
      {{"/r", "-Pabc"},
       "VOKT: /P takes a resolution of 1 to 2400 dpi, not \"abc\"\r\n",
       true,
       "",
       RenderKind::Tiff6Packbits,
       72},
      {{"/r", "/p-5"},
       "VOKT: /P takes a resolution of 1 to 2400 dpi, not \"-5\"\r\n",
       true,
       "",
       RenderKind::Tiff6Packbits,
       72},
      {{"/r", "/p96", "/p100"},
       "VOKT: command \"P\" already specified\r\n",
       true,
       "",
       RenderKind::Tiff6Packbits,
       96},
      {{"/r", "/r4"},
       "VOKT: command \"R\" already specified\r\n",
       true,
       "",
       RenderKind::Tiff6Packbits,
       72},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Args.back());
    EXPECT_EQ(Parse(C.Args), C.Err);
    // Ties the error list to the text, so a row that expects no message also proves that the list
    // itself is empty.
    EXPECT_EQ(Got.Errors.empty(), C.Err.empty());
    EXPECT_EQ(Got.Asserted[cmdRender], C.Render);
    EXPECT_EQ(Par(cmdRender), C.Kind);
    EXPECT_EQ(Got.Kind, C.As);
    EXPECT_EQ(Got.Dpi, C.Dpi);
  }
  // No other switch changes its match: /B, /E and the plates are still themselves.
  EXPECT_EQ(Parse({"/b", "/eimg", "/k", "/p96", "/r4"}), "");
  EXPECT_EQ(AssertedCommands(), (std::vector<int>{cmdInfo, cmdBuild, cmdExtractPS, cmdBlackPlate,
                                                  cmdRender, cmdResolution}));
}

// /A and /V take no parameter; every other switch keeps its match beside them.
TEST(ProcessCommandLine, ExactBoxAndCheck) {
  // A parameter on either switch is a syntax error that leaves the command unasserted, so /ax
  // yields cmdInfo alone. A repeat such as /A after /a is reported too, but the command stays
  // asserted.
  const struct {
    std::vector<std::string> Args;
    std::string Err;
    std::vector<int> Commands;
  } Cases[] = {
      {{"x", "/a"}, "", {cmdInfo, cmdExactBox}},
      {{"x", "-V"}, "", {cmdInfo, cmdCheck}},
      {{"x", "/a", "/v", "/s"}, "", {cmdInfo, cmdAtStart, cmdExactBox, cmdCheck}},
      {{"x", "/ax"}, "VOKT: syntax error \"/ax\"\r\n", {cmdInfo}},
      {{"x", "/vv"}, "VOKT: syntax error \"/vv\"\r\n", {cmdInfo}},
      {{"x", "/a", "/A"}, "VOKT: command \"A\" already specified\r\n", {cmdInfo, cmdExactBox}},
      {{"x", "/b", "/eimg", "/a", "/r"},
       "",
       {cmdInfo, cmdBuild, cmdExtractPS, cmdRender, cmdExactBox}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.back());
    EXPECT_EQ(Parse(C.Args), C.Err);
    EXPECT_EQ(AssertedCommands(), C.Commands);
    EXPECT_EQ(Par(cmdExactBox), "");
    EXPECT_EQ(Par(cmdCheck), "");
  }
}

// A name cut to fit would be another file's: it is reported as typed and not kept, and
// the program then does nothing.
TEST(ProcessCommandLine, RefusesNamesLongerThan64) {
  // 64 characters is the longest name kept and 65 the shortest refused. The limit holds for the
  // main file name and for names given as switch parameters, whose message shows the name without
  // its switch and before capitals: /cA: is reported from A: on.
  const std::string Fits(64, 'n'), Long(65, 'n'), Huge(300, 'n');
  struct Case {
    std::vector<std::string> Args;
    std::string Err, Main, TIFF;
    bool TooLong;
  } const Cases[] = {
      {{Fits, "/t" + Fits}, "", Fits, std::string(64, 'N'), false},
      {{Long, "/t"}, "VOKT: name too long: " + Long + "\r\n", "", "", true},
      {{"a", "/t" + Long}, "VOKT: name too long: " + Long + "\r\n", "a", "", true},
      {{"/t" + Huge}, "VOKT: name too long: " + Huge + "\r\n", "", "", true},
      {{"-DCS", "/cA:" + Long}, "VOKT: name too long: A:" + Long + "\r\n", "", "", true},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Args.front());
    EXPECT_EQ(Parse(K.Args), K.Err);
    EXPECT_EQ(Got.MainFN.Str(), K.Main);
    EXPECT_EQ(Par(cmdExtractTIFF), K.TIFF);
    EXPECT_EQ(Got.NameTooLong, K.TooLong);
  }
}

// Parse overwrites Got each time, so a leftover name, switch or parameter could come only from
// state kept beyond one call of the parser.
TEST(ProcessCommandLine, EveryParseStartsAfresh) {
  Parse({"x", "/b", "/eimg"});
  Parse({});
  EXPECT_EQ(Got.MainFN.View(), "");
  EXPECT_EQ(AssertedCommands(), std::vector<int>{cmdInfo});
  EXPECT_EQ(Par(cmdExtractPS), "");
}

TEST(ProcessCommandLine, EachArgumentIsOneWordBlanksIncluded) {
  // The shell has split the words: an argument with blanks is one word, an empty one none.
  EXPECT_EQ(Parse({"My Drawing.eps", "", "/t\tc d", "two words"}),
            "VOKT: EPS file name already specified \"two words\"\r\n");
  EXPECT_EQ(Got.MainFN.View(), "My Drawing.eps");
  // Four arguments were passed, but the empty one does not count.
  EXPECT_EQ(ParamCount(), 3);
  // The tab and the blank stay in the parameter; only the letters change to capitals.
  EXPECT_EQ(Par(cmdExtractTIFF), "\tC D");
}

} // namespace
