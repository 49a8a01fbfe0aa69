#pragma once

// What libtiff reads of a TIFF preview: the first image's size, samples, compression and
// resolution, or why it cannot read it.

#include "dos/runtime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TIFFPreview {
  std::optional<std::string> Error; // libtiff's reason when the section is no TIFF it reads
  std::optional<std::int64_t> Width, Height, BitsPerSample, SamplesPerPixel;
  std::optional<std::string> Compression, ResolutionUnit;
  std::optional<double> XResolution, YResolution;
};

// Reads the section of F from Offset, Length bytes (cut at the end of the file, which
// holds Size bytes); F's position is left anywhere. Start holds the file's first bytes as
// read already: a section among them is read from there.
TIFFPreview ReadTIFFPreview(File& F, std::int32_t Offset, std::int32_t Length, std::int32_t Size,
                            std::string_view Start = {});

// Appends P as a JSON object.
void AppendTIFFJson(std::string& Out, const TIFFPreview& P);
