// The reading of the framing's lines over arbitrary standard error, cut into lines as the
// run cuts it: it keeps at most four lines of the page, it is complete only at the run's
// end with nothing else between the marks, and without the run's token nothing is taken.

#include "fuzz/fuzz_drive.h"
#include "render/gs_framing.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view Token = "5f0c2a9e81d34b7e6a0c9d2f4b1e8a37";

FrameReading Read(std::string_view Text, bool WithToken) {
  FrameReading R;
  R.Token = WithToken ? std::string(Token) : std::string();
  std::size_t At = 0;
  while (At <= Text.size()) {
    std::size_t End = Text.find('\n', At);
    if (End == std::string_view::npos)
      End = Text.size();
    TakeFrameLine(R, Text.substr(At, std::min<std::size_t>(End - At, 4095)));
    At = End + 1;
  }
  return R;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string Text(reinterpret_cast<const char*>(Data), Size);
  // Where the input asks for it, the token stands in it: "@" is the run's token.
  for (std::size_t At; (At = Text.find('@')) != std::string::npos;)
    Text.replace(At, 1, Token);
  const FrameReading R = Read(Text, true);
  Expect(R.Page.size() <= 4, "more lines of the page than are kept");
  Expect(!FrameComplete(R) || R.Stage == 2, "complete before the end");
  Expect(R.Stage == 0 || Text.find(Token) != std::string::npos, "a mark without the token");
  const FrameReading None = Read(Text, false);
  Expect(None.Stage == 0 && None.Page.empty(), "lines taken with no token at all");
  return 0;
}
