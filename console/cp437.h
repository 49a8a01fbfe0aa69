#pragma once

// The PC's character set (code page 437) on a terminal that speaks Unicode or only ASCII.

#include <array>
#include <cstdint>
#include <string>

extern const std::array<char16_t, 256> Cp437Unicode;

// Appends the glyph of C: its UTF-8 bytes, or on an ASCII terminal the nearest printable
// ASCII character. Never a control byte.
void AppendGlyph(std::string& Out, std::uint8_t C, bool Utf8);

// The byte 128 to 255 whose glyph is U, or -1 when the character set has none.
int Cp437FromUnicode(char32_t U);
