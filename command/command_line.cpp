#include "command/command_line.h"

#include "dos/runtime.h"

const std::array<CmdName, cmdLast + 1> CmdNames = {"",  "I", "B", "DCS", "?", "S", "J",
                                                   "E", "T", "W", "C",   "M", "Y", "K"};

std::array<bool, cmdLast + 1> Asserted{};
std::array<Path, cmdLast + 1> CmdPars{};
Path MainFN;

namespace {

bool Quiet = false;

template <typename... Args> void Report(const Args&... A) {
  if (!Quiet)
    Message(A...);
}

// The command whose letters follow the switch character, trying cmdLast down to cmdFirst.
int MatchCommand(const Str255& Switch) {
  std::string_view AfterSwitch = Switch.View().substr(1);
  for (int Cmd = cmdLast; Cmd >= cmdFirst; --Cmd) {
    std::string_view Letters = CmdNames[static_cast<std::size_t>(Cmd)].View();
    if (AfterSwitch.substr(0, Letters.size()) == Letters)
      return Cmd;
  }
  return cmdNone;
}

void HandleSwitch(const Str255& Typed) {
  Str255 Upper = Typed;
  CapS(Upper);
  int Cmd = MatchCommand(Upper);
  if (Cmd == cmdNone) {
    Report("unknown command \"", Typed, "\"");
    return;
  }
  auto Index = static_cast<std::size_t>(Cmd);
  std::size_t Used = 1 + CmdNames[Index].Length();
  if (Cmd < cmdWithPar && Upper.Length() > Used) {
    Report("syntax error \"", Typed, "\"");
    return;
  }
  if (Asserted[Index]) {
    Report("command \"", CmdNames[Index], "\" already specified");
    return;
  }
  Asserted[Index] = true;
  if (Cmd >= cmdWithPar)
    CmdPars[Index] = Upper.View().substr(Used);
}

void HandleFileName(const Str255& Typed) {
  if (!MainFN.Empty()) {
    Report("EPS file name already specified \"", Typed, "\"");
    return;
  }
  MainFN = Typed;
}

} // namespace

void ProcessCommandLine(bool QuietParse) {
  Quiet = QuietParse;
  Asserted.fill(false);
  CmdPars.fill(Path());
  MainFN = "";
  for (int I = 1; I <= ParamCount(); ++I) {
    Str255 Param = ParamStr(I);
    if (Param == std::string_view("?"))
      Param = "/?";
    if (!Param.Empty() && (Param.At(1) == '-' || Param.At(1) == '/'))
      HandleSwitch(Param);
    else
      HandleFileName(Param);
  }
  Asserted[cmdInfo] = true;
}
