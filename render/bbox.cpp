#include "render/bbox.h"

#include "render/gs_pool.h"

#include <string>
#include <vector>

namespace {

// The canvas, in points, and where the page's origin lies on it. 3600 pt is a whole number
// of the bbox device's 4000 dpi pixels (200000), so it comes off the result exactly.
constexpr int Canvas = 7800;
constexpr std::int64_t Nano = 1000000000;
constexpr std::int64_t Offset = 3600 * Nano;
// Marks this close to the canvas's edge reach it: a page painted whole.
constexpr std::int64_t Edge = Nano / 2;

constexpr std::string_view BoxTag = "%%HiResBoundingBox: ";
constexpr std::string_view CallsTag = "%%VOKT-Calls:";
constexpr std::string_view GlobalTag = "%%VOKT-Global: ";

// The check's traps: each prohibited operator counts its call in vokt$calls at its index,
// then does its work where the page survives it (the stacks, the graphics state, the
// allocation mode), or only takes its operands where it would end, erase or resize the page.
std::string Traps() {
  std::string T = "/vokt$calls " + std::to_string(ProhibitedOperators.size()) + " array def " +
                  "0 1 " + std::to_string(ProhibitedOperators.size() - 1) +
                  " {vokt$calls exch 0 put} for ";
  for (std::size_t I = 0; I < ProhibitedOperators.size(); ++I) {
    const std::string_view Op = ProhibitedOperators[I];
    std::string Work;
    if (Op == "clear" || Op == "cleardictstack" || Op == "grestoreall" || Op == "initclip" ||
        Op == "initgraphics" || Op == "initmatrix" || Op == "setglobal" || Op == "setshared")
      Work = "//" + std::string(Op);
    else if (Op == "banddevice" || Op == "framedevice")
      Work = "pop pop pop pop";
    else if (Op == "exitserver" || Op == "renderbands" || Op == "setpagedevice")
      Work = "pop";
    else if (Op == "startjob")
      Work = "pop pop false";
    T += "/" + std::string(Op) + " {vokt$calls " + std::to_string(I) + " 2 copy get 1 add put " +
         Work + "} bind def ";
  }
  return T;
}

// Before the section: the canvas is moved while setpagedevice is still gs's own; the file's
// showpage, setpagedevice and quit then do nothing (or are counted). The first line is
// VOKT's, so gs does not take the input for an EPS file of its own. The file runs as a
// stream of exactly its own length, so that however it ends the epilogue is read after it.
std::string Prelude(std::int32_t Length, bool Check) {
  std::string P = "%!\n<< /PageOffset [3600 3600] >> setpagedevice ";
  if (Check)
    P += "/vokt$global currentglobal def " + Traps() + "/showpage {} def ";
  else
    P += "/showpage {} def /setpagedevice {pop} def /quit {} def ";
  P += "/vokt$save save def currentfile << /EODCount " + std::to_string(Length) +
       " /EODString () >> /SubFileDecode filter cvx exec\n";
  return P;
}

// After it: the stacks as the file may have left them are cleared, the check's counts are
// written (before the restore, which would undo them), and the one page is shown.
std::string Epilogue(bool Check) {
  std::string E = "\nsystemdict /clear get exec {currentdict userdict eq {exit} if end} loop ";
  if (Check)
    E += "(" + std::string(CallsTag) +
         ") print vokt$calls {( ) print 20 string cvs print} forall "
         "(\\n" +
         std::string(GlobalTag) +
         ") print currentglobal vokt$global eq "
         "{(restored)} {(changed)} ifelse print (\\n) print flush ";
  E += "userdict /vokt$save known {vokt$save restore} if systemdict /showpage get exec\n";
  return E;
}

bool ReadNano(std::string_view W, std::int64_t& V);

struct Reading {
  bool Found = false;
  std::int64_t Raw[4] = {0, 0, 0, 0}; // in billionths of a point
  bool HaveCalls = false;
  std::array<std::int64_t, ProhibitedOperators.size()> Calls{};
  bool Restored = true;
};

std::string_view Word(std::string_view& S) {
  while (!S.empty() && S.front() == ' ')
    S.remove_prefix(1);
  std::size_t E = S.find(' ');
  std::string_view W = S.substr(0, E);
  S.remove_prefix(E == std::string_view::npos ? S.size() : E);
  return W;
}

// The device writes its box last, at the page's end; a file that prints a line of that form
// itself comes earlier, so the last one counts.
void TakeLine(void* C, std::string_view L) {
  auto* R = static_cast<Reading*>(C);
  if (L.substr(0, BoxTag.size()) == BoxTag) {
    std::string_view Rest = L.substr(BoxTag.size());
    std::int64_t V[4];
    for (std::int64_t& X : V)
      if (!ReadNano(Word(Rest), X))
        return;
    R->Found = true;
    for (int I = 0; I < 4; ++I)
      R->Raw[I] = V[I];
  } else if (L.substr(0, CallsTag.size()) == CallsTag) {
    std::string_view Rest = L.substr(CallsTag.size());
    for (std::int64_t& N : R->Calls) {
      std::string_view W = Word(Rest);
      N = 0;
      for (char D : W)
        N = D >= '0' && D <= '9' && N < 1000000000 ? N * 10 + (D - '0') : N;
    }
    R->HaveCalls = true;
  } else if (L.substr(0, GlobalTag.size()) == GlobalTag) {
    R->Restored = L.substr(GlobalTag.size()) == "restored";
  }
}

// A number in billionths, digits past the ninth decimal cut off.
bool ReadNano(std::string_view W, std::int64_t& V) {
  bool Neg = false;
  if (!W.empty() && (W.front() == '-' || W.front() == '+')) {
    Neg = W.front() == '-';
    W.remove_prefix(1);
  }
  std::int64_t Whole = 0, Frac = 0;
  int FracDigits = 0, Digits = 0;
  bool Point = false;
  for (char C : W) {
    if (C == '.' && !Point) {
      Point = true;
      continue;
    }
    if (C < '0' || C > '9')
      return false;
    ++Digits;
    if (!Point) {
      if (Whole > 1000000)
        return false;
      Whole = Whole * 10 + (C - '0');
    } else if (FracDigits < 9) {
      Frac = Frac * 10 + (C - '0');
      ++FracDigits;
    }
  }
  if (Digits == 0)
    return false;
  for (; FracDigits < 9; ++FracDigits)
    Frac *= 10;
  V = Whole * 1000000000 + Frac;
  if (Neg)
    V = -V;
  return true;
}

// Billionths to thousandths, half away from zero.
Milli RoundNano(std::int64_t N) {
  const std::int64_t A = N < 0 ? -N : N;
  const std::int64_t M = (A + 500000) / 1000000;
  return N < 0 ? -M : M;
}

} // namespace

