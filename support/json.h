#pragma once

// Writing JSON text (RFC 8259) from the bytes that files hold: whatever they are, the
// result is valid JSON.

#include <cstdint>
#include <string>
#include <string_view>

// Appends Bytes as a JSON string, quotes included. Well-formed UTF-8 stays as it is; every
// other byte is taken as Latin-1 (0xE9 becomes U+00E9), since old files carry their texts
// in single-byte code pages. Control characters, NUL and DEL among them, are escaped.
void AppendJsonString(std::string& Out, std::string_view Bytes);

// Appends a finite number in its shortest form that reads back to the same value, -0 as 0.
void AppendJsonNumber(std::string& Out, double V);
void AppendJsonNumber(std::string& Out, std::int64_t V);
