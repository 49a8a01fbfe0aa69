#include "postscript/eps_check.h"

#include "command/batch.h"
#include "command/command_line.h"
#include "command/exit_status.h"
#include "dos/runtime.h"
#include "eps/dsc_model.h"
#include "eps/eps_layout.h"
#include "render/bbox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Errors is only ever set, so one error decides the verdict whatever follows it.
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
  // On success the digits are gone from the caller's view, so the next test starts right behind
  // them; with no digit the view is unchanged.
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
  // Each part that matches is cut off the front: "%!PS-Adobe-3.0 EPSF-3.0" shrinks to "3.0
  // EPSF-3.0", " EPSF-3.0", "3.0" and finally nothing. The leading blank in Epsf demands exactly
  // one blank between the two versions.
  constexpr std::string_view Ps = "%!PS-Adobe-", Epsf = " EPSF-";
  if (L.substr(0, Ps.size()) != Ps)
    return false;
  L.remove_prefix(Ps.size());
  if (!Version(L) || L.substr(0, Epsf.size()) != Epsf)
    return false;
  L.remove_prefix(Epsf.size());
  if (!Version(L))
    return false;
  // A version such as "3.0.1" fails here, because ".1" is left over.
  return L.find_first_not_of(" \t") == std::string_view::npos;
}

std::string Times(std::int64_t N) {
  return std::to_string(N) + (N == 1 ? " time" : " times");
}

std::string BoxOf(const DrawnBox& B) {
  return MilliText(B.Llx) + " " + MilliText(B.Lly) + " " + MilliText(B.Urx) + " " +
         MilliText(B.Ury);
}

