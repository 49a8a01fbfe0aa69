#include "command/command_line.h"

#include "dos/runtime.h"

const std::array<CmdName, cmdLast + 1> CmdNames = {"",  "I", "B", "DCS", "?", "S", "E", "T", "W",
                                                   "C", "M", "Y", "K",   "R", "P", "A", "V", "J"};

std::array<bool, cmdLast + 1> Asserted{};
std::array<Path, cmdLast + 1> CmdPars{};
Path MainFN;
bool NameTooLong = false;
bool CommandLineErrors = false;
bool HelpPointed = false;

namespace {

bool Quiet = false;
RenderKind Kind = RenderKind::Tiff6Packbits;
int Dpi = DefaultDpi;

template <typename... Args> void Report(const Args&... A) {
  CommandLineErrors = true;
  if (!Quiet)
    Message(A...);
}

// The kind that /R names, in capitals; the empty one is the default. False for none.
bool ReadKind(std::string_view P, RenderKind& K) {
  if (P.empty() || P == "6P")
    K = RenderKind::Tiff6Packbits;
  else if (P == "6U")
    K = RenderKind::Tiff6Plain;
  else if (P == "4")
    K = RenderKind::Tiff4;
  else if (P == "W")
    K = RenderKind::Wmf;
  else
    return false;
  return true;
}

// A whole number of dots per inch in range, in at most four decimal digits.
bool ReadDpi(std::string_view P, int& D) {
  D = 0;
  if (P.empty() || P.size() > 4)
    return false;
  for (char C : P) {
    if (C < '0' || C > '9')
      return false;
    D = D * 10 + (C - '0');
  }
  return D >= MinDpi && D <= MaxDpi;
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

// The ways other programs are asked for their help: -h, /h, --h, -help, /help, in any case
// (--help itself is taken before any parsing).
bool HelpAsked(const Str255& Switch) {
  const std::string_view After = Switch.View().substr(1);
  return After == "H" || After == "-H" || After == "HELP";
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
  if (Cmd == cmdNone && HelpAsked(Upper)) {
    Report("unknown command \"", Typed, "\": for help, type vokt --help or vokt '?'");
    HelpPointed = true;
    return;
  }
  if (Cmd == cmdNone) {
    Report("unknown command \"", Typed, "\"");
    return;
  }
  auto Index = static_cast<std::size_t>(Cmd);
  std::size_t Used = 1 + CmdNames[Index].Length();
  std::string_view Par = Upper.View().substr(Used);
  RenderKind K = RenderKind::Tiff6Packbits;
  int D = DefaultDpi;
  if ((!TakesParameter(Cmd) && Upper.Length() > Used) || (Cmd == cmdRender && !ReadKind(Par, K))) {
    Report("syntax error \"", Typed, "\"");
    return;
  }
  if (Cmd == cmdResolution && !ReadDpi(Par, D)) {
    Report("/P takes a resolution of ", MinDpi, " to ", MaxDpi, " dpi, not \"",
           Typed.View().substr(Used), "\"");
    return;
  }
  if (Asserted[Index]) {
    Report("command \"", CmdNames[Index], "\" already specified");
    return;
  }
  if (Cmd >= cmdWithPar && TooLong(std::string_view(Word).substr(Used)))
    return;
  Asserted[Index] = true;
  if (TakesParameter(Cmd))
    CmdPars[Index] = Upper.View().substr(Used);
  if (Cmd == cmdRender)
    Kind = K;
  if (Cmd == cmdResolution)
    Dpi = D;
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

RenderKind RenderKindOf() {
  return Kind;
}

int RenderDpi() {
  return Dpi;
}

void ProcessCommandLine(bool QuietParse) {
  Quiet = QuietParse;
  Asserted.fill(false);
  CmdPars.fill(Path());
  MainFN = "";
  NameTooLong = false;
  CommandLineErrors = false;
  HelpPointed = false;
  Kind = RenderKind::Tiff6Packbits;
  Dpi = DefaultDpi;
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
