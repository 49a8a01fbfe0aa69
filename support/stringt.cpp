#include "support/stringt.h"

void PutExt(Path& Name, const FileExt& Ext) {
  if (Name.View().find('.') != std::string_view::npos)
    return;
  Name.Append('.');
  Name.Append(Ext.View());
}

void NoDir(Path& Name) {
  std::string_view V = Name.View();
  std::size_t Last = V.find_last_of(":\\");
  if (Last != std::string_view::npos)
    Name = V.substr(Last + 1);
}

void NoExt(Path& Name) {
  std::size_t Dot = Name.View().find('.');
  if (Dot != std::string_view::npos)
    Name.Truncate(Dot);
}

bool HasWildCards(const Path& Name) {
  return Name.View().find_first_of("?*") != std::string_view::npos;
}
