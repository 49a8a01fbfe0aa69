#include "postscript/bounding_box.h"

#include "command/batch.h"
#include "eps/dsc_model.h"
#include "eps/eps_layout.h"

#include <cstdint>

bool ReadBoundingBox(const Path& Name, BBox& Box) {
  File F;
  if (OpenOrReport(F, Name, Access::ReadOnly))
    return true;
  // A pipe or a device would be read until someone writes or closes it; a file that the
  // 32-bit positions cannot reach to its end cannot be read to its trailer.
  if (!IsDiskFile(F)) {
    Message(Name, " is not a regular file");
    Close(F);
    return true;
  }
  const std::int32_t Size = FileSize(F);
  if (Size == INT32_MAX) {
    Message(Name, " is too large: an EPS file with binary part ends by byte ", INT32_MAX);
    Close(F);
    return true;
  }
  // A file shorter than a binary header is not taken for PostScript; behind a binary
  // header, the PostScript section as far as the file holds it.
  const EPSLayout L = ReadLayout(F);
  DscModel M;
  if (Size >= EPSHeaderSize)
    M = ReadDsc(F, L.PostScript.Offset, L.PostScript.Length, DscPolicy{});
  if (!M.PostScript) {
    Message(Name, " is not a PostScript file");
    Close(F);
    return true;
  }
  Close(F);
  if (!M[DscKey::BoundingBox].Header.Given()) {
    Box = DefaultBox;
    return false;
  }
  const std::optional<DscBox> Read = DscBoxOf(M, DscKey::BoundingBox);
  Box = Read ? BBox{*Read} : NoBox;
  return false;
}
