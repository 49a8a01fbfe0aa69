#include "container/build_eps.h"

#include "command/batch.h"
#include "command/command_line.h"
#include "command/in_place.h"
#include "container/append.h"
#include "container/output_names.h"
#include "dos/runtime.h"
#include "eps/eps_layout.h"
#include "render/bbox.h"
#include "render/box_edits.h"
#include "render/ghostscript.h"
#include "render/libtiff.h"
#include "render/preview.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The largest preview that a build renders, in pixels.
constexpr std::int64_t PixelLimit = 100000000;

// Where a source's PostScript lies: the whole file, or the section of an EPS file with
// binary part, which a build takes instead of the file (its previews stay behind).
struct PostScriptPart {
  bool Binary = false;
  std::int32_t From = 0;
  std::int32_t Length = 0;
  // Its comments, read once the source is open for its render or its exact box.
  DscModel Comments;
  // With /A: the box lines that the section gets, as gs measured its drawing.
  bool Exact = false;
  std::vector<Edit> Edits;
};

// The PostScript part of the open source. True, after its message, when its header places
// the section outside the file.
bool FindPostScript(File& In, std::string_view Name, PostScriptPart& Part) {
  Part = PostScriptPart();
  const EPSLayout L = ReadLayout(In);
  Part.Length = L.PostScript.Length;
  if (!L.Binary)
    return false;
  if (L.PostScriptOutside) {
    Message(Name, " is an EPS file with binary part whose PostScript section lies outside it");
    return true;
  }
  Part.Binary = true;
  Part.From = L.PostScript.Offset;
  return false;
}

// The comments of the source's PostScript: with /A (Exact) its box lines in the trailer too.
void ReadComments(File& In, PostScriptPart& Part, bool Exact) {
  Part.Comments = ReadDsc(In, Part.From, Part.Length, Exact ? EditPolicy : DscPolicy{});
}

// What a build checks of its inputs before it creates the destination (OpenSection), and
// where the source's PostScript lies. The source must be there; a preview that cannot be
// opened is left to the append, which reports it and leaves it out. True when an input is
// refused, after its message.
bool SourcesRefused(std::string_view SourceName, const Path* TIFFName, const Path* WMFName,
                    PostScriptPart& Part) {
  std::int64_t End = EPSHeaderSize;
  const std::string_view Names[] = {SourceName, TIFFName != nullptr ? TIFFName->View() : "",
                                    WMFName != nullptr ? WMFName->View() : ""};
  Part = PostScriptPart();
  for (std::size_t I = 0; I < 3; ++I) {
    if (I > 0 && Names[I].empty())
      continue;
    File In;
    SectionInput Got = OpenSection(In, Names[I], I == 0, End);
    if (Got == SectionInput::Refused)
      return true;
    if (Got == SectionInput::Missing)
      continue;
    if (I == 0) {
      const std::int32_t Size = FileSize(In);
      if (FindPostScript(In, Names[I], Part)) {
        Close(In);
        return true;
      }
      End -= Size - Part.Length; // only the section goes into the build
    }
    Close(In);
  }
  return false;
}

// The preview of the kind that /R named.
PreviewKind PreviewKindOf(RenderKind K) {
  switch (K) {
  case RenderKind::Tiff6Packbits:
    break;
  case RenderKind::Tiff6Plain:
    return PreviewKind::Tiff6Plain;
  case RenderKind::Tiff4:
    return PreviewKind::Tiff4;
  case RenderKind::Wmf:
    return PreviewKind::Wmf;
  }
  return PreviewKind::Tiff6Packbits;
}

// The preview that /R asks for, and its size in pixels.
struct RenderPlan {
  PreviewKind Kind = PreviewKind::Tiff6Packbits;
  int Dpi = DefaultDpi;
  PreviewBox Box;
  std::int64_t Width = 0, Height = 0;
};

// With /A (Exact), measures the drawing of the source's PostScript and plans its box lines;
// a rendered preview then covers that box. True when it cannot be measured, after its
// message; nothing is built then.
bool ExactRefused(bool Exact, File& In, std::string_view Name, PostScriptPart& Part,
                  PreviewBox* Box) {
  if (!Exact)
    return false;
  const DscModel& C = Part.Comments;
  const Measured M =
      MeasureBox(In, Part.From, static_cast<std::int32_t>(C.MainEnd - Part.From), false);
  if (M.End != GsOutcome::Done) {
    Message(DescribeOutcome(M.End, M.Result, Name), ": nothing built");
    return true;
  }
  if (!BoxEdits(C, M.Box, Part.Edits)) {
    Message(Name, ": the plates' offsets cannot be made to hold: nothing built");
    return true;
  }
  if (static_cast<std::int64_t>(Part.Length) + Growth(Part.Edits) + EPSHeaderSize >
      LastSectionEnd) {
    Message(Name, " is too large: an EPS file with binary part ends by byte ", LastSectionEnd);
    return true;
  }
  Part.Exact = true;
  if (Box != nullptr)
    *Box = {FloorPoints(M.Box.Llx), FloorPoints(M.Box.Lly), CeilPoints(M.Box.Urx),
            CeilPoints(M.Box.Ury)};
  return false;
}

