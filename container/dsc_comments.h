#pragma once

// What the structuring comments of a PostScript text say about it: the header's version
// line and comments, and for each header value deferred with "(atend)" the value that the
// trailer gives. Pure code over bytes already read; json_report.cpp reads the windows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How much of a text is looked at: the header's first bytes and the trailer's last.
inline constexpr std::size_t DscWindow = 65536;

using DscBox = std::array<double, 4>;

struct DscPlate {
  std::string Color;
  std::optional<std::string> File;    // a plate in a file of its own
  std::optional<std::int64_t> Offset; // a plate inside this file (DCS 2 single file)
  std::optional<std::int64_t> Size;
};

struct DscComments {
  bool PostScript = false; // the text's first line begins with "%!"
  std::optional<std::string> Version, Epsf;
  std::optional<DscBox> BoundingBox, HiResBoundingBox;
  std::vector<std::string> Deferred; // keywords whose header value is "(atend)", in order
  std::optional<std::string> Creator, Title, CreationDate;
  std::optional<std::int64_t> LanguageLevel, Pages;
  std::vector<DscPlate> Plates;
};

// Reads the header: from the first line to "%%EndComments", or to the first line that does
// not begin with "%". Head holds the text's first bytes; Whole says that it is the whole
// text, so that a last line without line end is complete rather than cut.
DscComments ReadDscHeader(std::string_view Head, bool Whole);

// Fills the values that the header deferred or did not give from the trailer: the lines
// after the last "%%Trailer" of Tail, the text's last bytes, the last of each counting.
// Whole says that Tail is the whole text; otherwise its first line may be cut and is
// not looked at.
void ReadDscTrailer(std::string_view Tail, bool Whole, DscComments& D);

// Appends D as a JSON object.
void AppendDscJson(std::string& Out, const DscComments& D);
