#pragma once

#include "command/command_line.h"

#include <string_view>

// Builds one EPS with binary part, named from MainFN, out of the PostScript source
// SourceName (a full name) and the previews that /T and /W name or imply.
void BuildOneEPS(const CommandState& State, std::string_view SourceName);

// The build command: checks what the command line supplies, then BuildOneEPS for the
// source or for every file its wild cards match.
void BuildEPS(const CommandState& State);