bool ReadMilli(std::string_view W, Milli& V) {
  std::int64_t N = 0;
  if (!ReadNano(W, N))
    return false;
  V = RoundNano(N);
  return true;
}

std::string MilliText(Milli V) {
  const bool Neg = V < 0;
  const Milli A = Neg ? -V : V;
  std::string Frac = std::to_string(A % 1000);
  Frac.insert(0, 3 - Frac.size(), '0');
  return (Neg ? "-" : "") + std::to_string(A / 1000) + "." + Frac;
}

std::int64_t FloorPoints(Milli V) {
  return V >= 0 ? V / 1000 : -((-V + 999) / 1000);
}

std::int64_t CeilPoints(Milli V) {
  return V >= 0 ? (V + 999) / 1000 : -((-V) / 1000);
}

namespace {

std::vector<std::string> MeasureArgs() {
  return {"-sDEVICE=bbox", "-dDEVICEWIDTHPOINTS=" + std::to_string(Canvas),
          "-dDEVICEHEIGHTPOINTS=" + std::to_string(Canvas), "-dFIXEDMEDIA"};
}

} // namespace

void StartMeasurePool() {
  StartGhostscriptPool(MeasureArgs());
}

void StartMeasureAhead() {
  StartGhostscriptAhead(MeasureArgs());
}

Measured MeasureBox(File& Source, std::int32_t From, std::int32_t Length, bool Check) {
  Measured M;
  Reading R;
  GsJob Job;
  Job.Args = MeasureArgs();
  Job.Source = &Source;
  Job.From = From;
  Job.Length = Length;
  Job.Prelude = Prelude(Length, Check);
  Job.Epilogue = Epilogue(Check);
  Job.Lines = {&R, TakeLine};
  M.Result = RunGhostscript(Job);
  switch (M.Result.End) {
  case GsEnd::Finished:
    break;
  case GsEnd::Failed:
    M.End = MeasureEnd::GsError;
    return M;
  case GsEnd::TimedOut:
    M.End = MeasureEnd::TimedOut;
    return M;
  case GsEnd::Crashed:
  case GsEnd::NotRun:
  case GsEnd::Refused:
    M.End = MeasureEnd::Crashed;
    return M;
  }
  M.Calls = R.Calls;
  M.ModesRestored = R.Restored;
  if (!R.Found || (Check && !R.HaveCalls)) {
    M.End = MeasureEnd::NoBox;
    return M;
  }
  const std::int64_t Top = Canvas * Nano;
  if (R.Raw[0] == 0 && R.Raw[1] == 0 && R.Raw[2] == 0 && R.Raw[3] == 0) {
    M.End = MeasureEnd::Nothing;
    return M;
  }
  if (R.Raw[0] <= Edge || R.Raw[1] <= Edge || R.Raw[2] >= Top - Edge || R.Raw[3] >= Top - Edge) {
    M.End = MeasureEnd::WholePage;
    return M;
  }
  // The offset comes off before the rounding, which goes away from zero.
  M.Box = {RoundNano(R.Raw[0] - Offset), RoundNano(R.Raw[1] - Offset), RoundNano(R.Raw[2] - Offset),
           RoundNano(R.Raw[3] - Offset)};
  M.End = MeasureEnd::Done;
  return M;
}
