// DOS names: full names, splitting, wild-card matching, device names and the command words.
// Pure logic; the drive table comes from the host side through drives.h.

#include "dos/drives.h"
#include "dos/runtime.h"

namespace {

// The separators of a name as users type it: DOS's "\" and the host's "/".
bool IsSeparator(char C) {
  return C == '\\' || C == '/';
}

// Appends the components of Text to Components, dropping "." components and letting ".."
// remove the one before (never above the root). Empty components, as in "a\\b", are
// dropped too.
void AddComponents(std::string_view Text, std::vector<std::string_view>& Components) {
  std::size_t I = 0;
  while (I <= Text.size()) {
    std::size_t J = I;
    while (J < Text.size() && !IsSeparator(Text[J]))
      ++J;
    std::string_view Component = Text.substr(I, J - I);
    if (Component == "..") {
      if (!Components.empty())
        Components.pop_back();
    } else if (!Component.empty() && Component != ".") {
      Components.push_back(Component);
    }
    I = J + 1;
  }
}

// One field of a name against one field of a pattern: "*" matches the rest of the field,
// "?" one character or the end of the field, anything else itself in either case.
bool FieldMatches(std::string_view Name, std::string_view Pattern) {
  std::size_t I = 0;
  for (char P : Pattern) {
    if (P == '*')
      return true;
    if (P == '?') {
      if (I < Name.size())
        ++I;
      continue;
    }
    if (I >= Name.size() || UpCase(Name[I]) != UpCase(P))
      return false;
    ++I;
  }
  return I == Name.size();
}

// Name and extension of a host name, split at its last "."; "." and ".." are all name.
void SplitFields(std::string_view Name, std::string_view& Base, std::string_view& Ext) {
  std::size_t Dot = Name.rfind('.');
  if (Name == "." || Name == ".." || Dot == std::string_view::npos) {
    Base = Name;
    Ext = {};
    return;
  }
  Base = Name.substr(0, Dot);
  Ext = Name.substr(Dot + 1);
}

std::vector<std::string> Params;

} // namespace

std::string ExpandName(std::string_view Name, bool KeepCase) {
  char Drive = CurrentDrive();
  std::string_view Rest = Name;
  if (Name.size() >= 2 && Name[1] == ':') {
    Drive = UpCase(Name[0]);
    Rest = Name.substr(2);
  }
  std::vector<std::string_view> Components;
  bool EndsWithSeparator = !Rest.empty() && IsSeparator(Rest.back());
  std::string Dir;
  if (Rest.empty() || !IsSeparator(Rest.front())) {
    // Relative to the drive's current directory, which then ends with a "\".
    Dir = CurrentDir(Drive);
    AddComponents(Dir, Components);
    EndsWithSeparator = EndsWithSeparator || Rest.empty();
  }
  AddComponents(Rest, Components);

  std::string Full{Drive, ':', '\\'};
  for (std::size_t I = 0; I < Components.size(); ++I) {
    if (I > 0)
      Full += '\\';
    Full += Components[I];
  }
  if (EndsWithSeparator && !Components.empty())
    Full += '\\';
  return KeepCase ? Full : UpperCase(Full);
}

std::string FExpand(std::string_view Name) {
  return ExpandName(Name, false);
}

SplitName FSplit(std::string_view Name) {
  std::size_t Last = Name.find_last_of(":\\");
  std::size_t NameStart = Last == std::string_view::npos ? 0 : Last + 1;
  std::string_view Rest = Name.substr(NameStart);
  std::size_t Dot = Rest.find('.');
  if (Dot == std::string_view::npos)
    Dot = Rest.size();
  SplitName S;
  S.Dir = BoundedString<67>(Name.substr(0, NameStart)).Str();
  S.Name = BoundedString<8>(Rest.substr(0, Dot)).Str();
  S.Ext = BoundedString<4>(Rest.substr(Dot)).Str();
  return S;
}

bool MatchesPattern(std::string_view Name, std::string_view Pattern) {
  std::string_view NameBase, NameExt, PatternBase, PatternExt;
  SplitFields(Name, NameBase, NameExt);
  SplitFields(Pattern, PatternBase, PatternExt);
  return FieldMatches(NameBase, PatternBase) && FieldMatches(NameExt, PatternExt);
}

DosDevice DeviceOf(std::string_view Name) {
  std::size_t Last = Name.find_last_of(":\\/");
  std::string_view Base = Name.substr(Last == std::string_view::npos ? 0 : Last + 1);
  Base = Base.substr(0, Base.find('.'));
  std::string Upper = UpperCase(Base);
  if (Upper == "NUL")
    return DosDevice::Nul;
  if (Upper == "CON")
    return DosDevice::Con;
  if (Upper == "PRN" || Upper == "LPT1" || Upper == "LPT2" || Upper == "LPT3")
    return DosDevice::Prn;
  return DosDevice::None;
}

void SetCommandWords(std::string_view Program, const std::vector<std::string>& Words) {
  Params.assign(1, std::string(Program));
  for (const std::string& W : Words)
    if (!W.empty())
      Params.push_back(W);
}

int ParamCount() {
  return Params.empty() ? 0 : static_cast<int>(Params.size()) - 1;
}

std::string ParamStr(int I) {
  if (I < 0 || static_cast<std::size_t>(I) >= Params.size())
    return {};
  return Params[static_cast<std::size_t>(I)];
}
