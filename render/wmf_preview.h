#pragma once

// A placeable WMF preview: the placeable header gives the box in pixels and the pixels per
// inch, and the raster follows as StretchDIB records of 24-bit bitmaps, one per band of
// rows (and per tile of columns on a very wide page), none larger than about 64 KiB, which
// every reader of metafiles takes. Sizes of 32768 pixels or more on a side do not fit its
// 16-bit coordinates.

#include "render/section_out.h"

#include <cstdint>
#include <memory>

inline constexpr std::int64_t WmfSideLimit = 32767;

struct WmfPreview;
struct WmfDeleter {
  void operator()(WmfPreview* W) const;
};
using WmfHandle = std::unique_ptr<WmfPreview, WmfDeleter>;

// Writes the headers and the set-up records into S.
WmfHandle StartWmf(SectionOut& S, std::int64_t Width, std::int64_t Height, int Dpi);
// One row of RGB bytes, top row first; false on failure.
[[nodiscard]] bool WmfRow(WmfPreview& W, const unsigned char* Row);
// Writes the last band and the end record; false on failure.
[[nodiscard]] bool FinishWmf(WmfHandle W);
