#include "render/preview.h"

#include "render/gs_framing.h"
#include "render/gs_pool.h"
#include "render/pnm.h"
#include "render/section_out.h"
#include "render/tiff_preview.h"
#include "render/wmf_preview.h"

#include <string>
#include <vector>

namespace {

// What runs before the file's traps: the box's lower left corner moved to the page's, and
// for a black-and-white preview a threshold at half grey rather than a screen, so that thin
// coloured lines and text stay whole. Bound: every name bound, for a pool's job.
std::string Setup(const PreviewBox& Box, bool Threshold, bool Bound) {
  std::string S;
  if (Threshold && Bound)
    S = "4 //dict //dup /HalftoneType 3 //put //dup /Width 1 //put //dup /Height 1 //put //dup "
        "/Thresholds <80> //put //sethalftone ";
  else if (Threshold)
    S = "<< /HalftoneType 3 /Width 1 /Height 1 /Thresholds <80> >> sethalftone ";
  return S + std::to_string(-Box.Llx) + " " + std::to_string(-Box.Lly) +
         (Bound ? " //translate" : " translate");
}

struct Writer {
  PreviewKind Kind;
  TiffHandle Tiff;
  WmfHandle Wmf;
};

bool TakeRow(void* C, const unsigned char* Row) {
  auto* W = static_cast<Writer*>(C);
  return W->Kind == PreviewKind::Wmf ? WmfRow(*W->Wmf, Row) : TiffRow(*W->Tiff, Row);
}

bool TakeBytes(void* C, const unsigned char* Data, std::size_t Count) {
  return TakePnm(*static_cast<PnmReader*>(C), Data, Count);
}

// The device's arguments for a preview of this kind, less the page's size: a pool's workers'.
std::vector<std::string> DeviceArgs(int Dpi, PreviewKind Kind) {
  const bool Rgb = Kind != PreviewKind::Tiff4;
  std::vector<std::string> Args = {Rgb ? "-sDEVICE=ppmraw" : "-sDEVICE=pbmraw",
                                   "-r" + std::to_string(Dpi), "-dFIXEDMEDIA", "-sOutputFile=-"};
  if (Rgb) {
    Args.emplace_back("-dTextAlphaBits=4");
    Args.emplace_back("-dGraphicsAlphaBits=4");
  }
  return Args;
}

// gs's arguments for a preview: the same for a gs started ahead and for the render.
std::vector<std::string> PreviewArgs(const PreviewBox& Box, int Dpi, PreviewKind Kind,
                                     const GsFraming& F) {
  std::vector<std::string> Args = DeviceArgs(Dpi, Kind);
  Args.insert(Args.begin() + 2, "-g" + std::to_string(PreviewWidth(Box, Dpi)) + "x" +
                                    std::to_string(PreviewHeight(Box, Dpi)));
  Args.insert(Args.end(), F.Args.begin(), F.Args.end());
  return Args;
}

// The same preview as a pool's worker renders it.
GsPage PreviewPage(const PreviewBox& Box, int Dpi, PreviewKind Kind) {
  GsPage P;
  P.Device = DeviceArgs(Dpi, Kind);
  P.Rgb = Kind != PreviewKind::Tiff4;
  P.Width = PreviewWidth(Box, Dpi);
  P.Height = PreviewHeight(Box, Dpi);
  P.Setup = FramePage(P.Width, P.Height, Dpi, Setup(Box, Kind == PreviewKind::Tiff4, true));
  return P;
}

// Whether this work's lane has a worker that renders this preview.
bool PooledPreview(const GsPage& P) {
  return PoolServesThisWork(FrameMode::Raster) &&
         (P.Rgb ? P.Width * 3 : (P.Width + 7) / 8) * P.Height <= HeldRasterLimit;
}

// The gs started ahead: what it renders, and its framing, which the render of the same
// preview takes over with it.
struct Ahead {
  PreviewBox Box;
  int Dpi = 0;
  PreviewKind Kind = PreviewKind::Tiff6Packbits;
  GsFraming Framing;
};
Ahead Next;

bool SameBox(const PreviewBox& A, const PreviewBox& B) {
  return A.Llx == B.Llx && A.Lly == B.Lly && A.Urx == B.Urx && A.Ury == B.Ury;
}

void TakeFrame(void* C, std::string_view L) {
  TakeFrameLine(*static_cast<FrameReading*>(C), L);
}

GsFraming PreviewFraming(const PreviewBox& Box, PreviewKind Kind) {
  return FrameFile(FrameMode::Raster, Setup(Box, Kind == PreviewKind::Tiff4, false));
}

} // namespace

