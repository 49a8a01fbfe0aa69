#pragma once

#include "support/stringt.h"

#include <string_view>

// How the actions that write a file name it from what the command line gives.

// The destination as typed: a drive or a directory (ending in ":" or "\") receives Base
// there, any other name is the destination itself, and nothing at all means Beside. Then
// expanded, with DefExt when it has no extension.
Path DestinationName(const Path& Given, const Path& Beside, const Path& Base,
                     const FileExt& DefExt);

// A preview without a name is looked for with the base name of BaseName (its name without
// the extension, in its folder); a named one is taken as typed, even when it is only a
// drive or a directory. Then the default extension if the name has none.
Path PreviewName(const Path& Given, std::string_view BaseName, const FileExt& Ext);

// Whether creating Output would empty the input Input: the same text, or the same file
// under another name (a drive that shares the folder, a link).
bool IsInput(const Path& Output, std::string_view Input);
