#pragma once

#include "command/command_line.h"
#include "dos/runtime.h"
#include "support/stringt.h"

#include <string>

// The DCS action: writes the main file MainFN, whose header comments name the color plates
// given by /C, /M, /Y and /K and state the first plate's bounding box, with the previews of
// /T and /W inside a binary header when either is given.
void BuildDCS(const CommandState& State);

// The part of Name before its last ":" or "\", without it; empty when it has neither.
Path DirPart(const Str255& Name);

// Writes S and then CR LF.
void PutLine(File& F, const Str255& S);

// A bounding-box value with three decimals, rounded half away from zero, then without its
// trailing zeros and point: 72, 0.5, -0 for -0.0004. Large values are written in full.
std::string NumberText(double Value);
