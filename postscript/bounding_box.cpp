#include "postscript/bounding_box.h"

#include "command/batch.h"
#include "eps/dsc_model.h"
#include "eps/eps_header.h"

#include <algorithm>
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
  HeaderBytes Bytes{};
  std::int32_t Got = 0;
  BlockRead(F, Bytes.data(), EPSHeaderSize, Got);
  const EPSHeader Header = DecodeHeader(Bytes);
  const bool Binary = Got == EPSHeaderSize && Header.Marker == EPSMarker;
  // The PostScript section, as far as the file holds it.
  std::int64_t From = 0, Length = Size;
  if (Binary) {
    From = std::clamp<std::int64_t>(Header.PSOffset, 0, Size);
    Length = std::clamp<std::int64_t>(Header.PSLen, 0, Size - From);
  }
  DscModel M;
  if (Got == EPSHeaderSize)
    M = ReadDsc(F, From, Length, DscPolicy{});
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
