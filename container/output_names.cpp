#include "container/output_names.h"

#include "dos/runtime.h"

Path DestinationName(const Path& Given, const Path& Beside, const Path& Base,
                     const FileExt& DefExt) {
  Path Name = Given;
  if (Given.Empty()) {
    Name = Beside;
  } else if (char Last = Given.At(Given.Length()); Last == ':' || Last == '\\') {
    Name.Append(Base.View());
  }
  Name = FExpand(Name);
  PutExt(Name, DefExt);
  return Name;
}

Path PreviewName(const Path& Given, std::string_view BaseName, const FileExt& Ext) {
  Path Name;
  if (Given.Empty()) {
    Name = BaseName;
    NoExt(Name);
  } else {
    Name = FExpand(Given);
  }
  PutExt(Name, Ext);
  return Name;
}

bool IsInput(const Path& Output, std::string_view Input) {
  return Output == Input || SameFile(Output, Input);
}
