// Entry: the command line parsed once, the banner, and exactly one action (ChosenAction).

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

// Nothing but a request for help as other programs take it (vokt -h): the message that
// points to the help says all there is to say.
bool OnlyHelpAsked(const CommandState& State) {
  if (!State.HelpPointed || !State.MainFN.Empty())
    return false;
  for (int Cmd = cmdFirst + 1; Cmd <= cmdLast; ++Cmd)
    if (State.Asserted[static_cast<std::size_t>(Cmd)])
      return false;
  return true;
}

void Dispatch(Action Chosen, const CommandState& State) {
  switch (Chosen) {
  case Action::Help:
    FullHelp();
    return;
  case Action::Build:
    BuildEPS(State);
    return;
  case Action::BuildDCS:
    BuildDCS(State);
    return;
  case Action::Extract:
    Extract(State);
    return;
  case Action::MoveComments:
    AtStart(State);
    return;
  case Action::ExactBox:
    FixBoxes(State);
    return;
  case Action::Check:
    CheckFiles(State);
    return;
  case Action::ReportJson:
    ShowInfoJson(State);
    return;
  case Action::Report:
    ShowInfo(State);
    return;
  }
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
  const CommandState State = ProcessCommandLine();
  const Action Chosen = ChosenAction(State);
  // The JSON report writes nothing but its objects on standard output.
  if (Chosen != Action::ReportJson) {
    WriteLn(StdOutput, BannerLine);
    WriteLn(StdOutput);
  }
  if (ParamCount() == 0) {
    WriteLn(StdOutput, "Type \"vokt ?\" for help");
  } else {
    for (const std::string& Error : State.Errors)
      Message(Error);
    if (State.NameTooLong || OnlyHelpAsked(State)) {
      // Nothing runs: the name, cut, would be another file's; or only help was asked for.
    } else if (!State.Errors.empty() && WritesFiles(Chosen)) {
      Message("nothing written: the command line has errors");
    } else {
      Dispatch(Chosen, State);
    }
  }
  Halt(RunFailed() ? StatusFailed : StatusDone);
}
