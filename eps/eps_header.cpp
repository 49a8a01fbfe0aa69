/*
 * Converts the binary header between its 30 file bytes and EPSHeader, and tests whether a section
 * fits its file. Decoding and encoding use the same fixed byte positions, so a change to one needs
 * the same change in the other. ReadHeader decodes first and judges by the marker afterwards;
 * without a header it looks at the file's start again to choose its message.
 */
#include "eps/eps_header.h"

namespace {

// Built up unsigned, lowest byte first, so that the top byte can be shifted into the sign bit: C5
// D0 D3 C6 gives 0xC6D3D0C5, a negative Marker equal to EPSMarker.
std::int32_t Get32(const HeaderBytes& B, std::size_t At) {
  std::uint32_t V = 0;
  for (std::size_t I = 0; I < 4; ++I)
    V |= static_cast<std::uint32_t>(B[At + I]) << (8 * I);
  return static_cast<std::int32_t>(V);
}

void Put32(HeaderBytes& B, std::size_t At, std::int32_t Value) {
  auto V = static_cast<std::uint32_t>(Value);
  for (std::size_t I = 0; I < 4; ++I)
    B[At + I] = static_cast<unsigned char>((V >> (8 * I)) & 0xFFu);
}

} // namespace

EPSHeader DecodeHeader(const HeaderBytes& Bytes) {
  EPSHeader H;
  H.Marker = Get32(Bytes, 0);
  H.PSOffset = Get32(Bytes, 4);
  H.PSLen = Get32(Bytes, 8);
  H.WMFOffset = Get32(Bytes, 12);
  H.WMFLen = Get32(Bytes, 16);
  H.TIFFOffset = Get32(Bytes, 20);
  H.TIFFLen = Get32(Bytes, 24);
  H.Checksum = static_cast<std::uint16_t>(Bytes[28] | (Bytes[29] << 8));
  return H;
}

HeaderBytes EncodeHeader(const EPSHeader& H) {
  HeaderBytes B{};
  Put32(B, 0, H.Marker);
  Put32(B, 4, H.PSOffset);
  Put32(B, 8, H.PSLen);
  Put32(B, 12, H.WMFOffset);
  Put32(B, 16, H.WMFLen);
  Put32(B, 20, H.TIFFOffset);
  Put32(B, 24, H.TIFFLen);
  B[28] = static_cast<unsigned char>(H.Checksum & 0xFFu);
  B[29] = static_cast<unsigned char>(H.Checksum >> 8);
  return B;
}

// In 64 bits, O + L cannot overflow.
bool SectionCorrupted(std::int32_t Offset, std::int32_t Length, std::int64_t Size) {
  if (Offset < EPSHeaderSize || Offset > Size - 1)
    return true;
  const std::int64_t End = static_cast<std::int64_t>(Offset) + Length;
  // With Size 1000 and Offset 900, a Length of 100 ends at 1000 and passes, while 101 does not.
  // Offset 100 with Length -50 ends at 50 and passes too, so callers that care test the sign
  // themselves.
  return End < EPSHeaderSize || End > Size;
}

EPSHeader ProvisionalHeader() {
  EPSHeader H;
  H.Marker = EPSMarker;
  H.Checksum = 0xFFFF;
  return H;
}

void WriteHeader(File& F, const EPSHeader& H) {
  HeaderBytes B = EncodeHeader(H);
  BlockWrite(F, B.data(), EPSHeaderSize);
}

bool ReadHeader(std::string_view FileName, File& F, EPSHeader& H, NoBinaryPart Without) {
  HeaderBytes B{};
  std::int32_t Got = 0;
  {
    // A failed or short read only means that there is no binary header.
    IOCheckOff Unchecked;
    BlockRead(F, B.data(), EPSHeaderSize, Got);
    (void)IOResult();
  }
  // H is overwritten even when the result is true; B began as zeros, so bytes that were not read
  // decode as zero.
  H = DecodeHeader(B);
  if (Got == EPSHeaderSize && H.Marker == EPSMarker)
    return false;

  char Start[2] = {0, 0};
  // Cleared so that a failed Seek counts as no bytes read, not as the first read's count.
  Got = 0;
  {
    IOCheckOff Unchecked;
    Seek(F, 0);
    if (IOResult() == 0)
      BlockRead(F, Start, 2, Got);
    (void)IOResult();
  }
  if (Without == NoBinaryPart::Refusal)
    NoteFailure();
  if (Got == 2 && Start[0] == '%' && Start[1] == '!')
    Warning(FileName, " is an EPS file without binary part");
  else
    Warning(FileName, " is not an EPS file");
  Close(F);
  return true;
}
