#include "postscript/eps_check.h"

#include "command/batch.h"
#include "command/command_line.h"
#include "dos/runtime.h"
#include "eps/eps_header.h"
#include "render/bbox.h"
#include "render/box_comments.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Findings {
  bool Errors = false;
  template <typename... Args> void Error(const Args&... A) {
    WriteLn(StdOutput, "  error: ", A...);
    Errors = true;
  }
  template <typename... Args> void Warning(const Args&... A) {
    WriteLn(StdOutput, "  warning: ", A...);
  }
};

bool Digits(std::string_view& S) {
  std::size_t N = 0;
  while (N < S.size() && S[N] >= '0' && S[N] <= '9')
    ++N;
  S.remove_prefix(N);
  return N > 0;
}

// "x.y": digits, a point, digits.
bool Version(std::string_view& S) {
  if (!Digits(S) || S.empty() || S.front() != '.')
    return false;
  S.remove_prefix(1);
  return Digits(S);
}

// "%!PS-Adobe-x.y EPSF-x.y", blanks after it allowed.
bool EpsFirstLine(std::string_view L) {
  constexpr std::string_view Ps = "%!PS-Adobe-", Epsf = " EPSF-";
  if (L.substr(0, Ps.size()) != Ps)
    return false;
  L.remove_prefix(Ps.size());
  if (!Version(L) || L.substr(0, Epsf.size()) != Epsf)
    return false;
  L.remove_prefix(Epsf.size());
  if (!Version(L))
    return false;
  return L.find_first_not_of(" \t") == std::string_view::npos;
}

std::string Times(std::int64_t N) {
  return std::to_string(N) + (N == 1 ? " time" : " times");
}

std::string BoxOf(const DrawnBox& B) {
  return MilliText(B.Llx) + " " + MilliText(B.Lly) + " " + MilliText(B.Urx) + " " +
         MilliText(B.Ury);
}

// The declared box: four whole numbers, as the comment must give them.
bool DeclaredBox(const BoxComments& C, Findings& F, Milli (&Box)[4]) {
  if (C.Box.At < 0) {
    F.Error("no %%BoundingBox");
    return false;
  }
  if (C.BoxDeferred) {
    F.Error("%%BoundingBox: (atend) without a value in the trailer");
    return false;
  }
  if (!ReadFourMilli(C.Box.Value, Box) || Box[0] % 1000 != 0 || Box[1] % 1000 != 0 ||
      Box[2] % 1000 != 0 || Box[3] % 1000 != 0 || Box[0] > Box[2] || Box[1] > Box[3]) {
    F.Error("malformed %%BoundingBox: ", C.Box.Value);
    return false;
  }
  return true;
}

void CheckOperators(const Measured& M, Findings& F) {
  for (std::size_t I = 0; I < ProhibitedOperators.size(); ++I) {
    const std::int64_t N = M.Calls[I];
    if (N == 0)
      continue;
    const std::string_view Op = ProhibitedOperators[I];
    if ((Op == "setglobal" || Op == "setshared") && M.ModesRestored)
      F.Warning(Op, " called ", Times(N), ", in pairs that restore the old value");
    else
      F.Error("prohibited operator ", Op, " called ", Times(N));
  }
}

void CheckMarks(const Measured& M, const Milli (&Box)[4], Findings& F) {
  const DrawnBox& D = M.Box;
  const std::string Declared = std::to_string(Box[0] / 1000) + " " + std::to_string(Box[1] / 1000) +
                               " " + std::to_string(Box[2] / 1000) + " " +
                               std::to_string(Box[3] / 1000);
  // The bbox device's own pixels (72/4000 pt) and its fill rule widen what it measures by a
  // hundredth of a point or so: marks count as outside only beyond that.
  constexpr Milli Slack = 50;
  if (D.Llx < Box[0] - Slack || D.Lly < Box[1] - Slack || D.Urx > Box[2] + Slack ||
      D.Ury > Box[3] + Slack) {
    F.Error("marks outside the bounding box ", Declared, ": the drawing covers ", BoxOf(D));
    return;
  }
  if (D.Llx - Box[0] > 1000 || D.Lly - Box[1] > 1000 || Box[2] - D.Urx > 1000 ||
      Box[3] - D.Ury > 1000)
    F.Warning("the bounding box ", Declared, " is more than 1 pt larger than the drawing ",
              BoxOf(D));
}

