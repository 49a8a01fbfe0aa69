/*
 * Checks the 30-byte binary header both as bare bytes and as read from a file. The first tests
 * convert between bytes and fields in memory, with no file involved. The later ones put bytes
 * behind a memory file, call ReadHeader and compare three things: its result, its text on standard
 * error and the place where it leaves the file. ReadHeader returns true for failure, so an
 * accepted header shows as false.
 */
#include "eps/eps_header.h"

#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
  // Encoding must give back the same 30 bytes, which also covers the sign of TIFFLen: -1 has to
  // become four FF bytes again.
  EXPECT_EQ(EncodeHeader(H), Annotated);
}

TEST(EPSHeader, ProvisionalHeaderHasMarkerAndUncomputedChecksum) {
  HeaderBytes B = EncodeHeader(ProvisionalHeader());
  // Four marker bytes, 24 zeros for the six offsets and lengths, then FF FF as the checksum.
  const HeaderBytes Expected = {0xC5, 0xD0, 0xD3, 0xC6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                                0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  EXPECT_EQ(B, Expected);
}

} // namespace

namespace {

// ReadHeader through the DOS services, on a file over memory named C:\X.EPS in messages.
class ReadHeaderTest : public ::testing::Test {
protected:
  // Returns ReadHeader's result, its message, and the byte read right after it.
  bool Read(const std::string& Bytes, std::string& Err, int& NextByte) {
    File F;
    AssignBytes(F, Bytes);
    Reset(F, Access::ReadOnly);
    EXPECT_EQ(IOResult(), 0);
    EPSHeader H;
    // Capturing starts after the file is open, so Err holds only what ReadHeader itself writes.
    testing::internal::CaptureStderr();
    bool Failed = ReadHeader("C:\\X.EPS", F, H);
    Err = testing::internal::GetCapturedStderr();
    // -1 lies outside the range of a byte, so it can stand for a rejected header or for no byte
    // left.
    NextByte = -1;
    if (!Failed) {
      unsigned char B = 0;
      std::int32_t Got = 0;
      BlockRead(F, &B, 1, Got);
      NextByte = Got == 1 ? B : -1;
      Close(F);
    }
    return Failed;
  }
};

TEST_F(ReadHeaderTest, AcceptsAnyHeaderAndLeavesTheFileAtOffset30) {
  std::string Err;
  int Next = 0;
  // The "Z" stands at offset 30, right behind the header, so reading it next shows that exactly 30
  // bytes were consumed. Neither a negative offset nor a huge length leads to a refusal.
  EXPECT_FALSE(Read(EpsHeader(-1, 5, 7, 0x7FFFFFFF, 0, 0, 0x1234) + "Z", Err, Next));
  EXPECT_EQ(Err, "");
  EXPECT_EQ(Next, 'Z');
}

TEST_F(ReadHeaderTest, ClassifiesOtherFiles) {
  const std::string Marker = EpsHeader(0, 0, 0, 0, 0, 0).substr(0, 4);
  // Two bytes, "%!", are enough for the second verdict, and more text behind them does not change
  // it. The last case has 4 + 25 = 29 bytes, one short of a header, so the right marker alone does
  // not help.
  const std::pair<std::string, const char*> Cases[] = {
      {"", " is not an EPS file"},
      {"%", " is not an EPS file"},
      {"%!", " is an EPS file without binary part"},
      {"%!" + std::string(40, 'x'), " is an EPS file without binary part"},
      {Marker + std::string(25, '\0'), " is not an EPS file"},
  };
  for (const auto& [Bytes, Verdict] : Cases) {
    SCOPED_TRACE(std::to_string(Bytes.size()) + " bytes");
    std::string Err;
    int Next = 0;
    EXPECT_TRUE(Read(Bytes, Err, Next));
    EXPECT_EQ(Err, std::string("VOKT: C:\\X.EPS") + Verdict + "\r\n");
  }
}

} // namespace
