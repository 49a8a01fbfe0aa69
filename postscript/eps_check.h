#pragma once

#include "command/command_line.h"

#include <string_view>

// /V: checks a file as an EPS and changes nothing. Each finding is one line on standard
// output, "  error: ..." (the file does not conform) or "  warning: ...". The run ends with
// "N files checked, M do not conform" and the status 1 when M is not 0.
// CheckEPS returns true when the file does not conform.
[[nodiscard]] bool CheckEPS(std::string_view FileName);
void CheckFiles(const CommandState& State);
