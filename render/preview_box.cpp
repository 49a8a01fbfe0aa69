/*
 * Turns the comments' bounding box into whole points, then into the pixel counts that size both
 * gs's page and the preview.
 */
#include "render/preview.h"

#include <cmath>
#include <optional>

bool PreviewBoxOf(const DscModel& M, PreviewBox& Box) {
  const std::optional<DscBox> V = DscBoxOf(M, DscKey::BoundingBox);
  if (!V)
    return true;
  for (double X : *V)
    if (std::fabs(X) > 1e7)
      return true;
  // Real values are widened to the integers around them.
  Box = {static_cast<std::int64_t>(std::floor((*V)[0])),
         static_cast<std::int64_t>(std::floor((*V)[1])),
         static_cast<std::int64_t>(std::ceil((*V)[2])),
         static_cast<std::int64_t>(std::ceil((*V)[3]))};
  return Box.Urx <= Box.Llx || Box.Ury <= Box.Lly;
}

std::int64_t PreviewWidth(const PreviewBox& Box, int Dpi) {
  // Adding 71 rounds the division up: 100 points at 300 dpi give 30071 / 72 = 417 pixels, where
  // 30000 / 72 would give 416.
  return ((Box.Urx - Box.Llx) * Dpi + 71) / 72;
}

std::int64_t PreviewHeight(const PreviewBox& Box, int Dpi) {
  return ((Box.Ury - Box.Lly) * Dpi + 71) / 72;
}