// Reads the box and checks the size before anything is created. True when the source
// cannot be rendered, after its message.
bool PlanRefused(std::string_view Name, const PostScriptPart& Part, RenderPlan& Plan) {
  if (!Part.Exact && PreviewBoxOf(Part.Comments, Plan.Box)) {
    Message(Name, " has no bounding box: nothing to render");
    return true;
  }
  Plan.Width = PreviewWidth(Plan.Box, Plan.Dpi);
  Plan.Height = PreviewHeight(Plan.Box, Plan.Dpi);
  if (Plan.Width * Plan.Height > PixelLimit) {
    Message(Name, ": a preview of ", Plan.Width, " x ", Plan.Height,
            " pixels is too large (at most 100 million)");
    return true;
  }
  // A metafile's coordinates are 16-bit numbers.
  if (Plan.Kind == PreviewKind::Wmf && (Plan.Width > 32767 || Plan.Height > 32767)) {
    Message(Name, ": a WMF preview of ", Plan.Width, " x ", Plan.Height,
            " pixels is too large (at most 32767 on a side)");
    return true;
  }
  return false;
}

// Renders the preview into Out at its end. True when it failed, after its message.
bool RenderRefused(File& In, std::string_view Name, const PostScriptPart& Part,
                   const RenderPlan& Plan, File& Out, std::int32_t& SecOffset,
                   std::int32_t& SecLen) {
  WriteLn(StdOutput, "Rendering ", IsTiff(Plan.Kind) ? "TIFF" : "WMF", " section from ", Name, " (",
          PreviewKindName(Plan.Kind), ", ", Plan.Width, " x ", Plan.Height, " at ", Plan.Dpi,
          " dpi)");
  SecOffset = FilePos(Out);
  GsResult R;
  std::int32_t Len = 0;
  // Of a DCS 2 file, the main document only: the plates after it are no part of the picture.
  const auto MainLength = static_cast<std::int32_t>(Part.Comments.MainEnd - Part.From);
  const GsOutcome E =
      RenderPreview(In, Part.From, MainLength, Plan.Box, Plan.Dpi, Plan.Kind, Out, Len, R);
  if (E != GsOutcome::Done) {
    Message(DescribeOutcome(E, R, Name));
    return true;
  }
  for (const FontSubstitution& F : R.Substituted)
    Warning(Name, ": font ", F.Missing, " is not embedded; ", F.Used, " was used");
  SecLen = Len;
  return false;
}

// Copies the PostScript part of the open source Name into Out at its end, the PostScript
// section of the destination Dest.
void CopyPostScript(File& In, std::string_view Name, std::string_view Dest,
                    const PostScriptPart& Part, File& Out, std::int32_t& SecOffset,
                    std::int32_t& SecLen) {
  if (Part.Exact) {
    // The section with its exact box lines, every other byte as it stands: what is written
    // is the destination's, never the source's.
    WriteLn(StdOutput, "Writing the exact bounding box into the PostScript section of ", Dest);
    SecOffset = FilePos(Out);
    WriteEdited(In, Out, Part.From, static_cast<std::int64_t>(Part.From) + Part.Length, Part.Edits);
    SecLen = FilePos(Out) - SecOffset;
    return;
  }
  if (Part.Binary)
    WriteLn(StdOutput, "Taking the PostScript section of ", Name);
  else
    WriteLn(StdOutput, "Reading PostScript section from ", Name);
  SecOffset = FilePos(Out);
  Seek(In, Part.From);
  std::int32_t Rest = CopyBlocks(In, Out, Part.Length, InputEnd::EmptyRead);
  SecLen = Part.Length - Rest;
  if (Rest > 0)
    Message(Name, " got shorter while being read: only ", SecLen, " bytes appended");
}

} // namespace

