#pragma once

// The full help: the user manual that the pager shows and prints.

#include <cstdint>
#include <span>
#include <string_view>

// A 16-bit count of lines, low byte first, then the lines back to back, each one length
// byte and that many characters.
extern const std::span<const unsigned char> HelpLines;

// How many lines the help has.
inline constexpr std::uint16_t HelpLineCount = 330;

// The number of lines, as the table tells it (HelpLineCount).
std::uint16_t NMessages();

// Line N (from 1) inside the constant text: a reference to its length byte, which its
// characters follow. Null when there is no line N. Callers only read through it.
const unsigned char* MessagePtr(std::uint16_t N);

// The characters of a line that MessagePtr gave; null reads as the empty string.
std::string_view LineText(const unsigned char* P);
