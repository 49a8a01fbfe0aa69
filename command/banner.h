#pragma once

#include <string_view>

// The first line of every run, and the help viewer's title bar.
inline constexpr std::string_view BannerLine = "VOKT 2.0A  PC EPS file utility";
