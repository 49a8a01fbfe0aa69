#include "command/command_line.h"

#include "dos/runtime.h"

const std::array<CmdName, cmdLast + 1> CmdNames = {"",  "I", "B", "DCS", "?", "S", "J",
                                                   "E", "T", "W", "C",   "M", "Y", "K"};

std::array<bool, cmdLast + 1> Asserted{};
std::array<Path, cmdLast + 1> CmdPars{};
Path MainFN;
bool NameTooLong = false;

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

// A name that a Path cannot hold would be cut into the name of another file.
bool TooLong(std::string_view Name) {
  if (Name.size() <= Path::Capacity())
    return false;
  Report("name too long: ", Name);
  NameTooLong = true;
  return true;
}

// Word is the whole argument, Typed its first 255 characters.
void HandleSwitch(const std::string& Word, const Str255& Typed) {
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
  if (Cmd >= cmdWithPar && TooLong(std::string_view(Word).substr(Used)))
    return;
  Asserted[Index] = true;
  if (Cmd >= cmdWithPar)
    CmdPars[Index] = Upper.View().substr(Used);
}

void HandleFileName(const std::string& Word, const Str255& Typed) {
  if (!MainFN.Empty()) {
    Report("EPS file name already specified \"", Typed, "\"");
    return;
  }
  if (!TooLong(Word))
    MainFN = Typed;
}

} // namespace

void ProcessCommandLine(bool QuietParse) {
  Quiet = QuietParse;
  Asserted.fill(false);
  CmdPars.fill(Path());
  MainFN = "";
  NameTooLong = false;
  for (int I = 1; I <= ParamCount(); ++I) {
    std::string Word = ParamStr(I);
    if (Word == "?")
      Word = "/?";
    Str255 Param = Word;
    if (!Param.Empty() && (Param.At(1) == '-' || Param.At(1) == '/'))
      HandleSwitch(Word, Param);
    else
      HandleFileName(Word, Param);
  }
  Asserted[cmdInfo] = true;
}
