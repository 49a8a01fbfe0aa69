/*
 * Assembles the help text at compile time and hands it out line by line at run time. The
 * hand-written manual is joined with lines taken from the switch and exit-status tables into one
 * array of views, which is checked for width, characters and line count and then packed into a
 * constant byte table. The table starts with a two-byte count, and each line follows as a length
 * byte and its characters. Readers ask for a line by number, get a pointer to its length byte by
 * walking the table from the start, and turn that pointer into a view. Nothing here changes after
 * the build, so calls may come in any order.
 */
#include "help/help_text.h"

#include "command/banner.h"
#include "command/exit_status.h"
#include "command/switches.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

namespace {

// The user manual, one row of the screen per line. The pager and the printout number the
// lines from 1; headings and command lines stand at fixed numbers, which the tests check.
constexpr std::string_view Manual[] = {
    "VOKT is a program for the manipulation of PC EPS files.",
    "",
    "With VOKT you can:",
    "",
    "  - show information about the content of an EPS file with binary part;",
    "",
    "  - extract the pure PostScript section or the TIFF or WMF preview section",
    "    from an EPS file;",
    "",
    "  - build an EPS file with binary part from a pure PostScript EPS file and a",
    "    TIFF or WMF preview file;",
    "",
    "  - build a DCS (Desktop Color Separation) EPS file from EPS color plate",
    "    files and a TIFF or WMF preview file;",
    "",
    "  - move standard PostScript comments (for example '%%BoundingBox') from the",
    "    end to the start of a pure PostScript EPS file.",
    "",
    "",
    "1. Display informations",
    "",
    "   To see where the sections of an EPS file with binary part lie, type:",
    "",
    "     vokt <file name> /i",
    "",
    "   or simply:",
    "",
    "     vokt <file name>",
    "",
    "   VOKT shows the offset from the start of the file and the size of every",
    "   section (PostScript, TIFF, WMF), and warns when one lies outside the file;",
    "   of a file without binary part, or not an EPS file at all, it says so. The",
    "   name may hold the wild cards * and ?; every match is then reported. The",
    "   default extension is '.EPS'. /j makes it one line of JSON for each file.",
    "",
    "   Examples:",
    "",
    "     vokt image /i",
    "",
    "   shows the sections of IMAGE.EPS in the current directory.",
    "",
    "     vokt 'd:\\lumbra\\*.eps'",
    "",
    "   shows the sections of every .EPS file in the directory D:\\LUMBRA; the",
    "   quotes keep the shell from taking the \\ and the * (drives: section 2).",
    "",
    "",
    "2. Extraction",
    "",
    "   To copy the sections of an EPS file with binary part to files, type:",
    "",
    "     vokt <file> /e<file1> /t<file2> /w<file3>",
    "",
    "   The PostScript section goes to <file1>, the TIFF section to <file2> and",
    "   the WMF section to <file3>; you may also give one or two of the three",
    "   switches alone. The default extension is .EPS for <file> and <file1>,",
    "   .TIF for <file2> and .WMF for <file3>. A /t without a name saves the",
    "   TIFF section in <file>.TIF, and a /w without a name saves the WMF",
    "   section in <file>.WMF. An existing file of the same name is replaced.",
    "   <file1>, <file2> and <file3> may name only a drive or a directory (ending",
    "   in : or \\): the file name is then taken from <file>. <file> may hold wild",
    "   cards; the sections of every matching file are then extracted. On this",
    "   system a drive letter stands for a folder: C: is the working folder and",
    "   Z: is / unless VOKT_DRIVE_C or VOKT_DRIVE_Z names another one, and",
    "   VOKT_DRIVE_A=/mnt/a makes A: the folder /mnt/a; other letters have no disk.",
    "",
    "   Examples:",
    "",
    "     vokt image /timg",
    "",
    "   writes the TIFF section of IMAGE.EPS to IMG.TIF.",
    "",
    "     vokt image /ea: /w",
    "",
    "   writes the PostScript section of IMAGE.EPS to A:IMAGE.EPS and its WMF",
    "   section to IMAGE.WMF.",
    "",
    "     vokt '*.eps' /ed: /td:",
    "",
    "   writes the PostScript and TIFF sections of every .EPS file of the current",
    "   directory to files of the same names in the current directory of drive",
    "   D: (IMAGE.EPS gives D:IMAGE.EPS and D:IMAGE.TIF). Unless you work on D:,",
    "   that is its root, or a directory set as in VOKT_CURDIR_D=\\PICS.",
    "",
    "",
    "3. Build EPS",
    "",
    "   To build an EPS file with binary part from its sections, type:",
    "",
    "     vokt <file> /b /e<file1> /t<file2> /w<file3>",
    "",
    "   VOKT builds <file> with the PostScript section taken from <file1>, the",
    "   TIFF section from <file2> and the WMF section from <file3>. <file1> must",
    "   be given: a pure PostScript EPS file, or an EPS file with binary part,",
    "   of which only the PostScript section is taken (its old previews are",
    "   left behind). Give the TIFF or the WMF section or both, or have one",
    "   rendered with /r (section 6). The default extensions are those of",
    "   section 2. A /t without a name takes the TIFF section from <file1>.TIF,",
    "   and a /w without a name the WMF section from <file1>.WMF. <file> may",
    "   name only a drive or a directory, ending in : or \\ (d:\\out is the file",
    "   D:\\OUT.EPS): the file name is then taken from <file1>; <file1> may hold",
    "   wild cards, and a file is then built for every match. VOKT never builds",
    "   over one of its own inputs; a preview that cannot be opened is left out,",
    "   and an unreadable, empty or misplaced <file1> leaves <file> as it was.",
    "",
    "   Examples:",
    "",
    "     vokt image /b /eimg /timg",
    "",
    "   builds IMAGE.EPS from the PostScript file IMG.EPS and the TIFF preview",
    "   IMG.TIF, without WMF section.",
    "",
    "     vokt d: /b /eimage /w",
    "",
    "   builds D:IMAGE.EPS from IMAGE.EPS and the WMF preview IMAGE.WMF, without",
    "   TIFF section.",
    "",
    "     vokt d: /b '/e*.eps' /t",
    "",
    "   builds, on drive D:, an EPS file with binary part for every .EPS file",
    "   of the current directory, taking each TIFF section from the file of the",
    "   same name with the extension .TIF (PICT.EPS and PICT.TIF give",
    "   D:PICT.EPS). A source with a binary part gives its PostScript section;",
    "   the quotes keep the shell from expanding the wild card itself.",
    "",
    "",
    "4. Build DCS",
    "",
    "   To build a DCS (Desktop Color Separation) file, type:",
    "",
    "     vokt <file> /dcs /c<file-c> /m<file-m> /y<file-y> /k<file-k>",
    "                 /t<file1> /w<file2>",
    "",
    "   <file> is the EPS file to build; <file-c>, <file-m>, <file-y> and",
    "   <file-k> are four EPS files holding the color separations (cyan,",
    "   magenta, yellow and black); <file1> and <file2> are the TIFF and WMF",
    "   preview files. Every file is optional except for <file> and one color",
    "   separation file. The default extension is .EPS for <file> and the four",
    "   plates, .TIF for <file1> and .WMF for <file2>. The plates are not",
    "   copied: <file> names them and takes the bounding box of the first one",
    "   (VOKT warns when the plates have different bounding boxes).",
    "",
    "   Examples:",
    "",
    "     vokt image /dcs /cimage_c.eps /mimage_m.eps /yimage_y.eps /kimage_k.eps",
    "",
    "   builds the DCS file IMAGE.EPS with IMAGE_C.EPS, IMAGE_M.EPS, IMAGE_Y.EPS",
    "   and IMAGE_K.EPS as cyan, magenta, yellow and black plates and without",
    "   preview, so that IMAGE.EPS is a pure PostScript EPS file (without binary",
    "   part).",
    "",
    "     vokt image /dcs /cimage_c.eps /mimage_m.eps /timg",
    "",
    "   builds IMAGE.EPS with the cyan and magenta plates only and IMG.TIF as",
    "   TIFF preview.",
    "",
    "",
    "5. Move comments.",
    "",
    "   Some standard PostScript comments may be deferred to the end of the file",
    "   by giving \"(atend)\" as their parameter, as in \"%%BoundingBox: (atend)\";",
    "   the same comments with the right parameters are then placed at the end",
    "   of the file. Many programs look for them at the start only. To move them",
    "   there, type:",
    "",
    "     vokt <file> /s",
    "",
    "   where <file> is the PURE PostScript file (without binary part) to",
    "   modify. Only the moved comment lines change; every other byte stays:",
    "   line ends (CR, LF or CR LF), empty and long lines, binary data and the",
    "   comments of included documents. The default extension is .EPS; <file>",
    "   may hold wild cards, and then every matching file is modified.",
    "",
    "   The new text goes to a file of the same name with the extension .$$$,",
    "   which then takes the input's place, keeping its mode and owner. Files",
    "   that cannot be read or written, change meanwhile, are not regular files,",
    "   have a binary part or are busy in another run stay as they were.",
    "",
    "   Example:",
    "",
    "",
    "     vokt image /s",
    "",
    "   replaces every \"(atend)\" parameter of a standard comment in IMAGE.EPS",
    "   with the values taken from the corresponding comments at the end of the",
    "   file, and removes those ending comments.",
};

// The empty lines around a heading belong to the heading, because the part before it ends without
// one. The section number is typed by hand, and the manual refers to "section 6" for /r, so
// renumbering means changing both.
constexpr std::string_view DetailsHeading[] = {
    "",
    "",
    "6. Previews, exact boxes, checks and JSON",
    "",
};

// Details() puts an empty line before each entry and none after the last, so this one line keeps
// the examples apart from the final entry. It is an array of one because Join takes arrays.
constexpr std::string_view Blank[] = {""};

constexpr std::string_view ListHeading[] = {
    "",
    "",
    "7. Switches",
    "",
};

constexpr std::string_view StatusHeading[] = {
    "",
    "",
    "8. Exit status",
    "",
};

// After the table of exit statuses.
constexpr std::string_view Closing[] = {
    "",
    "",
    "===============================================================================",
    "",
    "VOKT is free software under the MIT licence: you may use, copy, change and",
    "give it to others, also for a price, as long as its copyright notice and the",
    "licence go with it. It comes without any warranty: you use it at your own risk.",
    "If you find a fault or have an idea for a better VOKT, please write to its",
    "makers; every report is read.",
    "",
    "     The VOKT project",
    VersionLine,
    "     Faults and ideas: vokt-bugs@example.org",
    "     Everything else: vokt@example.org",
    "     The source and its README come with every copy of VOKT.",
};

// The lines of a part: a C array of them, or a std::array.
template <typename T> constexpr std::size_t LinesOf = std::extent_v<T>;
// std::extent_v gives 0 for a std::array, which is a class and not a built-in array, so without
// this specialization the generated parts would add nothing to the size of the joined text. It
// matches the plain type; Join deduces that from its const reference parameters, with the const
// already taken off.
template <std::size_t N> constexpr std::size_t LinesOf<std::array<std::string_view, N>> = N;

// Puts the parts one after another in the order of the arguments. The result's length is part of
// its type, so it is summed from the types of the parts before anything is copied. At least one
// part is needed, since a fold over + has no value for an empty pack.
template <typename... Parts> constexpr auto Join(const Parts&... P) {
  std::array<std::string_view, (LinesOf<Parts> + ...)> All{};
  // Where the next part begins. The comma fold runs from left to right, so each copy sees the
  // total of the parts before it: after a first part of 10 lines, a heading of 4 fills indexes 10
  // to 13 and leaves 14 here.
  std::size_t At = 0;
  ((std::copy(std::begin(P), std::end(P), All.begin() + static_cast<std::ptrdiff_t>(At)),
    At += LinesOf<Parts>),
   ...);
  return All;
}

// The switches' details, each after an empty line, in the order of the list.
constexpr std::size_t DetailLineCount() {
  std::size_t N = 0;
  // The 1 is the empty line before the entry: a detail of three lines counts 4, and a switch
  // without detail counts 0, with no empty line either.
  for (const SwitchRow& R : Switches)
    N += R.Detail.empty() ? 0 : 1 + R.Detail.size();
  return N;
}

// Fills exactly the lines that DetailLineCount counted, so both must skip the same switches and
// add the same empty line. Writing more would index past the array and stop the build; writing
// fewer would leave blank lines at the end.
constexpr auto Details() {
  std::array<std::string_view, DetailLineCount()> All{};
  std::size_t At = 0;
  for (const SwitchRow& R : Switches) {
    if (R.Detail.empty())
      continue;
    All[At++] = "";
    for (std::string_view L : R.Detail)
      All[At++] = L;
  }
  return All;
}

// One line for each switch in the table, including those without details, which the section before
// leaves out.
constexpr auto SwitchList() {
  std::array<std::string_view, std::size(Switches)> All{};
  for (std::size_t I = 0; I < std::size(Switches); ++I)
    All[I] = Switches[I].ListLine;
  return All;
}

// The order here is the order on the screen. The manual comes first, so its line N is its element
// N - 1; a line added to any part moves all that follow it and changes the total that WellFormed
// compares with HelpLineCount.
constexpr auto Text =
    Join(Manual, DetailsHeading, SwitchDetailsIntro, Details(), Blank, SwitchExamples, ListHeading,
         SwitchListIntro, SwitchList(), StatusHeading, ExitStatusLines, Closing);

// Two bytes for the count, then one length byte and the characters for each line: the two lines
// "ab" and "" would take 2 + 3 + 1 = 6 bytes. BuildTable must write by the same reckoning.
constexpr std::size_t TableSize() {
  std::size_t Size = 2;
  for (std::string_view Line : Text)
    Size += 1 + Line.size();
  return Size;
}

// Codes 32 to 126 pass, so tabs and line ends do not. Bytes above 127 fail whether char is signed
// or not: they are then either negative or greater than 126. An empty line passes.
constexpr bool Printable(std::string_view Line) {
  for (char C : Line)
    if (C < 32 || C > 126)
      return false;
  return true;
}

// The limit of 79 also guarantees that a length fits its single byte in the table, and equality
// with the 16-bit HelpLineCount that the count fits its two bytes.
constexpr bool WellFormed() {
  for (std::string_view Line : Text)
    if (Line.size() > 79 || !Printable(Line))
      return false;
  return std::size(Text) == HelpLineCount;
}

// A change in the switch or exit-status tables can change the number of lines too; the build then
// stops here until HelpLineCount agrees.
static_assert(WellFormed(),
              "HelpLineCount lines of printable ASCII, each fitting one row of 79 columns");

// The count goes in low byte first: 330 is 0x014A, stored as 74 and then 1. No terminator follows
// a line; the next length byte comes right after its last character.
constexpr std::array<unsigned char, TableSize()> BuildTable() {
  std::array<unsigned char, TableSize()> T{};
  T[0] = static_cast<unsigned char>(std::size(Text) & 0xFF);
  T[1] = static_cast<unsigned char>(std::size(Text) >> 8);
  std::size_t At = 2;
  for (std::string_view Line : Text) {
    T[At++] = static_cast<unsigned char>(Line.size());
    for (char C : Line)
      T[At++] = static_cast<unsigned char>(C);
  }
  return T;
}

constexpr std::array<unsigned char, TableSize()> Table = BuildTable();

} // namespace

// Takes its external linkage from the extern declaration in the header; a const at namespace scope
// would otherwise be visible in this source only. It refers to the table without copying it, and
// the table lives as long as the program, so pointers into it stay valid.
const std::span<const unsigned char> HelpLines(Table);

std::uint16_t NMessages() {
  return static_cast<std::uint16_t>(HelpLines[0] | (HelpLines[1] << 8));
}

const unsigned char* MessagePtr(std::uint16_t N) {
  if (N < 1 || N > NMessages())
    return nullptr;
  std::size_t At = 2;
  for (std::uint16_t I = 1; I < N; ++I)
    At += 1u + HelpLines[At];
  return &HelpLines[At];
}

// P must point at a length byte, as MessagePtr gives it, and not at a character. The view lies in
// the table itself and has no terminating zero, so it must be used with its length. A blank line
// and a null pointer both give an empty view.
std::string_view LineText(const unsigned char* P) {
  if (P == nullptr)
    return {};
  return {reinterpret_cast<const char*>(P + 1), P[0]};
}
