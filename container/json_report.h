#pragma once

#include "command/command_line.h"

#include <string>
#include <string_view>

// The structure report of one file as one JSON object on one line (ending LF alone): its
// name, host path, size and kind, the binary header's checksum and sections, the
// structuring comments of its PostScript, and what its previews hold.
void ShowStructureJson(std::string_view FileName);

// The object for one file, without its line end.
std::string StructureJson(std::string_view FileName);

// The JSON report (/J): one object per file of the main file's batch, nothing else on
// standard output.
void ShowInfoJson(const CommandState& State);
