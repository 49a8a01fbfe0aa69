#include "command/command_line.h"

#include "dos/runtime.h"

const std::array<CmdName, cmdLast + 1> CmdNames = {"",  "I", "B", "DCS", "?", "S", "E", "T", "W",
                                                   "C", "M", "Y", "K",   "R", "P", "A", "V"};

std::array<bool, cmdLast + 1> Asserted{};
std::array<Path, cmdLast + 1> CmdPars{};
Path MainFN;

namespace {

// The kinds that /R names, in capitals; the empty one is the default.
bool RenderKind(std::string_view P) {
  return P.empty() || P == "6P" || P == "6U" || P == "4" || P == "W";
}

// A whole number of dots per inch in range, in decimal digits only.
bool Resolution(std::string_view P, int& Dpi) {
  Dpi = 0;
  if (P.empty() || P.size() > 4)
    return false;
  for (char C : P) {
    if (C < '0' || C > '9')
      return false;
    Dpi = Dpi * 10 + (C - '0');
  }
  return Dpi >= MinDpi && Dpi <= MaxDpi;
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
    Message("unknown command \"", Typed, "\"");
    return;
  }
  auto Index = static_cast<std::size_t>(Cmd);
  std::size_t Used = 1 + CmdNames[Index].Length();
  int Dpi = 0;
  std::string_view Par = Upper.View().substr(Used);
  if ((!TakesParameter(Cmd) && Upper.Length() > Used) || (Cmd == cmdRender && !RenderKind(Par)) ||
      (Cmd == cmdResolution && !Resolution(Par, Dpi))) {
    Message("syntax error \"", Typed, "\"");
    return;
  }
  if (Asserted[Index]) {
    Message("command \"", CmdNames[Index], "\" already specified");
    return;
  }
  Asserted[Index] = true;
  if (TakesParameter(Cmd))
    CmdPars[Index] = Upper.View().substr(Used);
}

void HandleFileName(const Str255& Typed) {
  if (!MainFN.Empty()) {
    Message("EPS file name already specified \"", Typed, "\"");
    return;
  }
  MainFN = Typed;
}

} // namespace

int RenderDpi() {
  int Dpi = DefaultDpi;
  if (Asserted[cmdResolution] && !Resolution(CmdPars[cmdResolution].View(), Dpi))
    Dpi = DefaultDpi;
  return Dpi;
}

void ProcessCommandLine() {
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
