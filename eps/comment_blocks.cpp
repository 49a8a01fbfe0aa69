/*
 * Decides from the start of one line whether that line, and any data it announces, is copied
 * unchanged. Blocks carries the state from call to call, so one instance must serve a whole walk.
 * An open uncounted block is tested first, then the start of data, then document nesting.
 */
#include "eps/comment_blocks.h"

#include <cstdint>
#include <string>

namespace {

// The count of a %%BeginData: or %%BeginBinary: line: how many bytes (or lines) of data
// follow it, whatever they hold. False when the line gives no count.
struct DataCount {
  std::int64_t Count = 0;
  bool Lines = false;
};

// Each Word call consumes Args, so their order matters: "1200 Hex Lines" gives 1200, skips Hex and
// sets Lines, while "1200" alone counts bytes.
bool ReadCount(std::string_view Args, bool MayBeLines, DataCount& D) {
  auto Word = [&Args]() {
    std::size_t B = Args.find_first_not_of(" \t");
    if (B == std::string_view::npos)
      return std::string_view();
    std::size_t E = Args.find_first_of(" \t", B);
    std::string_view W =
        Args.substr(B, E == std::string_view::npos ? std::string_view::npos : E - B);
    Args.remove_prefix(E == std::string_view::npos ? Args.size() : E);
    return W;
  };
  std::string_view Number = Word();
  // Twelve digits at most keep stoll within range.
  if (Number.empty() || Number.size() > 12 ||
      Number.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  D.Count = std::stoll(std::string(Number));
  if (MayBeLines) {
    Word(); // the kind of data: Hex, Binary or ASCII
    D.Lines = Word() == "Lines";
  }
  return true;
}

} // namespace

bool CopyBlock(LineWalk& W, Blocks& B, std::string_view Head) {
  if (!B.Until.empty()) {
    if (Head.starts_with(B.Until))
      B.Until = {};
    CopyLine(W);
    return true;
  }
  // Tested before the nesting depth, so a %%EndDocument inside counted data cannot lower it.
  const bool Data = Head.starts_with("%%BeginData");
  if (Data || Head.starts_with("%%BeginBinary")) {
    DataCount D;
    const std::size_t Colon = Data ? 11 : 13;
    const bool Counted =
        Head.size() > Colon && Head[Colon] == ':' && ReadCount(Head.substr(Colon + 1), Data, D);
    CopyLine(W);
    if (!Counted)
      B.Until = Data ? "%%EndData" : "%%EndBinary";
    else if (D.Lines)
      CopyLines(W, D.Count);
    else
      CopyBytes(W, D.Count);
    return true;
  }
  if (Head.starts_with("%%BeginDocument")) {
    ++B.Documents;
    CopyLine(W);
    return true;
  }
  if (B.Documents > 0) {
    // The line that brings the depth to 0 is still copied here.
    B.Documents -= Head.starts_with("%%EndDocument") ? 1 : 0;
    CopyLine(W);
    return true;
  }
  return false;
}
