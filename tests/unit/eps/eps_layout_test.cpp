// The layout of a file (ReadLayout) by the report's rule, and the writer's header steps.

#include "eps/eps_layout.h"

#include "tests/support/e2e.h"

#include <gtest/gtest.h>

namespace {

EPSLayout Layout(const std::string& Bytes) {
  File F;
  AssignBytes(F, Bytes);
  Reset(F, Access::ReadOnly);
  EXPECT_EQ(IOResult(), 0);
  EPSLayout L = ReadLayout(F);
  Close(F);
  return L;
}

// The header takes 30 bytes, so a file of header and Text has 58. EpsHeader takes offset and
// length in turn for PostScript, WMF and TIFF.
TEST(EPSLayout, FindsAndChecksTheSections) {
  const std::string Text = "%!PS\n%%BoundingBox: 0 0 1 1\n"; // 28 bytes
  struct Case {
    const char* What;
    std::string Bytes;
    bool Binary;
    // The part that can really be read, not what the header claims. A claim of 40 bytes at 30 in a
    // file of 58 is cut to 28, and a section wholly past the end becomes {0, 0}.
    EPSSection PostScript;
    // Set when the header's claim doesn't fit, even if a usable part remains. A negative length
    // counts as outside as well: 40 - 1 = 39 lies within the 58 bytes, so a check of the end alone
    // would miss it.
    bool PostScriptOutside, PreviewOutside;
  } const Cases[] = {
      {"plain PostScript", Text, false, {0, 28}, false, false},
      {"shorter than a header", "%!PS\n", false, {0, 5}, false, false},
      {"a header and its sections",
       EpsHeader(30, 28, 0, 0, 58, 2) + Text + "II",
       true,
       {30, 28},
       false,
       false},
      {"a TIFF before the PostScript",
       EpsHeader(32, 28, 0, 0, 30, 2) + "II" + Text,
       true,
       {32, 28},
       false,
       false},
      {"PostScript cut by the end: the part held",
       EpsHeader(30, 40, 0, 0, 0, 0) + Text,
       true,
       {30, 28},
       true,
       false},
      {"PostScript past the end", EpsHeader(500, 28, 0, 0, 0, 0) + Text, true, {0, 0}, true, false},
      {"PostScript inside the header",
       EpsHeader(29, 28, 0, 0, 0, 0) + Text,
       true,
       {29, 28},
       true,
       false},
      {"no PostScript", EpsHeader(0, 0, 0, 0, 30, 28) + Text, true, {0, 0}, true, false},
      {"a WMF past the end", EpsHeader(30, 28, 58, 10, 0, 0) + Text, true, {30, 28}, false, true},
      {"a TIFF of negative length",
       EpsHeader(30, 28, 0, 0, 40, -20) + Text,
       true,
       {30, 28},
       false,
       true},
      // Its end, 39, stays inside the file.
      {"a TIFF of length -1", EpsHeader(30, 28, 0, 0, 40, -1) + Text, true, {30, 28}, false, true},
      {"a WMF of length -1", EpsHeader(30, 28, 40, -1, 0, 0) + Text, true, {30, 28}, false, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const EPSLayout L = Layout(C.Bytes);
    EXPECT_EQ(L.Size, static_cast<std::int32_t>(C.Bytes.size()));
    EXPECT_EQ(L.Binary, C.Binary);
    EXPECT_EQ(L.PostScript.Offset, C.PostScript.Offset);
    EXPECT_EQ(L.PostScript.Length, C.PostScript.Length);
    EXPECT_EQ(L.PostScriptOutside, C.PostScriptOutside);
    EXPECT_EQ(L.PreviewOutside, C.PreviewOutside);
  }
}

// Provisional header, sections, the header again: readers see no section until the end.
TEST(EPSLayout, TheWriterRewritesItsProvisionalHeader) {
  std::string Written;
  File Out;
  AssignBuffer(Out, Written);
  Rewrite(Out);
  ASSERT_EQ(IOResult(), 0);
  EPSHeader H;
  // Space for the header has to be taken first, since the sections are appended behind it and
  // their offsets are not yet known.
  BeginBinaryEPS(Out, H, EPSHeaderSize);
  BeginSection(Out, H.PSOffset);
  BlockWrite(Out, "%!PS\n", 5);
  // The length comes from how far the file has grown since BeginSection, so each section must be
  // ended before the next begins.
  EndSection(Out, H.PSOffset, H.PSLen);
  BeginSection(Out, H.TIFFOffset);
  BlockWrite(Out, "II*", 3);
  EndSection(Out, H.TIFFOffset, H.TIFFLen);
  EndBinaryEPS(Out, H);
  Close(Out);
  // The PostScript is at 30 with 5 bytes, which puts the TIFF at 35 with 3. The WMF was never
  // begun, and its fields must be zero.
  EXPECT_EQ(Written, EpsHeader(30, 5, 0, 0, 35, 3) + "%!PS\nII*");
  const EPSLayout L = Layout(Written);
  EXPECT_EQ(L.Header.Checksum, 0xFFFF);
  EXPECT_FALSE(L.PostScriptOutside || L.PreviewOutside);
}

} // namespace
