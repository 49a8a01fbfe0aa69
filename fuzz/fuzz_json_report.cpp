// Arbitrary file bytes through the JSON report of one file (binary header, structuring
// comments of header and trailer, libtiff over the TIFF section, the WMF header), and the
// same bytes straight through the one reading of the comments, from any byte on. Every object must
// be one line of valid JSON, and the report must print it and nothing else on standard output.

#include "container/dsc_comments.h"
#include "container/json_report.h"
#include "dos/runtime.h"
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

// The comments of the text from any byte on, as the report reads them.
void CheckComments(std::string_view B) {
  const std::size_t From = B.empty() ? 0 : static_cast<unsigned char>(B[0]) % (B.size() + 1);
  File F;
  AssignBytes(F, B);
  Reset(F, Access::ReadOnly);
  Expect(IOResult() == 0, "the bytes cannot be opened");
  const DscModel M = ReadDsc(F, static_cast<std::int64_t>(From),
                             static_cast<std::int64_t>(B.size() - From), ReportPolicy);
  Close(F);
  if (M.PostScript) {
    std::string Out;
    AppendDscJson(Out, M);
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
