// ProcessCommandLine over arbitrary argument lists, against the parser's rules written out
// here once more; then FExpand over every name it kept, which must give a full name that
// expands to itself.

#include "command/command_line.h"
#include "dos/drives.h"
#include "fuzz/fuzz_drive.h"

#include <array>
#include <vector>

namespace {

struct State {
  std::array<bool, cmdLast + 1> Asserted{};
  std::array<std::string, cmdLast + 1> Pars{};
  std::string Main;
  std::string Err;
  bool TooLong = false;
};

const char* const Letters[cmdLast + 1] = {"",  "I", "B", "DCS", "?", "S", "E", "T", "W",
                                          "C", "M", "Y", "K",   "R", "P", "A", "V", "J"};

// /R takes a preview kind.
bool BadKind(int Cmd, const std::string& P) {
  return Cmd == cmdRender && !(P.empty() || P == "6P" || P == "6U" || P == "4" || P == "W");
}

// /P takes a resolution from 1 to 2400 in at most four digits.
bool BadDpi(int Cmd, const std::string& P) {
  if (Cmd != cmdResolution)
    return false;
  if (P.empty() || P.size() > 4 || P.find_first_not_of("0123456789") != std::string::npos)
    return true;
  const int Dpi = std::stoi(P);
  return Dpi < 1 || Dpi > 2400;
}

std::string Upper(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z')
      C = static_cast<char>(C - 32);
  return S;
}

// The words as the host hands them over: the input cut at its NUL bytes, which no argument
// can hold; blanks and control characters are characters of a word.
std::vector<std::string> Words(std::string_view Input) {
  std::vector<std::string> Out;
  for (std::size_t At = 0; At <= Input.size();) {
    const std::size_t End = std::min(Input.find('\0', At), Input.size());
    Out.emplace_back(Input.substr(At, End - At));
    At = End + 1;
  }
  return Out;
}

State Model(const std::vector<std::string>& Arguments) {
  State S;
  // A name longer than 64 characters is reported whole, as it was given, and not kept.
  auto TooLong = [&S](const std::string& Name) {
    if (Name.size() <= 64)
      return false;
    S.Err += "VOKT: name too long: " + Name + "\r\n";
    S.TooLong = true;
    return true;
  };
  for (std::string Whole : Arguments) {
    if (Whole.empty())
      continue;
    if (Whole == "?")
      Whole = "/?";
    const std::string W = Whole.substr(0, 255);
    if (W[0] != '/' && W[0] != '-') {
      if (!S.Main.empty())
        S.Err += "VOKT: EPS file name already specified \"" + W + "\"\r\n";
      else if (!TooLong(Whole))
        S.Main = W;
      continue;
    }
    const std::string U = Upper(W);
    int Cmd = cmdLast;
    while (Cmd >= cmdFirst && U.compare(1, std::string(Letters[Cmd]).size(), Letters[Cmd]) != 0)
      --Cmd;
    const auto Index = static_cast<std::size_t>(Cmd);
    const std::size_t Used = 1 + std::string(Letters[Cmd > 0 ? Cmd : 0]).size();
    if (Cmd < cmdFirst && (U.substr(1) == "H" || U.substr(1) == "-H" || U.substr(1) == "HELP"))
      S.Err += "VOKT: unknown command \"" + W + "\": for help, type vokt --help or vokt '?'\r\n";
    else if (Cmd < cmdFirst)
      S.Err += "VOKT: unknown command \"" + W + "\"\r\n";
    else if ((!(Cmd >= cmdWithPar && Cmd <= cmdResolution) && U.size() > Used) ||
             BadKind(Cmd, U.substr(Used)))
      S.Err += "VOKT: syntax error \"" + W + "\"\r\n";
    else if (BadDpi(Cmd, U.substr(Used)))
      S.Err += "VOKT: /P takes a resolution of 1 to 2400 dpi, not \"" + W.substr(Used) + "\"\r\n";
    else if (S.Asserted[Index])
      S.Err += std::string("VOKT: command \"") + Letters[Cmd] + "\" already specified\r\n";
    else if (Cmd >= cmdWithPar && TooLong(Whole.substr(Used)))
      continue;
    else {
      S.Asserted[Index] = true;
      if (Cmd >= cmdWithPar && Cmd <= cmdResolution)
        S.Pars[Index] = U.substr(Used);
    }
  }
  S.Asserted[cmdInfo] = true;
  return S;
}

void CheckFullName(std::string_view Name) {
  const std::string Full = FExpand(Name);
  Expect(Full.size() >= 3 && Full[1] == ':' && Full[2] == '\\', "a full name's drive and root");
  // The drive is whatever character stands before the colon (a strange one is a drive
  // without a disk); the rest has no small letters and only "\\" between components.
  Expect(Full.find_first_of("abcdefghijklmnopqrstuvwxyz/", 1) == std::string::npos,
         "a full name with small letters or a slash");
  Expect(Full.find("\\\\") == std::string::npos, "a full name with an empty component");
  for (std::string_view Dots : {"\\.\\", "\\..\\"})
    Expect((Full + "\\").find(Dots) == std::string::npos, "a full name with dot components");
  Expect(FExpand(Full) == Full, "a full name that does not expand to itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool Ready = (OpenFuzzDrive(), true);
  (void)Ready;
  const std::vector<std::string> Arguments = Words(Bytes(Data, Size));
  SetCommandWords("vokt", Arguments);
  BeginPrinting();
  const CommandState Got = ProcessCommandLine();
  const Printed P = EndPrinting();
  const State Want = Model(Arguments);
  Expect(P.Out.empty() && P.Err.empty(), "the parser wrote something");
  std::string Err;
  for (const std::string& E : Got.Errors)
    Err += "VOKT: " + E + "\r\n";
  Expect(Err == Want.Err, "the parser's messages");
  Expect(Got.MainFN.View() == Want.Main, "MainFN");
  Expect(Got.NameTooLong == Want.TooLong, "NameTooLong");
  for (int Cmd = cmdFirst; Cmd <= cmdLast; ++Cmd) {
    const auto I = static_cast<std::size_t>(Cmd);
    Expect(Got.Asserted[I] == Want.Asserted[I], "a flag of Asserted");
    Expect(Got.CmdPars[I].View() == Want.Pars[I], "a parameter");
  }
  CheckFullName(Got.MainFN.View());
  for (int Cmd = cmdWithPar; Cmd <= cmdLast; ++Cmd)
    CheckFullName(Got.CmdPars[static_cast<std::size_t>(Cmd)].View());
  return 0;
}
