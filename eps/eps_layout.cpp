/*
 * Works out where the parts of an EPS file lie, and records those places while one is written. For
 * writing, BeginBinaryEPS reserves the header's 30 bytes, each BeginSection and EndSection pair
 * fills in a place, and EndBinaryEPS must come last to store them.
 */
#include "eps/eps_layout.h"

#include <algorithm>

EPSSection HeldPart(std::int32_t Offset, std::int32_t Length, std::int32_t Size) {
  if (Offset < 0 || Offset >= Size || Length <= 0)
    return {};
  return {Offset,
          static_cast<std::int32_t>(std::min<std::int64_t>(Length, std::int64_t{Size} - Offset))};
}

EPSLayout ReadLayout(File& F) {
  EPSLayout L;
  L.Size = FileSize(F);
  L.PostScript = {0, L.Size};
  if (L.Size < EPSHeaderSize)
    return L;
  HeaderBytes Bytes{};
  Seek(F, 0);
  BlockRead(F, Bytes.data(), EPSHeaderSize);
  const EPSHeader H = DecodeHeader(Bytes);
  return H.Marker == EPSMarker ? LayoutOf(H, L.Size) : L;
}

EPSLayout LayoutOf(const EPSHeader& H, std::int32_t Size) {
  EPSLayout L;
  L.Size = Size;
  L.Binary = true;
  L.Header = H;
  // The two tests differ: HeldPart accepts an offset inside the header and cuts a long section, so
  // PostScript can be nonempty while PostScriptOutside is true. With Size 1000, offset 900 and
  // length 500 it holds 100 bytes.
  L.PostScript = HeldPart(H.PSOffset, H.PSLen, Size);
  L.PostScriptOutside = H.PSLen <= 0 || SectionCorrupted(H.PSOffset, H.PSLen, Size);
  // A negative length is no section, even where its end stays above the header.
  L.PreviewOutside = H.TIFFLen < 0 || H.WMFLen < 0 ||
                     (H.TIFFLen != 0 && SectionCorrupted(H.TIFFOffset, H.TIFFLen, Size)) ||
                     (H.WMFLen != 0 && SectionCorrupted(H.WMFOffset, H.WMFLen, Size));
  return L;
}

void BeginBinaryEPS(File& Out, EPSHeader& H, std::int32_t PSOffset) {
  H = ProvisionalHeader();
  H.PSOffset = PSOffset;
  WriteHeader(Out, H);
}

void BeginSection(File& Out, std::int32_t& Offset) {
  Offset = FilePos(Out);
}

void EndSection(File& Out, std::int32_t Offset, std::int32_t& Length) {
  Length = FilePos(Out) - Offset;
}

void EndBinaryEPS(File& Out, const EPSHeader& H) {
  Seek(Out, 0);
  WriteHeader(Out, H);
}
