#include "container/output_names.h"

#include "command/batch.h"
#include "dos/runtime.h"

#include <string>

namespace {

// The name without its drive and directory, as NoDir cuts it, but never cut to a Path.
std::string_view WithoutDir(std::string_view Name) {
  std::size_t Last = Name.find_last_of(":\\");
  return Last == std::string_view::npos ? Name : Name.substr(Last + 1);
}

// The name before its first ".", as NoExt cuts it.
std::string_view WithoutExt(std::string_view Name) {
  return Name.substr(0, Name.find('.'));
}

} // namespace

std::string_view BaseOf(std::string_view Name) {
  return WithoutExt(WithoutDir(Name));
}

std::string_view NameOf(std::string_view Name) {
  return WithoutDir(Name);
}

bool DestinationName(const Path& Given, std::string_view Beside, std::string_view Base,
                     const FileExt& DefExt, Path& Name) {
  if (Given.Empty())
    return FullName(Beside, DefExt, "", Name);
  // "/" ends a directory as "\" does, since names take it as a separator.
  if (char Last = Given.At(Given.Length()); Last == ':' || Last == '\\' || Last == '/')
    return FullName(Given.Str() + std::string(Base), DefExt, "", Name);
  return FullName(Given, DefExt, Given, Name);
}

bool PreviewName(const Path& Given, std::string_view BaseName, const FileExt& Ext, Path& Name) {
  if (Given.Empty())
    return FullName(WithoutExt(BaseName), Ext, "", Name);
  return FullName(Given, Ext, Given, Name);
}

bool IsInput(const Path& Output, std::string_view Input) {
  return Output == Input || SameFile(Output, Input);
}