namespace {

// What one build puts together.
struct BuildInputs {
  std::string_view SourceName;
  Path DestName;
  PostScriptPart Part;
  bool Render = false;
  bool Exact = false; // /A
  RenderPlan Plan;
  bool WithTIFF = false, WithWMF = false;
  Path TIFFName, WMFName;
};

// Writes the file into Out from the start: the header, the PostScript (from In when it is
// open, else appended by name) and the previews. True when a render failed, after its
// message; Out then holds a part of the file.
bool WriteBuild(const BuildInputs& B, File& In, bool InOpen, File& Out) {
  // The provisional header names no section, so a build that ends early leaves a file
  // that readers see as holding none.
  EPSHeader H;
  BeginBinaryEPS(Out, H);
  if (InOpen)
    CopyPostScript(In, B.SourceName, B.DestName, B.Part, Out, H.PSOffset, H.PSLen);
  else
    ConcatFile(Out, B.SourceName, H.PSOffset, H.PSLen, "PostScript");
  const bool TIFFRendered = B.Render && IsTiff(B.Plan.Kind);
  const bool WMFRendered = B.Render && !IsTiff(B.Plan.Kind);
  if (TIFFRendered && RenderRefused(In, B.SourceName, B.Part, B.Plan, Out, H.TIFFOffset, H.TIFFLen))
    return true;
  if (!TIFFRendered && B.WithTIFF)
    ConcatFile(Out, B.TIFFName, H.TIFFOffset, H.TIFFLen, "TIFF");
  if (WMFRendered && RenderRefused(In, B.SourceName, B.Part, B.Plan, Out, H.WMFOffset, H.WMFLen))
    return true;
  if (!WMFRendered && B.WithWMF)
    ConcatFile(Out, B.WMFName, H.WMFOffset, H.WMFLen, "WMF");
  EndBinaryEPS(Out, H);
  return false;
}

// A rendered build onto a file that exists already, the source itself included, rewrites
// it as /s rewrites a file: a failed render, the interrupt key or a change of the file
// meanwhile leave it as it was. When the destination is the source, the source is read
// through the rewrite's own open file.
void BuildInPlace(const BuildInputs& B, std::string_view Dest, File& In, bool IsSource) {
  InPlace R;
  if (OpenInPlace(R, Dest))
    return;
  File& Source = IsSource ? R.In : In;
  BuildInputs Planned = B;
  // The PostScript is looked for again in the file that is read, which is the one that
  // must still be there at the end.
  if (IsSource) {
    if (FindPostScript(R.In, B.SourceName, Planned.Part))
      return;
    ReadComments(R.In, Planned.Part, B.Exact);
  }
  if (ExactRefused(B.Exact, Source, B.SourceName, Planned.Part, &Planned.Plan.Box))
    return;
  if (PlanRefused(B.SourceName, Planned.Part, Planned.Plan))
    return;
  StartPreviewAhead(Planned.Plan.Box, Planned.Plan.Dpi, Planned.Plan.Kind);
  if (CreateInPlace(R))
    return;
  WriteLn(StdOutput, "Building ", Dest, BatchPlace());
  if (WriteBuild(Planned, Source, true, R.Out))
    return; // the temporary file goes with R
  (void)FinishInPlace(R);
}

bool Exists(std::string_view Name) {
  FileStamp Ignored;
  GetNameStamp(Name, Ignored);
  return IOResult() == 0;
}

} // namespace

// The file that a batch's build from SourceName writes: a destination typed as a drive or a
// directory receives the source's own name there (DestinationName, which BuildOneEPS then
// reports on when the name is too long: here it is only empty).
std::string BuildDestination(const Path& MainFN, std::string_view SourceName) {
  std::string Dest = FExpand(MainFN.Str() + std::string(NameOf(SourceName)));
  if (Dest.find('.') == std::string::npos)
    Dest += ".EPS";
  return Dest.size() > Path::Capacity() ? "" : Dest;
}

