/*
 * Edits DOS-style names in place and converts or trims plain text. The name functions change the
 * Path they are given, while the others leave their input alone.
 */
#include "support/stringt.h"

void PutExt(Path& Name, const FileExt& Ext) {
  // The whole path is searched, so a dot in a folder name also counts: A.B\FILE gets no extension.
  if (Name.View().find('.') != std::string_view::npos)
    return;
  Name.Append('.');
  Name.Append(Ext.View());
}

void NoDir(Path& Name) {
  std::string_view V = Name.View();
  std::size_t Last = V.find_last_of(":\\");
  // V views Name's own characters; the copy runs forward to lower positions, so the overlap does
  // no harm.
  if (Last != std::string_view::npos)
    Name = V.substr(Last + 1);
}

void NoExt(Path& Name) {
  std::size_t Dot = Name.View().find('.');
  if (Dot != std::string_view::npos)
    Name.Truncate(Dot);
}

bool HasWildCards(std::string_view S) {
  return S.find_first_of("?*") != std::string_view::npos;
}

char UpCase(char C) {
  return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

char LoCase(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

std::string UpperCase(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    C = UpCase(C);
  return R;
}

std::string LowerCase(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    C = LoCase(C);
  return R;
}

std::string_view TrimBlanks(std::string_view S) {
  auto Blank = [](char C) { return C == ' ' || C == '\t'; };
  while (!S.empty() && Blank(S.front()))
    S.remove_prefix(1);
  while (!S.empty() && Blank(S.back()))
    S.remove_suffix(1);
  return S;
}
