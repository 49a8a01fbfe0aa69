#pragma once

// What every fuzz target checks with: a property of the program that does not hold ends the
// process with a message, and libFuzzer keeps the input that did it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

[[noreturn]] inline void Broken(std::string_view What) {
  std::fprintf(stderr, "\nPROPERTY BROKEN: %.*s\n", static_cast<int>(What.size()), What.data());
  std::fflush(stderr);
  std::abort();
}

inline void Expect(bool Holds, std::string_view What) {
  if (!Holds)
    Broken(What);
}

inline std::string_view Bytes(const std::uint8_t* Data, std::size_t Size) {
  return {reinterpret_cast<const char*>(Data), Size};
}
