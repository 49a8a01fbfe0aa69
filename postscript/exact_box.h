#pragma once

#include "command/command_line.h"

#include <string_view>

// /A: the bounding box comments of an EPS set to the box its drawing really has, as gs's
// bbox device measures it, in place. Only the box lines change; in an EPS with binary part
// the PostScript section is rewritten and the previews are copied as they stand.
void ExactBox(std::string_view FileName);
// The driver: ExactBox on the main file or on every match of its wild cards.
void FixBoxes(const CommandState& State);
