#pragma once

#include "command/command_line.h"
#include "dos/runtime.h"

#include <cstdint>
#include <string_view>

// Copies the section at Offset (Len bytes) of the open input InName into the file OutName.
// Every outcome shows in the lines printed and the file written.
void ExtractFile(File& In, std::int32_t Offset, std::int32_t Len, std::string_view InName,
                 const Path& OutName, std::string_view SecName);

// Writes the sections that /E, /T and /W ask for out of one EPS file with binary part.
void ExtractSections(const CommandState& State, std::string_view FileName);

// The extraction command: ExtractSections on the main file or on every file it matches.
void Extract(const CommandState& State);
