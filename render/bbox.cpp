#include "render/bbox.h"

#include "render/gs_pool.h"

#include "render/gs_framing.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The first canvas, in points, and where the page's origin lies on it. 3600 pt is a whole
// number of the bbox device's 4000 dpi pixels (200000), so it comes off the result exactly.
constexpr std::int64_t Canvas = 7800;
constexpr std::int64_t Origin = 3600;
// Marks that the first canvas does not hold are looked for on one that holds all of
// +-Reach pt, at a pixel to the point, and then measured on a canvas centred on them, at 64
// pixels to the point wherever that keeps every pixel coordinate within 2^23 (as far as
// about 130000 pt from the origin), at fewer beyond: with a scale and page offsets in whole
// pixels that a float holds exactly, what is far from the origin is measured as exactly as
// what is near it.
constexpr std::int64_t Reach = 1000000;
constexpr std::int64_t Around = 100; // the margin of the centred canvas
constexpr std::int64_t Nano = 1000000000;
// Marks this close to the canvas's edge reach it.
constexpr std::int64_t Edge = Nano / 2;

bool ReadNano(std::string_view W, std::int64_t& V);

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

// One canvas: its size in points, the resolution, and where the page's origin lies on it.
struct CanvasPlan {
  std::int64_t Width = Canvas, Height = Canvas;
  int Dpi = 0; // 0: the bbox device's own 4000
  std::int64_t OffsetX = Origin, OffsetY = Origin;
};

std::vector<std::string> CanvasArgs(const CanvasPlan& P, const GsFraming& F) {
  std::vector<std::string> A = {"-sDEVICE=bbox", "-dDEVICEWIDTHPOINTS=" + std::to_string(P.Width),
                                "-dDEVICEHEIGHTPOINTS=" + std::to_string(P.Height), "-dFIXEDMEDIA"};
  if (P.Dpi != 0)
    A.push_back("-r" + std::to_string(P.Dpi));
  A.insert(A.end(), F.Args.begin(), F.Args.end());
  return A;
}

// The canvas is moved by a translation, which costs gs far less than a page offset through
// its setpagedevice; the framing keeps the matrix it gives as the page's default.
GsFraming CanvasFraming(const CanvasPlan& P, bool Check) {
  return FrameFile(Check ? FrameMode::Check : FrameMode::Measure,
                   std::to_string(P.OffsetX) + " " + std::to_string(P.OffsetY) + " translate");
}

// The first canvas's gs, started ahead with its framing.
struct Ahead {
  bool Started = false;
  bool Check = false;
  GsFraming Framing;
};
Ahead Next;

// What one run on one canvas gave.
struct Run {
  GsOutcome End = GsOutcome::NoBox;
  std::int64_t Raw[4] = {0, 0, 0, 0};           // on the canvas, in billionths of a point
  bool Edges[4] = {false, false, false, false}; // which edges of the canvas the marks reach
  GsResult Result;
  FrameReading Frame;
};

void TakeLine(void* C, std::string_view L) {
  TakeFrameLine(*static_cast<FrameReading*>(C), L);
}

// The box that the page's end gave: the bbox device's two lines and nothing else.
bool PageBox(const FrameReading& F, std::int64_t (&Raw)[4]) {
  constexpr std::string_view BoxTag = "%%BoundingBox: ", HiResTag = "%%HiResBoundingBox: ";
  if (F.Page.size() != 2 || F.Page[0].compare(0, BoxTag.size(), BoxTag) != 0 ||
      F.Page[1].compare(0, HiResTag.size(), HiResTag) != 0)
    return false;
  std::string_view Rest = std::string_view(F.Page[1]).substr(HiResTag.size());
  for (std::int64_t& X : Raw) {
    while (!Rest.empty() && Rest.front() == ' ')
      Rest.remove_prefix(1);
    const std::size_t E = Rest.find(' ');
    if (!ReadNano(Rest.substr(0, E), X))
      return false;
    Rest.remove_prefix(E == std::string_view::npos ? Rest.size() : E);
  }
  return true;
}

Run RunCanvas(File& Source, std::int32_t From, std::int32_t Length, const CanvasPlan& P,
              const GsFraming& F) {
  Run R;
  R.Frame.Token = F.Token;
  GsJob Job;
  Job.Args = CanvasArgs(P, F);
  Job.Source = &Source;
  Job.From = From;
  Job.Length = Length;
  Job.Lines = {&R.Frame, TakeLine};
  Job.Framing = &F;
  R.Result = RunGhostscript(Job);
  if ((R.End = OutcomeOfRun(R.Result)) != GsOutcome::Done)
    return R;
  if (!FrameComplete(R.Frame) || !PageBox(R.Frame, R.Raw)) {
    R.End = GsOutcome::NoBox;
    return R;
  }
  if (R.Raw[0] == 0 && R.Raw[1] == 0 && R.Raw[2] == 0 && R.Raw[3] == 0) {
    R.End = GsOutcome::Nothing;
    return R;
  }
  R.Edges[0] = R.Raw[0] <= Edge;
  R.Edges[1] = R.Raw[1] <= Edge;
  R.Edges[2] = R.Raw[2] >= P.Width * Nano - Edge;
  R.Edges[3] = R.Raw[3] >= P.Height * Nano - Edge;
  R.End =
      R.Edges[0] || R.Edges[1] || R.Edges[2] || R.Edges[3] ? GsOutcome::WholePage : GsOutcome::Done;
  return R;
}

