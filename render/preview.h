#pragma once

// Previews rendered from a PostScript section: TIFF 6 (24-bit RGB, PackBits or
// uncompressed), TIFF 4 (1 bit, WhiteIsZero) and a placeable WMF that holds the raster as
// 24-bit bitmap records in bands. Each covers the integer bounding box at the resolution
// asked for; the rows stream from gs into strips or bands of about 8 KiB, straight into the
// output, so that memory does not grow with the page (a batch's worker holds a raster of at
// most HeldRasterLimit bytes until its job's end; a larger one has a gs of its own). Nothing
// in a preview depends on the time or the machine: the same section, kind and resolution give
// the same bytes with the same gs, on a worker or alone.

#include "dos/runtime.h"
#include "eps/dsc_model.h"
#include "render/ghostscript.h"
#include "render/gs_outcome.h"

#include <cstdint>
#include <string_view>

enum class PreviewKind : std::uint8_t { Tiff6Packbits, Tiff6Plain, Tiff4, Wmf };

// "6P", "6U", "4" or "W".
std::string_view PreviewKindName(PreviewKind Kind);
inline bool IsTiff(PreviewKind Kind) {
  return Kind != PreviewKind::Wmf;
}

// The integer box in points: lower left, upper right.
struct PreviewBox {
  std::int64_t Llx = 0, Lly = 0, Urx = 0, Ury = 0;
};

// The box that a preview covers: the comments' bounding box, real values widened to the
// integers around them. True when they give none, or none that makes a box.
[[nodiscard]] bool PreviewBoxOf(const DscModel& M, PreviewBox& Box);

// Pixels across and down: the box's size times Dpi / 72, rounded up.
std::int64_t PreviewWidth(const PreviewBox& Box, int Dpi);
std::int64_t PreviewHeight(const PreviewBox& Box, int Dpi);

// Makes the works of the batch that follows render previews of this kind at Dpi on a pool of
// gs workers (a wild-card batch; one file keeps a gs of its own), and ends them.
void StartPreviewPool(int Dpi, PreviewKind Kind);
void EndPreviewPool();

// Starts the gs of a preview over Box at Dpi ahead of RenderPreview, so that it starts up
// while the output is made, and returns once gs has passed its check (RequireGhostscript):
// the caller may then write.
void StartPreviewAhead(const PreviewBox& Box, int Dpi, PreviewKind Kind);

// Renders the section [From, From + Length) of Source over Box at Dpi and writes the preview
// at Out's current position, with the section's line of stars on StdOutput, which it ends
// (dos/star_line.h). SecLen receives the section's length (0 unless Done; the bytes
// written stay in the file past its end); when Done, Out is positioned at the section's end.
// Done, or why there is no preview (a short or unreadable raster, or what gs's run ended in).
GsOutcome RenderPreview(File& Source, std::int32_t From, std::int32_t Length, const PreviewBox& Box,
                        int Dpi, PreviewKind Kind, File& Out, std::int32_t& SecLen,
                        GsResult& Result);
