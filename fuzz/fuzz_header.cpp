// Arbitrary file bytes through the binary header reader, the structure report, the
// extraction of all three sections and the bounding-box reader. The report is compared
// with one computed here in 64-bit arithmetic, and every extracted file with the bytes of
// the input that its header field names.

#include "command/command_line.h"
#include "container/extract.h"
#include "container/structure_report.h"
#include "eps/eps_header.h"
#include "fuzz/fuzz_drive.h"
#include "postscript/bounding_box.h"

#include <cmath>

namespace {

constexpr std::string_view InName = "C:\\WORK\\IN.EPS";

std::int32_t Field(std::string_view B, std::size_t At) {
  std::uint32_t V = 0;
  for (std::size_t I = 0; I < 4; ++I)
    V |= static_cast<std::uint32_t>(static_cast<unsigned char>(B[At + I])) << (8 * I);
  return static_cast<std::int32_t>(V);
}

bool HasHeader(std::string_view B) {
  return B.size() >= 30 && Field(B, 0) == EPSMarker;
}

struct Section {
  const char* Name;      // as the report and the messages name it
  std::size_t At;        // of the offset field in the header
  const char* OutName;   // where the extraction writes it
  const char* Label;     // the report's offset label
  const char* SizeLabel; // and its size label
};
const Section Sections[] = {
    {"PostScript", 4, "C:\\WORK\\OUT.EPS", "  PostScript section starting at offset ",
     "                                   size "},
    {"TIFF", 20, "C:\\WORK\\OUT.TIF", "  TIFF section starting at offset ",
     "                             size "},
    {"WMF", 12, "C:\\WORK\\OUT.WMF", "  WMF section starting at offset ",
     "                            size "},
};

std::string ExpectedReport(std::string_view B) {
  const auto Size = static_cast<std::int64_t>(B.size());
  std::string R = "Structure of " + std::string(InName) + "\r\n\r\n";
  for (const Section& S : Sections) {
    const std::int64_t O = Field(B, S.At), L = Field(B, S.At + 4);
    if (L == 0) {
      R += std::string("  no ") + S.Name + " section\r\n\r\n";
      continue;
    }
    R += S.Label + std::to_string(O) + "\r\n" + S.SizeLabel + std::to_string(L) + "\r\n";
    if (O < 30 || O > Size - 1 || O + L < 30 || O + L > Size)
      R += std::string("  ") + S.Name + " section corrupted\r\n";
    R += "\r\n";
  }
  return R;
}

std::string Rejection(std::string_view B) {
  return std::string("VOKT: ") + std::string(InName) +
         (B.size() >= 2 && B[0] == '%' && B[1] == '!' ? " is an EPS file without binary part\r\n"
                                                      : " is not an EPS file\r\n");
}

void CheckReader(std::string_view B) {
  File F;
  AssignBytes(F, B);
  Reset(F, Access::ReadOnly);
  Expect(IOResult() == 0, "the input cannot be opened");
  EPSHeader H;
  BeginPrinting();
  const bool Rejected = ReadHeader(InName, F, H);
  Printed P = EndPrinting();
  Expect(Rejected == !HasHeader(B), "ReadHeader classifies the file wrongly");
  if (Rejected) {
    Expect(P.Err == Rejection(B) && P.Out.empty(), "ReadHeader's message");
    return;
  }
  Expect(P.Err.empty() && P.Out.empty(), "ReadHeader printed for a file with a header");
  Expect(FilePos(F) == 30, "ReadHeader leaves the file at 30");
  Expect(H.PSOffset == Field(B, 4) && H.PSLen == Field(B, 8) && H.WMFOffset == Field(B, 12) &&
             H.WMFLen == Field(B, 16) && H.TIFFOffset == Field(B, 20) && H.TIFFLen == Field(B, 24),
         "ReadHeader's fields");
  Close(F);
}

void CheckReport(std::string_view B) {
  BeginPrinting();
  ShowStructure(InName);
  Printed P = EndPrinting();
  if (!HasHeader(B)) {
    Expect(P.Out.empty() && P.Err == Rejection(B), "the report of a file without header");
    return;
  }
  Expect(P.Err.empty(), "the report wrote an error");
  Expect(P.Out == ExpectedReport(B), "the report's lines");
}

void CheckExtraction(std::string_view B) {
  CommandState State;
  for (int Cmd : {cmdExtractPS, cmdExtractTIFF, cmdExtractWMF}) {
    State.Asserted[static_cast<std::size_t>(Cmd)] = true;
    State.CmdPars[static_cast<std::size_t>(Cmd)] = "OUT";
  }
  BeginPrinting();
  ExtractSections(State, InName);
  Printed P = EndPrinting();
  Expect(GetFile(InName) == B, "the extraction changed its input");
  if (!HasHeader(B))
    return;
  for (const Section& S : Sections) {
    const std::int64_t O = Field(B, S.At), L = Field(B, S.At + 4);
    bool Exists = false;
    const std::string Got = GetFile(S.OutName, &Exists);
    Expect(Exists == (L != 0), "an extracted file exists exactly for a present section");
    if (L == 0)
      continue;
    // The disk system takes the offset as unsigned; the copy ends at the end of the file.
    const auto From = static_cast<std::uint32_t>(O);
    std::string_view Want;
    if (L > 0 && From < B.size())
      Want = B.substr(From, static_cast<std::size_t>(L));
    Expect(Got == Want, "an extracted section is not the bytes its header names");
    // The warning: exactly for what the report calls corrupted, among which every section
    // that the file does not hold.
    const std::int64_t Size = static_cast<std::int64_t>(B.size());
    const bool Corrupted = O < 30 || O > Size - 1 || O + L < 30 || O + L > Size;
    const bool Short = L > 0 && static_cast<std::int64_t>(Want.size()) < L;
    const std::string Warning =
        std::string("VOKT: input file corrupted. ") + S.OutName + " could be not valid\r\n";
    Expect(!Short || Corrupted, "a section that the file does not hold is not corrupted");
    Expect((P.Err.find(Warning) != std::string::npos) == Corrupted,
           "the warning for a section that the report calls corrupted");
  }
}

void CheckBoundingBox(std::string_view B) {
  // A file shorter than a header is not PostScript.
  BBox Box = {{1, 2, 3, 4}};
  BeginPrinting();
  const bool Failed = ReadBoundingBox(InName, Box);
  Printed P = EndPrinting();
  Expect(Failed || B.size() >= 30, "a file shorter than a header read as PostScript");
  if (Failed) {
    Expect(Box.Values == BBox{{1, 2, 3, 4}}.Values, "a failed read changed the box");
    Expect(P.Err == "VOKT: " + std::string(InName) + " is not a PostScript file\r\n",
           "the bounding-box reader's message");
    return;
  }
  Expect(P.Err.empty(), "the bounding-box reader wrote an error for a PostScript file");
  for (double V : Box.Values)
    Expect(std::isfinite(V) && std::fabs(V) <= 1.7014118346046923e38, "a box value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view B = PutInput(InName, Data, Size);
  CheckReader(B);
  CheckReport(B);
  CheckExtraction(B);
  CheckBoundingBox(B);
  Expect(GetFile(InName) == B, "an input changed");
  return 0;
}
