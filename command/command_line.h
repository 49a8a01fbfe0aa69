#pragma once

#include "support/stringt.h"

#include <array>

// Commands, numbered as the switches are tried (from cmdLast down to cmdFirst).
enum Command : int {
  cmdNone = 0,
  cmdInfo = 1,
  cmdBuild = 2,
  cmdBuildDCS = 3,
  cmdHelp = 4,
  cmdAtStart = 5,
  cmdJson = 6, // the report as JSON Lines; only the report heeds it
  cmdExtractPS = 7,
  cmdExtractTIFF = 8,
  cmdExtractWMF = 9,
  cmdCyanPlate = 10,
  cmdMagentaPlate = 11,
  cmdYellowPlate = 12,
  cmdBlackPlate = 13,
};
inline constexpr int cmdFirst = cmdInfo;
inline constexpr int cmdWithPar = cmdExtractPS;
inline constexpr int cmdLast = cmdBlackPlate;

using CmdName = BoundedString<3>;

// Letters of each command, in capitals, indexed cmdFirst..cmdLast (index 0 unused).
extern const std::array<CmdName, cmdLast + 1> CmdNames;

// The command state that ProcessCommandLine fills.
extern std::array<bool, cmdLast + 1> Asserted; // cmdFirst..cmdLast
extern std::array<Path, cmdLast + 1> CmdPars;  // cmdWithPar..cmdLast
extern Path MainFN;
// Set when a name on the command line is longer than a Path holds: it is reported ("name
// too long") and not kept, and the program then does nothing, since any name cut to fit
// would be the name of another file.
extern bool NameTooLong;

// Parses the command-line parameters into Asserted, CmdPars and MainFN, reporting bad
// parameters on StdError and going on. Quiet reports nothing: the entry looks ahead with
// it, to know what the banner depends on before anything is written.
void ProcessCommandLine(bool Quiet = false);
