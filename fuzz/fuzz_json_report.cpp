// Arbitrary file bytes through the JSON report of one file (binary header, structuring
// comments of header and trailer, libtiff over the TIFF section, the WMF header), and the
// same bytes straight through the comment reader with the header and trailer windows cut
// anywhere. Every object must be one line of valid JSON, and the report must print it
// and nothing else on standard output.

#include "container/dsc_comments.h"
#include "container/json_report.h"
#include "fuzz/fuzz_drive.h"
#include "support/json.h"
#include "tests/support/json_check.h"

namespace {

constexpr std::string_view InName = "C:\\WORK\\IN.EPS";

void CheckObject(const std::string& Json, std::string_view What) {
  Expect(Json.find('\n') == std::string::npos, What);
  if (!ValidJson(Json))
    Broken(std::string(What) + " is not valid JSON: " + Json.substr(0, 2000));
}

void CheckReport(std::string_view B) {
  BeginPrinting();
  ShowStructureJson(InName);
  Printed P = EndPrinting();
  Expect(!P.Out.empty() && P.Out.back() == '\n', "the object does not end with LF");
  CheckObject(P.Out.substr(0, P.Out.size() - 1), "the report's object");
  Expect(P.Out.find("{\"name\":\"C:\\\\WORK\\\\IN.EPS\",") == 0, "the object's name");
  Expect(GetFile(InName) == B, "the report changed its input");
}

// The comment reader over windows of any size, cut at any byte.
void CheckComments(std::string_view B) {
  const std::size_t Cut = B.empty() ? 0 : static_cast<unsigned char>(B[0]) % (B.size() + 1);
  for (bool Whole : {true, false}) {
    DscComments D = ReadDscHeader(B.substr(0, Whole ? B.size() : Cut), Whole);
    ReadDscTrailer(B.substr(Whole ? 0 : Cut), Whole, D);
    std::string Out;
    AppendDscJson(Out, D);
    CheckObject(Out, "the comments' object");
  }
  std::string S;
  AppendJsonString(S, B);
  CheckObject(S, "a string of the bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view B = PutInput(InName, Data, Size);
  CheckReport(B);
  CheckComments(B);
  return 0;
}
