#include "container/eps_header.h"

#include <gtest/gtest.h>

namespace {

// Every field a distinct value, so swapped fields or byte order cannot pass.
const HeaderBytes Annotated = {
    0xC5, 0xD0, 0xD3, 0xC6, // Marker
    0x01, 0x02, 0x03, 0x04, // PSOffset   0x04030201
    0x11, 0x12, 0x13, 0x14, // PSLen      0x14131211
    0x21, 0x22, 0x23, 0x24, // WMFOffset  0x24232221
    0x31, 0x32, 0x33, 0x34, // WMFLen     0x34333231
    0x41, 0x42, 0x43, 0x44, // TIFFOffset 0x44434241
    0xFF, 0xFF, 0xFF, 0xFF, // TIFFLen    -1
    0x34, 0x12,             // Checksum   0x1234
};

TEST(EPSHeader, DecodesLittleEndianFieldsInFileOrder) {
  EPSHeader H = DecodeHeader(Annotated);
  EXPECT_EQ(H.Marker, EPSMarker);
  EXPECT_EQ(H.PSOffset, 0x04030201);
  EXPECT_EQ(H.PSLen, 0x14131211);
  EXPECT_EQ(H.WMFOffset, 0x24232221);
  EXPECT_EQ(H.WMFLen, 0x34333231);
  EXPECT_EQ(H.TIFFOffset, 0x44434241);
  EXPECT_EQ(H.TIFFLen, -1);
  EXPECT_EQ(H.Checksum, 0x1234);
  EXPECT_EQ(EncodeHeader(H), Annotated);
}

TEST(EPSHeader, ProvisionalHeaderHasMarkerAndUncomputedChecksum) {
  HeaderBytes B = EncodeHeader(ProvisionalHeader());
  const HeaderBytes Expected = {0xC5, 0xD0, 0xD3, 0xC6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  EXPECT_EQ(B, Expected);
}

} // namespace
