#pragma once

// A strict reader of one JSON text (RFC 8259): the check that what the JSON report writes
// parses, for the unit tests and the fuzz target. It decides only whether the text is
// valid, with its strings well-formed UTF-8.

#include <string_view>

bool ValidJson(std::string_view Text);
