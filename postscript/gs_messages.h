#pragma once

#include "render/bbox.h"

#include <string_view>

// Reports why the box of FileName could not be measured, with What (what that leaves as it
// was) after the message, and returns true; false when it was measured.
[[nodiscard]] bool MeasureRefused(const Measured& M, std::string_view FileName,
                                  std::string_view What);