void CheckDrawing(const Measured& M, bool HaveBox, const Milli (&Box)[4], Findings& F) {
  switch (M.End) {
  case MeasureEnd::Done:
    CheckOperators(M, F);
    if (HaveBox)
      CheckMarks(M, Box, F);
    break;
  case MeasureEnd::Nothing:
    CheckOperators(M, F);
    F.Warning("the file draws nothing");
    break;
  case MeasureEnd::WholePage:
    CheckOperators(M, F);
    F.Error("the file paints the whole page");
    break;
  case MeasureEnd::GsError:
    if (M.Result.FirstError.empty())
      F.Error("PostScript error: Ghostscript ended with status ", M.Result.Status);
    else
      F.Error("PostScript error: ", M.Result.FirstError);
    break;
  case MeasureEnd::TimedOut:
    F.Error("Ghostscript stopped after ", GhostscriptTimeout(), " seconds");
    break;
  case MeasureEnd::Crashed:
    F.Error("Ghostscript ended by signal ", M.Result.Status);
    break;
  case MeasureEnd::NoBox:
    F.Error("Ghostscript gave no bounding box");
    break;
  }
  for (const FontSubstitution& S : M.Result.Substituted)
    F.Warning("font ", S.Missing, " is not embedded; ", S.Used, " was used");
}

} // namespace

bool CheckEPS(std::string_view FileName) {
  File In;
  if (OpenOrReport(In, FileName, Access::ReadOnly))
    return true;
  if (!IsDiskFile(In)) {
    Message("cannot check ", FileName, ": it is not a regular file");
    return true;
  }
  WriteLn(StdOutput, "Checking ", FileName);
  StartMeasureAhead();
  Findings F;
  const std::int32_t Size = FileSize(In);
  std::int32_t From = 0, Length = Size;
  if (Size >= EPSHeaderSize) {
    HeaderBytes Bytes{};
    BlockRead(In, Bytes.data(), EPSHeaderSize);
    const EPSHeader H = DecodeHeader(Bytes);
    if (H.Marker == EPSMarker) {
      if (H.PSLen <= 0 || SectionCorrupted(H.PSOffset, H.PSLen, Size)) {
        F.Error("the PostScript section lies outside the file");
        return true;
      }
      From = H.PSOffset;
      Length = H.PSLen;
    }
  }
  BoxComments C;
  ReadBoxComments(In, From, Length, C);
  if (!C.PostScript) {
    F.Error("not a PostScript file");
    return true;
  }
  if (!EpsFirstLine(C.FirstLine))
    F.Error("the first line is not %!PS-Adobe-x.y EPSF-x.y: ", C.FirstLine);
  Milli Box[4] = {0, 0, 0, 0};
  const bool HaveBox = DeclaredBox(C, F, Box);
  // Of a DCS 2 file, the main document only.
  const Measured M = MeasureBox(In, From, static_cast<std::int32_t>(C.MainEnd - From), true);
  CheckDrawing(M, HaveBox, Box, F);
  return F.Errors;
}

void CheckFiles() {
  if (CheckMainFile())
    return;
  BeginGhostscriptFor(MainFN.View());
  if (HasWildCards(MainFN))
    StartMeasurePool();
  // Up to one gs per processor at once; each file's verdict comes back with its output.
  const std::vector<int> Failed = ForEachMatchSideBySide(
      MainFN, [](std::string_view Name) { SetWorkResult(CheckEPS(Name) ? 1 : 0); },
      RequireGhostscript);
  RequireGhostscript(); // a run that never needed gs still says when there is none
  const auto Checked = static_cast<std::int64_t>(Failed.size());
  const auto Failing = static_cast<std::int64_t>(std::count(Failed.begin(), Failed.end(), 1));
  WriteLn(StdOutput, Checked, Checked == 1 ? " file checked, " : " files checked, ", Failing,
          " do not conform");
  if (Failing > 0)
    Halt(1);
}