void BuildOneEPS(const CommandState& State, std::string_view SourceName) {
  // A destination typed as a drive or a directory receives the source's own name there;
  // anything else is the destination itself (BuildEPS has made sure there is one).
  // A name too long to hold is refused rather than cut into the name of another file.
  Path Dest;
  if (DestinationName(State.MainFN, "", NameOf(SourceName), "EPS", Dest))
    return;
  BuildInputs B;
  B.SourceName = SourceName;
  B.DestName = Dest;
  B.Render = State.Asserted[cmdRender];
  B.Exact = State.Asserted[cmdExactBox];
  B.Plan.Kind = PreviewKindOf(State.Kind);
  B.Plan.Dpi = State.Dpi;
  B.WithTIFF = State.Asserted[cmdExtractTIFF];
  B.WithWMF = State.Asserted[cmdExtractWMF];
  if (B.WithTIFF && PreviewName(State.CmdPars[cmdExtractTIFF], SourceName, "TIF", B.TIFFName))
    return;
  if (B.WithWMF && PreviewName(State.CmdPars[cmdExtractWMF], SourceName, "WMF", B.WMFName))
    return;

  // Refused before the destination is created, so no input is ever emptied. A rendered
  // build may go onto its own source, which it rewrites in place.
  const bool OntoSource = IsInput(Dest, SourceName);
  if ((OntoSource && !B.Render) || (B.WithTIFF && IsInput(Dest, B.TIFFName)) ||
      (B.WithWMF && IsInput(Dest, B.WMFName))) {
    Message("output file ", Dest, " is also input file");
    return;
  }
  if (SourcesRefused(SourceName, B.WithTIFF ? &B.TIFFName : nullptr,
                     B.WithWMF ? &B.WMFName : nullptr, B.Part))
    return;
  if (OntoSource) {
    File Unused;
    BuildInPlace(B, Dest, Unused, true);
    return;
  }
  // The source stays open from here on when its PostScript is a part of it or is rendered.
  File In;
  const bool InOpen = B.Part.Binary || B.Render || B.Exact;
  if (InOpen && OpenOrReport(In, SourceName, Access::ReadOnly))
    return;
  if (InOpen)
    ReadComments(In, B.Part, B.Exact);
  if (!B.Render && ExactRefused(B.Exact, In, SourceName, B.Part, nullptr))
    return;
  if (B.Render && Exists(Dest)) {
    BuildInPlace(B, Dest, In, false);
    return;
  }
  if (B.Render && (ExactRefused(B.Exact, In, SourceName, B.Part, &B.Plan.Box) ||
                   PlanRefused(SourceName, B.Part, B.Plan)))
    return;
  if (B.Render)
    StartPreviewAhead(B.Plan.Box, B.Plan.Dpi, B.Plan.Kind);
  // A destination made here goes again when the build fails (a full disk, the interrupt key),
  // so that no half-made file is left under its name; one that exists is rewritten in place.
  File Out;
  (void)HoldIfNew(Out, Dest);
  if (CreateOrReport(Out, Dest)) {
    ReleaseUnfinished();
    return;
  }
  WriteLn(StdOutput, "Building ", Dest, BatchPlace());
  if (WriteBuild(B, In, InOpen, Out)) {
    // No half-made file is left under the destination's name.
    EraseUnfinished();
    return;
  }
  Close(Out);
  ReleaseUnfinished();
}

void BuildEPS(const CommandState& State) {
  const auto& Asserted = State.Asserted;
  const auto& CmdPars = State.CmdPars;
  const Path& MainFN = State.MainFN;
  if (!Asserted[cmdExtractPS] || CmdPars[cmdExtractPS].Empty()) {
    Message("you must specify an ASCII EPS file to build an EPS with binary part");
    return;
  }
  const bool Render = Asserted[cmdRender];
  const PreviewKind Kind = PreviewKindOf(State.Kind);
  if (Render && IsTiff(Kind) && Asserted[cmdExtractTIFF]) {
    Message("the TIFF section comes from /T or /R, not both");
    return;
  }
  if (Render && !IsTiff(Kind) && Asserted[cmdExtractWMF]) {
    Message("the WMF section comes from /W or /R, not both");
    return;
  }
  if (!Asserted[cmdExtractTIFF] && !Asserted[cmdExtractWMF] && !Render) {
    Message("you must specify a TIFF or a WMF file to build an EPS with binary part");
    return;
  }
  if (MainFN.Empty()) {
    Message("you must specify a destination path name");
    return;
  }
  // A rendered TIFF needs libtiff: without it the run ends here, before gs starts or any
  // file is made, and works side by side start with it loaded.
  if (Render && IsTiff(Kind))
    (void)Tiff();
  // Before any file is written. A rendered preview needs gs's verdict before its
  // destination is made, ahead of any gs's word: `gs --version` is asked at once.
  if (Render || Asserted[cmdExactBox])
    BeginGhostscriptFor(CmdPars[cmdExtractPS].View());
  if (Render)
    StartGhostscriptCheck();
  Path Source;
  if (FullName(CmdPars[cmdExtractPS], "EPS", CmdPars[cmdExtractPS], Source))
    return;
  // Rendering is gs's work: up to one gs per processor runs at once, unless every match
  // goes to the one destination, which each rebuilds in turn.
  const char Last = MainFN.At(MainFN.Length());
  const auto One = [&State](std::string_view Name) { BuildOneEPS(State, Name); };
  if ((Render || Asserted[cmdExactBox]) && (Last == ':' || Last == '\\')) {
    if (Render && HasWildCards(Source))
      StartPreviewPool(State.Dpi, Kind);
    ForEachMatchSideBySide(Source, One, JudgeGhostscriptForWorks, [&MainFN](std::string_view Name) {
      return BuildDestination(MainFN, Name);
    });
    EndPreviewPool();
  } else
    ForEachMatch(Source, One);
  if (Render || Asserted[cmdExactBox])
    RequireGhostscript(); // a run that never needed gs still says when there is none
}