// The box in page coordinates, in billionths.
void PageCoordinates(const Run& R, const CanvasPlan& P, std::int64_t (&B)[4]) {
  B[0] = R.Raw[0] - P.OffsetX * Nano;
  B[1] = R.Raw[1] - P.OffsetY * Nano;
  B[2] = R.Raw[2] - P.OffsetX * Nano;
  B[3] = R.Raw[3] - P.OffsetY * Nano;
}

std::int64_t FloorPt(std::int64_t N) {
  return N >= 0 ? N / Nano : -((-N + Nano - 1) / Nano);
}

// A canvas centred on a box found on the wide one (which is a point coarse).
CanvasPlan Centred(const std::int64_t (&B)[4]) {
  CanvasPlan P;
  const std::int64_t Left = FloorPt(B[0]) - Around, Bottom = FloorPt(B[1]) - Around;
  P.Width = FloorPt(B[2]) + 1 + Around - Left;
  P.Height = FloorPt(B[3]) + 1 + Around - Bottom;
  P.OffsetX = -Left;
  P.OffsetY = -Bottom;
  const std::int64_t Far =
      std::max({P.Width, P.Height, P.OffsetX < 0 ? -P.OffsetX : P.OffsetX,
                P.OffsetY < 0 ? -P.OffsetY : P.OffsetY, P.Width - P.OffsetX, P.Height - P.OffsetY});
  std::int64_t Scale = 64;
  while (Scale > 1 && Far * Scale >= (std::int64_t{1} << 23))
    Scale /= 2;
  P.Dpi = static_cast<int>(72 * Scale);
  return P;
}

} // namespace

void StartMeasurePool(bool Check) {
  const GsFraming F = CanvasFraming(CanvasPlan{}, Check);
  std::vector<std::string> Device = CanvasArgs(CanvasPlan{}, F);
  Device.resize(Device.size() - F.Args.size());
  StartGhostscriptPool(Device, F.Mode, F.Setup);
}

void EndMeasurePool() {
  EndGhostscriptPool();
}

void StartMeasureAhead(bool Check) {
  if (PoolServesThisWork(Check ? FrameMode::Check : FrameMode::Measure))
    return; // the work's lane has a worker that takes the first canvas's jobs
  Next.Started = true;
  Next.Check = Check;
  Next.Framing = CanvasFraming(CanvasPlan{}, Check);
  StartGhostscriptAhead(CanvasArgs(CanvasPlan{}, Next.Framing));
}

Measured MeasureBox(File& Source, std::int32_t From, std::int32_t Length, bool Check) {
  const CanvasPlan First;
  GsFraming F = Next.Started && Next.Check == Check ? Next.Framing : CanvasFraming(First, Check);
  Next = Ahead{};
  Run R = RunCanvas(Source, From, Length, First, F);
  CanvasPlan P = First;
  if (R.End == GsOutcome::Nothing || R.End == GsOutcome::WholePage) {
    // Nothing on the first canvas, or more than it holds: the wide one tells which.
    CanvasPlan Wide;
    Wide.Width = Wide.Height = 2 * Reach;
    Wide.Dpi = 72;
    Wide.OffsetX = Wide.OffsetY = Reach;
    R = RunCanvas(Source, From, Length, Wide, CanvasFraming(Wide, Check));
    P = Wide;
    if (R.End == GsOutcome::WholePage && !(R.Edges[0] && R.Edges[1] && R.Edges[2] && R.Edges[3]))
      R.End = GsOutcome::TooFar;
    if (R.End == GsOutcome::Done) {
      std::int64_t B[4];
      PageCoordinates(R, Wide, B);
      P = Centred(B);
      R = RunCanvas(Source, From, Length, P, CanvasFraming(P, Check));
    }
  }
  Measured M;
  M.End = R.End;
  M.Result = std::move(R.Result);
  M.Calls = R.Frame.Calls;
  M.ModesRestored = R.Frame.ModesRestored;
  if (M.End != GsOutcome::Done)
    return M;
  // The offset comes off before the rounding, which goes away from zero.
  std::int64_t B[4];
  PageCoordinates(R, P, B);
  M.Box = {RoundNano(B[0]), RoundNano(B[1]), RoundNano(B[2]), RoundNano(B[3])};
  return M;
}
