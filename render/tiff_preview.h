#pragma once

// TIFF previews written with libtiff (render/libtiff.h, over the section), little-endian, one
// image, strips of about 8 KiB, the resolution in pixels per inch, and no date, time or
// software tag, so that the bytes depend only on the pixels and the settings.

#include "render/preview.h"
#include "render/section_out.h"

#include <cstdint>
#include <memory>

struct TiffPreview;

struct TiffDeleter {
  void operator()(TiffPreview* T) const;
};
using TiffHandle = std::unique_ptr<TiffPreview, TiffDeleter>;

// Starts the image in S: RGB (PackBits or not) or 1 bit WhiteIsZero, as Kind says.
TiffHandle StartTiff(SectionOut& S, PreviewKind Kind, std::int64_t Width, std::int64_t Height,
                     int Dpi);
// One row, top row first (RGB bytes, or 1 bit per pixel with 1 for black); false on failure.
[[nodiscard]] bool TiffRow(TiffPreview& T, const unsigned char* Row);
// Writes the directory; false on failure.
[[nodiscard]] bool FinishTiff(TiffHandle T);
