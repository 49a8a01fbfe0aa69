#pragma once

#include "support/stringt.h"

#include <string_view>

// How the actions that write a file name it from what the command line gives. Names are
// never cut: one that would not fit in a Path is reported ("name too long") and the
// function returns true, since a cut name would be another file.

// The last component of a full name without its extension (Name holds no "." before it),
// and the last component whole.
std::string_view BaseOf(std::string_view Name);
std::string_view NameOf(std::string_view Name);

// The destination as typed: a drive or a directory (ending in ":", "\" or "/") receives
// Base there, any other name is the destination itself, and nothing at all means Beside.
// Then expanded, with DefExt when it has no extension, into Name.
[[nodiscard]] bool DestinationName(const Path& Given, std::string_view Beside,
                                   std::string_view Base, const FileExt& DefExt, Path& Name);

// A preview without a name is looked for with the base name of BaseName (its name without
// the extension, in its folder); a named one is taken as typed, even when it is only a
// drive or a directory. Then the default extension if the name has none, into Name.
[[nodiscard]] bool PreviewName(const Path& Given, std::string_view BaseName, const FileExt& Ext,
                               Path& Name);

// Whether creating Output would empty the input Input: the same text, or the same file
// under another name (a drive that shares the folder, a link).
bool IsInput(const Path& Output, std::string_view Input);
