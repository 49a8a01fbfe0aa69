#include "render/preview.h"

#include "render/pnm.h"
#include "render/section_out.h"
#include "render/tiff_preview.h"
#include "render/wmf_preview.h"

#include <string>
#include <vector>

namespace {

// What goes before the section on gs's input. Its first line is VOKT's, so gs does not
// take the input for an EPS file of its own (whose "(atend)" box it would then fail on).
// The file's showpage, setpagedevice and quit do nothing, so that it can neither end the
// page early nor resize or lose it; they are defined before the save, which the file can
// thus not undo. The file itself runs as a stream of exactly its own length, so that
// however it ends (inside a string, with an unbalanced save) the epilogue is read after it.
// A black-and-white preview is thresholded at half grey rather than screened, so that thin
// coloured lines and text stay whole.
std::string Prelude(const PreviewBox& Box, std::int32_t Length, bool Threshold) {
  return std::string(Threshold ? "<< /HalftoneType 3 /Width 1 /Height 1 /Thresholds <80> >> "
                                 "sethalftone "
                               : "") +
         "/showpage {} def /setpagedevice {pop} def /quit {} def /vokt$save save def " +
         std::to_string(-Box.Llx) + " " + std::to_string(-Box.Lly) +
         " translate currentfile << /EODCount " + std::to_string(Length) +
         " /EODString () >> /SubFileDecode filter cvx exec\n";
}

// What follows it: the stacks as the file may have left them are cleared, the save is
// undone if the file has not undone it, and the one page is shown.
constexpr const char* Epilogue =
    "\nclear {currentdict userdict eq {exit} if end} loop "
    "userdict /vokt$save known {vokt$save restore} if systemdict /showpage get exec\n";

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

// gs's arguments for a preview: the same for a gs started ahead and for the render.
std::vector<std::string> PreviewArgs(const PreviewBox& Box, int Dpi, PreviewKind Kind) {
  const bool Rgb = Kind != PreviewKind::Tiff4;
  const std::string Size =
      "-g" + std::to_string(PreviewWidth(Box, Dpi)) + "x" + std::to_string(PreviewHeight(Box, Dpi));
  std::vector<std::string> Args = {Rgb ? "-sDEVICE=ppmraw" : "-sDEVICE=pbmraw",
                                   "-r" + std::to_string(Dpi), Size, "-dFIXEDMEDIA",
                                   "-sOutputFile=-"};
  if (Rgb) {
    Args.emplace_back("-dTextAlphaBits=4");
    Args.emplace_back("-dGraphicsAlphaBits=4");
  }
  return Args;
}

} // namespace

void StartPreviewAhead(const PreviewBox& Box, int Dpi, PreviewKind Kind) {
  StartGhostscriptAhead(PreviewArgs(Box, Dpi, Kind));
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

RenderEnd RenderInto(SectionOut& S, File& Source, std::int32_t From, std::int32_t Length,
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
    return RenderEnd::Unreadable;
  PnmReader Raster;
  StartPnm(Raster, Rgb, Width, Height);
  Raster.Context = &W;
  Raster.Row = TakeRow;

  GsJob Job;
  Job.Args = PreviewArgs(Box, Dpi, Kind);
  Job.Source = &Source;
  Job.From = From;
  Job.Length = Length;
  Job.Prelude = Prelude(Box, Length, !Rgb);
  Job.Epilogue = Epilogue;
  Job.Sink = {&Raster, TakeBytes};
  Result = RunGhostscript(Job);

  switch (Result.End) {
  case GsEnd::Finished:
    break;
  case GsEnd::Failed:
    return RenderEnd::GsError;
  case GsEnd::TimedOut:
    return RenderEnd::TimedOut;
  case GsEnd::Crashed:
  case GsEnd::NotRun:
    return RenderEnd::Crashed;
  case GsEnd::Refused:
    return RenderEnd::Unreadable;
  }
  if (Raster.Bad)
    return RenderEnd::Unreadable;
  if (!PnmComplete(Raster))
    return RenderEnd::Short;
  bool Ok = Kind == PreviewKind::Wmf ? FinishWmf(std::move(W.Wmf)) : FinishTiff(std::move(W.Tiff));
  if (!Ok)
    return RenderEnd::Unreadable;
  SecLen = static_cast<std::int32_t>(S.End);
  // libtiff writes its directory's place last, near the start: what follows the section
  // goes after its end.
  Seek(Out, S.Base + SecLen);
  return RenderEnd::Done;
}

} // namespace

RenderEnd RenderPreview(File& Source, std::int32_t From, std::int32_t Length, const PreviewBox& Box,
                        int Dpi, PreviewKind Kind, File& Out, std::int32_t& SecLen,
                        GsResult& Result) {
  SectionOut S;
  StartSection(S, Out);
  RenderEnd E = RenderInto(S, Source, From, Length, Box, Dpi, Kind, Out, SecLen, Result);
  EndSection(S);
  return E;
}
