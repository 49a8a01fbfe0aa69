#include "command/command_line.h"

#include "dos/runtime.h"

#include <utility>

const std::array<CmdName, cmdLast + 1> CmdNames = {"",  "I", "B", "DCS", "?", "S", "E", "T", "W",
                                                   "C", "M", "Y", "K",   "R", "P", "A", "V", "J"};

namespace {

void Report(CommandState& S, std::string Text) {
  S.Errors.push_back(std::move(Text));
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
bool TooLong(CommandState& S, std::string_view Name) {
  if (Name.size() <= Path::Capacity())
    return false;
  Report(S, "name too long: " + std::string(Name));
  S.NameTooLong = true;
  return true;
}

// Word is the whole argument, Typed its first 255 characters.
void HandleSwitch(CommandState& S, const std::string& Word, const Str255& Typed) {
  Str255 Upper = Typed;
  CapS(Upper);
  int Cmd = MatchCommand(Upper);
  if (Cmd == cmdNone && HelpAsked(Upper)) {
    Report(S, "unknown command \"" + Typed.Str() + "\": for help, type vokt --help or vokt '?'");
    S.HelpPointed = true;
    return;
  }
  if (Cmd == cmdNone) {
    Report(S, "unknown command \"" + Typed.Str() + "\"");
    return;
  }
  auto Index = static_cast<std::size_t>(Cmd);
  std::size_t Used = 1 + CmdNames[Index].Length();
  std::string_view Par = Upper.View().substr(Used);
  RenderKind K = RenderKind::Tiff6Packbits;
  int D = DefaultDpi;
  if ((!TakesParameter(Cmd) && Upper.Length() > Used) || (Cmd == cmdRender && !ReadKind(Par, K))) {
    Report(S, "syntax error \"" + Typed.Str() + "\"");
    return;
  }
  if (Cmd == cmdResolution && !ReadDpi(Par, D)) {
    Report(S, "/P takes a resolution of " + std::to_string(MinDpi) + " to " +
                  std::to_string(MaxDpi) + " dpi, not \"" + std::string(Typed.View().substr(Used)) +
                  "\"");
    return;
  }
  if (S.Asserted[Index]) {
    Report(S, "command \"" + CmdNames[Index].Str() + "\" already specified");
    return;
  }
  if (Cmd >= cmdWithPar && TooLong(S, std::string_view(Word).substr(Used)))
    return;
  S.Asserted[Index] = true;
  if (TakesParameter(Cmd))
    S.CmdPars[Index] = Upper.View().substr(Used);
  if (Cmd == cmdRender)
    S.Kind = K;
  if (Cmd == cmdResolution)
    S.Dpi = D;
}

void HandleFileName(CommandState& S, const std::string& Word, const Str255& Typed) {
  if (!S.MainFN.Empty()) {
    Report(S, "EPS file name already specified \"" + Typed.Str() + "\"");
    return;
  }
  if (!TooLong(S, Word))
    S.MainFN = Typed;
}

bool Extraction(const CommandState& S) {
  return S.Asserted[cmdExtractPS] || S.Asserted[cmdExtractTIFF] || S.Asserted[cmdExtractWMF];
}

} // namespace

CommandState ProcessCommandLine() {
  CommandState S;
  for (int I = 1; I <= ParamCount(); ++I) {
    std::string Word = ParamStr(I);
    if (Word == "?")
      Word = "/?";
    Str255 Param = Word;
    if (!Param.Empty() && (Param.At(1) == '-' || Param.At(1) == '/'))
      HandleSwitch(S, Word, Param);
    else
      HandleFileName(S, Word, Param);
  }
  S.Asserted[cmdInfo] = true;
  return S;
}

Action ChosenAction(const CommandState& S) {
  if (S.Asserted[cmdHelp])
    return Action::Help;
  if (S.Asserted[cmdBuild])
    return Action::Build;
  if (S.Asserted[cmdBuildDCS])
    return Action::BuildDCS;
  if (Extraction(S))
    return Action::Extract;
  if (S.Asserted[cmdAtStart])
    return Action::MoveComments;
  if (S.Asserted[cmdExactBox])
    return Action::ExactBox;
  if (S.Asserted[cmdCheck])
    return Action::Check;
  return S.Asserted[cmdJson] ? Action::ReportJson : Action::Report;
}

bool WritesFiles(Action A) {
  switch (A) {
  case Action::Build:
  case Action::BuildDCS:
  case Action::Extract:
  case Action::MoveComments:
  case Action::ExactBox:
    return true;
  case Action::Help:
  case Action::Check:
  case Action::ReportJson:
  case Action::Report:
    break;
  }
  return false;
}