void StartPreviewPool(int Dpi, PreviewKind Kind) {
  StartGhostscriptPool(DeviceArgs(Dpi, Kind), FrameMode::Raster, "");
}

void EndPreviewPool() {
  EndGhostscriptPool();
}

void StartPreviewAhead(const PreviewBox& Box, int Dpi, PreviewKind Kind) {
  if (!PooledPreview(PreviewPage(Box, Dpi, Kind))) {
    Next = {Box, Dpi, Kind, PreviewFraming(Box, Kind)};
    StartGhostscriptAhead(PreviewArgs(Box, Dpi, Kind, Next.Framing));
  }
  RequireGhostscript();
}

std::string_view PreviewKindName(PreviewKind Kind) {
  switch (Kind) {
  case PreviewKind::Tiff6Packbits:
    return "6P";
  case PreviewKind::Tiff6Plain:
    return "6U";
  case PreviewKind::Tiff4:
    return "4";
  case PreviewKind::Wmf:
    return "W";
  }
  return "";
}

namespace {

GsOutcome RenderInto(SectionOut& S, File& Source, std::int32_t From, std::int32_t Length,
                     const PreviewBox& Box, int Dpi, PreviewKind Kind, File& Out,
                     std::int32_t& SecLen, GsResult& Result) {
  SecLen = 0;
  const std::int64_t Width = PreviewWidth(Box, Dpi);
  const std::int64_t Height = PreviewHeight(Box, Dpi);
  const bool Rgb = Kind != PreviewKind::Tiff4;
  Writer W{Kind, nullptr, nullptr};
  if (Kind == PreviewKind::Wmf)
    W.Wmf = StartWmf(S, Width, Height, Dpi);
  else
    W.Tiff = StartTiff(S, Kind, Width, Height, Dpi);
  if (W.Wmf == nullptr && W.Tiff == nullptr)
    return GsOutcome::BadRaster;
  PnmReader Raster;
  StartPnm(Raster, Rgb, Width, Height);
  Raster.Context = &W;
  Raster.Row = TakeRow;

  const bool Started =
      !Next.Framing.Token.empty() && SameBox(Next.Box, Box) && Next.Dpi == Dpi && Next.Kind == Kind;
  const GsFraming F = Started ? Next.Framing : PreviewFraming(Box, Kind);
  Next = Ahead{};
  const GsPage Page = PreviewPage(Box, Dpi, Kind);
  GsJob Job;
  Job.Args = PreviewArgs(Box, Dpi, Kind, F);
  Job.Framing = &F;
  Job.Page = &Page;
  Job.Source = &Source;
  Job.From = From;
  Job.Length = Length;
  Job.Sink = {&Raster, TakeBytes};
  FrameReading Frame;
  Frame.Token = F.Token;
  Job.Lines = {&Frame, TakeFrame};
  Result = RunGhostscript(Job);

  if (const GsOutcome Run = OutcomeOfRun(Result); Run != GsOutcome::Done)
    return Run;
  if (Raster.Bad)
    return GsOutcome::BadRaster;
  if (!PnmComplete(Raster))
    return GsOutcome::ShortRaster;
  // A raster that the framing did not see to its end is not the page that was asked for.
  if (!FrameComplete(Frame))
    return GsOutcome::BadRaster;
  bool Ok = Kind == PreviewKind::Wmf ? FinishWmf(std::move(W.Wmf)) : FinishTiff(std::move(W.Tiff));
  if (!Ok)
    return GsOutcome::BadRaster;
  SecLen = static_cast<std::int32_t>(S.End);
  // libtiff writes its directory's place last, near the start: what follows the section
  // goes after its end.
  Seek(Out, S.Base + SecLen);
  return GsOutcome::Done;
}

} // namespace

GsOutcome RenderPreview(File& Source, std::int32_t From, std::int32_t Length, const PreviewBox& Box,
                        int Dpi, PreviewKind Kind, File& Out, std::int32_t& SecLen,
                        GsResult& Result) {
  SectionOut S;
  StartSection(S, Out);
  GsOutcome E = RenderInto(S, Source, From, Length, Box, Dpi, Kind, Out, SecLen, Result);
  EndSection(S);
  return E;
}
