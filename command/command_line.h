#pragma once

#include "support/stringt.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Commands, numbered as the switches are tried (from cmdLast down to cmdFirst).
enum Command : int {
  cmdNone = 0,
  cmdInfo = 1,
  cmdBuild = 2,
  cmdBuildDCS = 3,
  cmdHelp = 4,
  cmdAtStart = 5,
  cmdExtractPS = 6,
  cmdExtractTIFF = 7,
  cmdExtractWMF = 8,
  cmdCyanPlate = 9,
  cmdMagentaPlate = 10,
  cmdYellowPlate = 11,
  cmdBlackPlate = 12,
  cmdRender = 13,     // /R[kind]: the preview rendered from the PostScript
  cmdResolution = 14, // /P<dpi>: its resolution
  cmdExactBox = 15,   // /A: the bounding box that the drawing really has
  cmdCheck = 16,      // /V: check a file as an EPS
  cmdJson = 17,       // /J: the structure report as JSON Lines; only the report heeds it
};
inline constexpr int cmdFirst = cmdInfo;
inline constexpr int cmdWithPar = cmdExtractPS;
inline constexpr int cmdLast = cmdJson;

// Commands from cmdWithPar to cmdResolution take a parameter; the others do not.
inline bool TakesParameter(int Cmd) {
  return Cmd >= cmdWithPar && Cmd <= cmdResolution;
}

using CmdName = BoundedString<3>;

// Letters of each command, in capitals, indexed cmdFirst..cmdLast (index 0 unused).
extern const std::array<CmdName, cmdLast + 1> CmdNames;

// The kinds of preview that /R names: 6P (also an empty parameter), 6U, 4 and W.
enum class RenderKind : std::uint8_t { Tiff6Packbits, Tiff6Plain, Tiff4, Wmf };

// The resolutions of /P (dpi).
inline constexpr int MinDpi = 1;
inline constexpr int MaxDpi = 2400;
inline constexpr int DefaultDpi = 72;

// The command state: what ProcessCommandLine read of the command line, filled once and
// handed to the action by reference.
struct CommandState {
  std::array<bool, cmdLast + 1> Asserted{}; // cmdFirst..cmdLast
  std::array<Path, cmdLast + 1> CmdPars{};  // cmdWithPar..cmdLast
  Path MainFN;
  // The kind that /R gives (6P without it) and the resolution that /P gives (DefaultDpi
  // without it).
  RenderKind Kind = RenderKind::Tiff6Packbits;
  int Dpi = DefaultDpi;
  // Set when a name on the command line is longer than a Path holds: it is reported ("name
  // too long") and not kept, and the program then does nothing, since any name cut to fit
  // would be the name of another file.
  bool NameTooLong = false;
  // Set when a switch asked for help as other programs are asked (-h, /h, -help): the
  // message points to --help and vokt '?'.
  bool HelpPointed = false;
  // What the parser found wrong, in order, each a message without its "VOKT: ": an unknown
  // switch, a syntax error, a repeated switch, a second file name, a bad value, a name too
  // long. No action that writes a file runs when there is one.
  std::vector<std::string> Errors;
};

// Parses the command-line parameters into a command state. It writes nothing: the entry
// decides on the banner from the state, and then reports its Errors.
CommandState ProcessCommandLine();

// The actions, one of which a run does.
enum class Action : std::uint8_t {
  Help,
  Build,
  BuildDCS,
  Extract,
  MoveComments,
  ExactBox,
  Check,
  ReportJson,
  Report
};

// The action the command line asks for: the first of help, build, DCS, extraction, move
// comments, exact box and check whose switch is given; otherwise the structure report,
// as JSON Lines with /J.
Action ChosenAction(const CommandState& State);

// The actions that write files, which an error on the command line stops: any of them might
// take a typo for a name and write over a file.
bool WritesFiles(Action A);
