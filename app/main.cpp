// Entry: the banner, the command line, and exactly one action chosen by priority.

#include "command/banner.h"
#include "command/command_line.h"
#include "command/exit_status.h"
#include "container/build_eps.h"
#include "container/extract.h"
#include "container/json_report.h"
#include "container/structure_report.h"
#include "dcs/build_dcs.h"
#include "dos/runtime.h"
#include "help/pager.h"
#include "postscript/eps_check.h"
#include "postscript/exact_box.h"
#include "postscript/move_comments.h"

#include <string>

namespace {

bool Extraction() {
  return Asserted[cmdExtractPS] || Asserted[cmdExtractTIFF] || Asserted[cmdExtractWMF];
}

// The structure report runs when no other action is asked for.
bool ReportChosen() {
  return !Asserted[cmdHelp] && !Asserted[cmdBuild] && !Asserted[cmdBuildDCS] && !Extraction() &&
         !Asserted[cmdAtStart] && !Asserted[cmdExactBox] && !Asserted[cmdCheck];
}

// The actions that write files, which an error on the command line stops: any of them might
// take a typo for a name and write over a file.
bool WritesFiles() {
  return !Asserted[cmdHelp] && (Asserted[cmdBuild] || Asserted[cmdBuildDCS] || Extraction() ||
                                Asserted[cmdAtStart] || Asserted[cmdExactBox]);
}

// Nothing but a request for help as other programs take it (vokt -h): the message that
// points to the help says all there is to say.
bool OnlyHelpAsked() {
  if (!HelpPointed || !MainFN.Empty())
    return false;
  for (int Cmd = cmdFirst + 1; Cmd <= cmdLast; ++Cmd)
    if (Asserted[static_cast<std::size_t>(Cmd)])
      return false;
  return true;
}

// Priority: help, build, DCS, extraction, move comments, exact box, check; the structure
// report is the default, plain or as JSON.
void Dispatch() {
  if (Asserted[cmdHelp])
    FullHelp();
  else if (Asserted[cmdBuild])
    BuildEPS();
  else if (Asserted[cmdBuildDCS])
    BuildDCS();
  else if (Extraction())
    Extract();
  else if (Asserted[cmdAtStart])
    AtStart();
  else if (Asserted[cmdExactBox])
    FixBoxes();
  else if (Asserted[cmdCheck])
    CheckFiles();
  else if (Asserted[cmdJson])
    ShowInfoJson();
  else
    ShowInfo();
}

// The JSON report writes nothing but its objects on standard output, so the banner, which
// comes before the parser's messages, waits on a silent look at the command line.
bool JsonReport() {
  if (ParamCount() == 0)
    return false;
  ProcessCommandLine(true);
  return ReportChosen() && Asserted[cmdJson];
}

// The host's conventional requests, taken whole before any other parsing: --help writes
// the help text and nothing else, --version the banner line; the first of them counts.
// Every other word that begins with "-" is a switch.
void HostRequests() {
  for (int I = 1; I <= ParamCount(); ++I) {
    const std::string Word = ParamStr(I);
    if (Word == "--help") {
      WriteHelpText();
      Halt(0);
    }
    if (Word == "--version") {
      WriteLn(StdOutput, BannerLine);
      Halt(0);
    }
  }
}

} // namespace

int main(int Argc, char** Argv) {
  // Opens StdOutput and StdError on the inherited handles 1 and 2.
  InitRuntime(Argc, Argv);
  HostRequests();
  if (!JsonReport()) {
    WriteLn(StdOutput, BannerLine);
    WriteLn(StdOutput);
  }
  if (ParamCount() == 0) {
    WriteLn(StdOutput, "Type \"vokt ?\" for help");
  } else {
    ProcessCommandLine();
    if (NameTooLong || OnlyHelpAsked()) {
      // Nothing runs: the name, cut, would be another file's; or only help was asked for.
    } else if (CommandLineErrors && WritesFiles()) {
      Message("nothing written: the command line has errors");
    } else {
      Dispatch();
    }
  }
  Halt(RunFailed() ? StatusFailed : StatusDone);
}
