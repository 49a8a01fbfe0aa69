#pragma once

#include "command/command_line.h"

#include <string_view>

// Prints where the sections of one EPS file with binary part lie, and which are corrupted.
void ShowStructure(std::string_view FileName);

// The default action: the structure report of the main file, or of every file it matches.
void ShowInfo(const CommandState& State);