bool Delimiter(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\0' || C == '(' ||
         C == ')' || C == '<' || C == '>' || C == '[' || C == ']' || C == '{' || C == '}' ||
         C == '/' || C == '%';
}

// How often the text [From, To) of F names statusdict outside comments: what it holds
// depends on the device. Read as words, not run, so that naming it changes nothing in the
// file's run (a trap in its place would be a procedure where the file may get a dictionary).
std::int64_t NamesStatusDict(File& F, std::int64_t From, std::int64_t To) {
  constexpr std::string_view Name = "statusdict";
  std::int64_t Count = 0;
  std::string Word;
  bool InComment = false;
  std::string Buf(65536, '\0');
  Seek(F, static_cast<std::int32_t>(From));
  for (std::int64_t At = From; At < To;) {
    std::int32_t Got = 0;
    BlockRead(F, Buf.data(),
              static_cast<std::int32_t>(std::min<std::int64_t>(To - At, std::int64_t{65536})), Got);
    if (Got <= 0)
      break;
    At += Got;
    for (std::int32_t I = 0; I <= Got; ++I) {
      // One more turn ends a word that the block's end cuts, once the text is all read.
      if (I == Got && At < To)
        break;
      const char C = I < Got ? Buf[static_cast<std::size_t>(I)] : ' ';
      if (InComment) {
        InComment = C != '\r' && C != '\n';
        continue;
      }
      if (!Delimiter(C)) {
        if (Word.size() <= Name.size()) // a longer word is not the name
          Word.push_back(C);
        continue;
      }
      Count += Word == Name ? 1 : 0;
      Word.clear();
      InComment = C == '%';
    }
  }
  return Count;
}

// The declared box in thousandths, as the marks are checked against it, and as its message
// writes it.
struct Declared {
  Milli Box[4] = {0, 0, 0, 0};
  std::string Text;
};

// The declared box: four whole numbers, as the comment must give them. A box of other
// numbers is an error too, and the marks are still checked against it.
bool DeclaredBox(const DscModel& C, Findings& F, Declared& D) {
  if (!C[DscKey::BoundingBox].Header.Given()) {
    F.Error("no %%BoundingBox");
    return false;
  }
  const DscLine* L = DscValueLine(C, DscKey::BoundingBox);
  if (L == nullptr) {
    F.Error("%%BoundingBox: (atend) without a value in the trailer");
    return false;
  }
  DscBox V{};
  bool Whole = ReadDscBox(L->Value, V);
  for (std::size_t I = 0; Whole && I < 4; ++I) {
    if (std::fabs(V[I]) > 1e9) {
      Whole = false;
      break;
    }
    D.Box[I] = static_cast<Milli>(std::llround(V[I] * 1000));
  }
  if (!Whole || D.Box[0] > D.Box[2] || D.Box[1] > D.Box[3]) {
    F.Error("malformed %%BoundingBox: ", L->Value);
    return false;
  }
  bool Integers = true;
  for (double X : V)
    Integers = Integers && X == std::floor(X);
  if (!Integers)
    F.Error("%%BoundingBox takes integers; see %%HiResBoundingBox");
  for (std::size_t I = 0; I < 4; ++I)
    D.Text +=
        (I == 0 ? "" : " ") + (Integers ? std::to_string(D.Box[I] / 1000) : MilliText(D.Box[I]));
  return true;
}

void CheckOperators(const Measured& M, Findings& F) {
  // Calls runs parallel to ProhibitedOperators: the same index names the operator and its count.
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

void CheckMarks(const Measured& M, const Declared& B, Findings& F) {
  const DrawnBox& D = M.Box;
  const Milli(&Box)[4] = B.Box;
  const std::string& Declared = B.Text;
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

// The operators are counted however the run ended, so long as the framing said its counts;
// a drawing with no mark is a warning, every other way a drawing cannot be measured an
// error, in the words that every action uses.
void CheckDrawing(const Measured& M, std::string_view FileName, bool HaveBox, const Declared& Box,
                  Findings& F) {
  switch (M.End) {
  case GsOutcome::Done:
  case GsOutcome::Nothing:
  case GsOutcome::WholePage:
  case GsOutcome::TooFar:
    CheckOperators(M, F);
    break;
  default:
    break;
  }
  if (M.End == GsOutcome::Done && HaveBox)
    CheckMarks(M, Box, F);
  else if (M.End == GsOutcome::Nothing)
    F.Warning(DescribeOutcome(M.End, M.Result, FileName));
  else if (M.End != GsOutcome::Done)
    F.Error(DescribeOutcome(M.End, M.Result, FileName));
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
  WriteLn(StdOutput, "Checking ", FileName, BatchPlace());
  StartMeasureAhead(true);
  Findings F;
  const EPSLayout L = ReadLayout(In);
  if (L.Binary && L.PostScriptOutside) {
    F.Error("the PostScript section lies outside the file");
    return true;
  }
  const std::int32_t From = L.PostScript.Offset;
  DscPolicy Policy;
  Policy.CountPages = true;
  const DscModel C = ReadDsc(In, From, L.PostScript.Length, Policy);
  if (!C.PostScript) {
    F.Error("not a PostScript file");
    return true;
  }
  if (!EpsFirstLine(C.FirstLine))
    F.Error("the first line is not %!PS-Adobe-x.y EPSF-x.y: ", C.FirstLine);
  if (C.PageEntries > 1)
    F.Error(C.PageEntries, " %%Page: comments: an EPS is one page");
  Declared Box;
  const bool HaveBox = DeclaredBox(C, F, Box);
  // Of a DCS 2 file, the main document only.
  const Measured M = MeasureBox(In, From, static_cast<std::int32_t>(C.MainEnd - From), true);
  CheckDrawing(M, FileName, HaveBox, Box, F);
  if (const std::int64_t N = NamesStatusDict(In, From, C.MainEnd); N > 0)
    F.Warning("statusdict named ", Times(N), " (device-dependent)");
  return F.Errors;
}

void CheckFiles(const CommandState& State) {
  Path MainFN = State.MainFN;
  if (CheckMainFile(MainFN))
    return;
  BeginGhostscriptFor(MainFN.View());
  if (HasWildCards(MainFN))
    StartMeasurePool(true);
  // Up to one gs per processor at once; each file's verdict comes back with its output.
  const std::vector<int> Failed = ForEachMatchSideBySide(
      MainFN, [](std::string_view Name) { SetWorkResult(CheckEPS(Name) ? 1 : 0); },
      JudgeGhostscriptForWorks);
  EndMeasurePool();
  RequireGhostscript(); // a run that never needed gs still says when there is none
  const auto Checked = static_cast<std::int64_t>(Failed.size());
  const auto Failing = static_cast<std::int64_t>(std::count(Failed.begin(), Failed.end(), 1));
  WriteLn(StdOutput, Checked, Checked == 1 ? " file checked, " : " files checked, ", Failing,
          " do not conform");
  // Anything else that went wrong tells more (the status of main).
  if (Failing > 0 && !RunFailed())
    Halt(StatusNotConforming);
}
