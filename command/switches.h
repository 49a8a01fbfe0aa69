#pragma once

// The switches, told once: the help's list of them and its section on what Ghostscript does
// are made of these rows, and so are the manual page and the README's table of switches (a
// test keeps the README in step, and every command of the parser has its row).

#include "command/command_line.h"

#include <cstddef>
#include <span>
#include <string_view>

// One switch: the line of the help's list (indented by 5, the switch as typed, then from
// column 20 what it does) and, for the switches that the help's section on Ghostscript and
// JSON tells of, the lines of that section about it.
struct SwitchRow {
  int Cmd;
  std::string_view ListLine;
  std::span<const std::string_view> Detail = {};
};

// The column at which a list line's meaning begins (1-based), after the switch.
inline constexpr std::size_t SwitchMeaningColumn = 20;

namespace switch_text {

inline constexpr std::string_view Render[] = {
    "     vokt <file> /b /e<file1> /r[kind] /p<dpi>",
    "",
    "   /r renders the preview of the build from the PostScript of <file1>",
    "   instead of reading it from a file: /r6p, or /r alone, is a TIFF 6 in",
    "   24-bit RGB with PackBits, /r6u the same uncompressed, /r4 a TIFF 4 of",
    "   one bit (black and white) and /rw a placeable WMF holding the picture",
    "   as bitmaps. The preview covers the %%BoundingBox of <file1> (the",
    "   trailer's when the header says (atend)), rounded out to whole points;",
    "   the other preview may still come from /t or /w. The same file and",
    "   switches give the same bytes with the same Ghostscript.",
};

inline constexpr std::string_view Resolution[] = {
    "   /p sets the preview's resolution, 1 to 2400 dots per inch, 72 unless",
    "   given; a preview of more than 100 million pixels is refused.",
};

inline constexpr std::string_view ExactBox[] = {
    "     vokt <file> /a",
    "",
    "   /a sets the bounding box comments of <file> to the box that its drawing",
    "   really covers: %%HiResBoundingBox to three decimals, %%BoundingBox to",
    "   the whole points around it. Only those lines change, and the file is",
    "   rewritten in place as /s rewrites it; of an EPS file with binary part",
    "   the PostScript section is rewritten and the previews are kept as they",
    "   are. With /b, /a puts the exact box into the PostScript that it builds.",
};

inline constexpr std::string_view Check[] = {
    "     vokt <file> /v",
    "",
    "   /v checks <file> as an EPS file and changes nothing: it reports the",
    "   operators that an EPS file must not use, PostScript errors, a missing",
    "   or malformed first line or %%BoundingBox, and marks outside the box;",
    "   it ends with the number of files that do not conform (and the exit",
    "   status 1 when there is one).",
};

inline constexpr std::string_view Json[] = {
    "     vokt <file> /j",
    "",
    "   /j writes the report as JSON Lines, for scripts: one object per file",
    "   on standard output (its name, size, kind, sections, comments and",
    "   previews), and nothing else there; the messages stay on standard error.",
};

} // namespace switch_text

// Every switch, in the order of the help's list.
inline constexpr SwitchRow Switches[] = {
    {cmdInfo, "     /i            report where the sections of <file> lie (the default)"},
    {cmdExtractPS, "     /e<file1>     the PostScript: extracted to <file1>, or built from it"},
    {cmdExtractTIFF, "     /t<file2>     the TIFF preview: extracted to <file2>, or built from it"},
    {cmdExtractWMF, "     /w<file3>     the WMF preview: extracted to <file3>, or built from it"},
    {cmdBuild, "     /b            build <file> from the sections /e, /t, /w and /r give"},
    {cmdRender, "     /r[kind]      with /b: the preview rendered with Ghostscript",
     switch_text::Render},
    {cmdResolution, "     /p<dpi>       with /r: its resolution, 1 to 2400 dpi (72)",
     switch_text::Resolution},
    {cmdBuildDCS, "     /dcs          build the DCS main file <file> that names the plates"},
    {cmdCyanPlate, "     /c<file-c>    with /dcs: the cyan plate"},
    {cmdMagentaPlate, "     /m<file-m>    with /dcs: the magenta plate"},
    {cmdYellowPlate, "     /y<file-y>    with /dcs: the yellow plate"},
    {cmdBlackPlate, "     /k<file-k>    with /dcs: the black plate"},
    {cmdAtStart, "     /s            move the comments deferred with (atend) to the header"},
    {cmdExactBox, "     /a            set the bounding box to the one the drawing covers",
     switch_text::ExactBox},
    {cmdCheck, "     /v            check <file> as an EPS file; change nothing",
     switch_text::Check},
    {cmdJson, "     /j            the report as JSON Lines, one object per file",
     switch_text::Json},
    {cmdHelp, "     /?            this manual, in the full-screen viewer"},
};

// The lines before the details of the section on Ghostscript and JSON.
inline constexpr std::string_view SwitchDetailsIntro[] = {
    "   Ghostscript renders previews, measures bounding boxes and checks files:",
    "   the gs that VOKT_GS names, or gs on the PATH, 9.50 or later, run",
    "   confined, with a time limit of VOKT_GS_TIMEOUT seconds (60 unless set).",
    "   Over wild cards up to one gs per processor runs at once (VOKT_JOBS).",
    "   A kernel without Landlock cannot confine gs: VOKT then refuses to run",
    "   it, unless VOKT_GS_UNCONFINED=1 accepts Ghostscript's -dSAFER alone.",
};

// The section's examples, after its details.
inline constexpr std::string_view SwitchExamples[] = {
    "   Examples:",
    "",
    "     vokt fig /b /efig.ps /r6u /p300",
    "",
    "   builds FIG.EPS from FIG.PS with an uncompressed TIFF preview at 300 dpi.",
    "",
    "     vokt 'out\\' /b '/e*.eps' /r /a",
    "",
    "   builds, in the directory OUT, a copy of every .EPS file with its exact",
    "   bounding box and a TIFF preview rendered to cover it.",
    "",
    "     vokt '*.eps' /v",
    "",
    "   checks every .EPS file of the current directory.",
    "",
    "     vokt '*.eps' /j | jq -r 'select(.sections.tiff == null) | .name'",
    "",
    "   names the .EPS files that have no TIFF preview.",
};

// The lines before the list of switches.
inline constexpr std::string_view SwitchListIntro[] = {
    "   Switches begin with / or -, in capitals or not; a name or a value",
    "   follows the letters without a blank (/timg, /p300). One action runs:",
    "   the first of help, build, DCS, extraction, /s, /a, /v and the report.",
    "",
};
