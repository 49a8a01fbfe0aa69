// Writes the manual page vokt.1 from the help text that the pager shows, so that the two
// always say the same. Run by the build: make_manpage <version> <output file>. With
// --text <output file> it writes the help lines as the page holds them, one per line, for
// the test that compares them with the rendered page; with --statuses the rows of the table
// of exit statuses, and with --switches those of the table of switches, for the tests that
// compare the README's tables and the page with them.

#include "command/command_line.h"
#include "command/exit_status.h"
#include "command/switches.h"
#include "help/help_text.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The page up to the description, in the formatter's own markup. It does not pass through Escaped,
// so a hyphen or backslash meant as text has to be escaped here by hand. ManPage replaces the
// @VERSION@ mark, and the last line opens DESCRIPTION, so the converted help lines must follow
// directly.
constexpr std::string_view Name = R"(.TH VOKT 1 "" "VOKT @VERSION@" "User Commands"
.nh
.ad l
.SH NAME
vokt \- report, extract and build the sections of PC EPS files
.SH SYNOPSIS
.B vokt
.br
.B vokt ?
.br
.B vokt \-\-help
.br
.B vokt \-\-version
.br
.B vokt
.I file
.RB [ /i ]
.br
.B vokt
.I file
.B /j
.br
.B vokt
.I file
.BI /e file1
.BI /t file2
.BI /w file3
.br
.B vokt
.I file
.B /b
.BI /e file1
.BI /t file2
.BI /w file3
.br
.B vokt
.I file
.B /b
.BI /e file1
.BI /r [ kind ]
.RI [ /p dpi ]
.RB [ /t \fIfile2\fP | /w \fIfile3\fP ]
.br
.B vokt
.I file
.B /dcs
.BI /c file\-c
.BI /m file\-m
.BI /y file\-y
.BI /k file\-k
.BI /t file1
.BI /w file2
.br
.B vokt
.I file
.B /s
.br
.B vokt
.I file
.B /a
.br
.B vokt
.I file
.B /v
.PP
Switches begin with / or \-, in upper or lower case; a switch's file name follows its
letter without a blank.
.B vokt ?\&
alone, or the switch /? anywhere on the line, shows the text of DESCRIPTION in a
full\-screen pager on every row of the terminal, which can also print it to a file;
without a terminal of at least 80x24, as in a script, the text goes to standard output
after the banner and a line that says so.
.B \-\-help
writes that text alone to standard output, and
.B \-\-version
the first line of the banner; each is taken as a whole argument in any position, before
anything else.
Every other argument that begins with / or \- is a switch.
The shell's words are taken as they come, so a name with blanks is given in quotes.
Every line that VOKT writes ends with CR LF, but for the JSON report's lines (LF); a file
that /s rewrites keeps its own line ends.
.SH DESCRIPTION
)";

// ManPage puts this after the converted help, and its first line ends the description by opening a
// new section. The literal needs the delimiter man: text such as " (string)" holds a closing
// parenthesis followed by a quote, which would end a plain raw string.
constexpr std::string_view Rest = R"man(.SH JSON REPORT
With
.BR /j ,
the report writes one JSON object per file on standard output, in the order of the
batch, each on one line ending with LF alone (JSON Lines), and nothing else there: no
banner and no empty lines.
The messages still go to standard error; a file that cannot be opened also gets an object
whose
.B error
holds the message's text, and wild cards that match nothing give one object whose
.B name
is the pattern and whose
.B error
says why.
With another action on the command line,
.B /j
has no effect.
A key whose value is unknown or absent holds null.
Texts from the file are taken as UTF\-8 where they are well\-formed, as Latin\-1
otherwise, with control characters escaped.
.TP
.BR name " (string)"
The DOS name, as the report prints it.
.TP
.BR path " (string)"
The host path; null when the name leads to none.
.TP
.BR size " (number)"
The file's size in bytes.
.TP
.BR kind " (string)"
.B eps\-binary
(a DOS EPS binary header),
.B eps
(PostScript from the first byte) or
.BR other .
.TP
.BR checksum " (number), " checksum_ok " (true, false)"
The header's stored checksum, and whether it matches the header (null for 65535, no
checksum); null without a binary header.
.TP
.BR sections " (object)"
.BR postscript ", " tiff ", " wmf :
each an object of
.BR offset " and " size
(numbers) and
.B corrupted
(true, false: the report's test), or null for an absent section; null without a binary
header.
.TP
.BR dsc " (object)"
The structuring comments of the PostScript header, which runs from the first line to
%%EndComments or to the first line that does not begin with %, read to at most 64 KiB;
values that it defers with (atend), or does not give, come from the lines after the last
%%Trailer in the text's last 64 KiB.
Null when the PostScript does not begin with %!.
.BR version " and " epsf
(strings: PS\-Adobe\-3.0, EPSF\-3.0),
.BR bounding_box " and " hires_bounding_box
(arrays of four numbers),
.B deferred
(array of strings: the keywords whose header value is (atend)),
.BR creator ", " title ", " creation_date
(strings as written, without their parentheses),
.BR language_level " and " pages
(numbers),
.B plates
(array of objects: the DCS plates of %%CyanPlate: and the other three, or of
%%PlateFile:, each with
.BR color " (string), " file " (string) and " offset " and " size
(numbers, for a plate inside the file)).
.TP
.BR tiff " (object)"
What libtiff reads of the TIFF preview:
.BR width ", " height ", " bits_per_sample ", " samples_per_pixel
(numbers),
.B compression
(string: none, packbits, lzw, ccittfax3, ccittfax4, deflate, jpeg, ... or the code),
.BR x_resolution ", " y_resolution
(numbers) and
.B resolution_unit
(string: inch, centimeter, none); or
.B error
(string) when libtiff cannot read it; null without a TIFF section.
.TP
.BR wmf " (object)"
.B placeable
(true, false),
.B bounding_box
(array of four numbers: left, top, right, bottom) and
.B units_per_inch
(number) of a placeable metafile; or
.B error
(string) when the section does not lie in the file; null without a WMF section.
.TP
.BR error " (string)"
Why the file could not be opened, or why wild cards matched nothing; null otherwise.
.SH RENDERING WITH GHOSTSCRIPT
With
.BR /b ,
the switch
.BI /r kind
renders a preview from the PostScript instead of reading it from a file:
.B /r6p
(or
.B /r
alone) a TIFF 6 in 24\-bit RGB with PackBits compression,
.B /r6u
the same uncompressed,
.B /r4
a TIFF 4 of 1 bit per pixel (black and white, thresholded),
.B /rw
a placeable WMF holding the raster as bitmaps.
The other preview may still come from
.B /t
or
.BR /w ;
a section named by both is refused.
.BI /p dpi
sets the resolution, 1 to 2400 dots per inch, 72 by default; a preview of more than 100
million pixels is refused.
The preview covers the
.B %%BoundingBox
of the PostScript (the trailer's when the header says (atend)), rounded out to whole
points; a file without one is refused.
The same file and switches give the same bytes with the same Ghostscript: no preview
holds a date.
A source that is an EPS file with binary part gives its PostScript section; its old
previews are left behind.
.PP
Ghostscript is an external program: the one named by
.B VOKT_GS
or
.B gs
on the
.BR PATH ,
version 9.50 or later, checked once before any file is written or any gs is given a file.
Every file is untrusted: gs runs with \-dSAFER, without GS_OPTIONS, and confined by the
kernel: namespaces of its own where the host gives them, a private folder that goes with
it, a Landlock domain (it reads only its own files, writes only its folder, executes only
itself, reaches no network) and a seccomp filter, with limits on its time
(VOKT_GS_TIMEOUT), its CPU time, its memory and its files.
On a kernel without Landlock VOKT refuses to run it, unless VOKT_GS_UNCONFINED=1 accepts
\-dSAFER alone.
The PostScript reaches it on its standard input, framed so that the file's own showpage
or setpagedevice cannot end or lose the page.
With wild cards in the source, up to one Ghostscript per processor runs at once
(VOKT_JOBS); what VOKT writes comes in the order of the files, as with one at a time.
A build onto a file that exists, the source itself included
.RB ( "vokt fig /b /efig /r" ),
rewrites it as
.B /s
rewrites a file: mode and owner kept, and a failed or interrupted render leaves it as it
was.
Its first error line, a time limit reached or a short raster ends the work on that file,
leaving no destination behind; a font that the file uses without embedding it is
reported once as a warning.
.SH EXACT BOUNDING BOX AND EPS CHECK
.B /a
sets the bounding box comments of
.I file
(or of every match of its wild cards) to the box that its drawing really covers, as the
bbox device of Ghostscript measures it on a canvas that also holds marks below and left
of the origin:
.B %%HiResBoundingBox
to three decimals and
.B %%BoundingBox
to the whole points around them.
It rewrites the line that carries each value (the trailer's when the header says
(atend)), adds a missing
.B %%HiResBoundingBox
after the box line and both after the first line when there is no box line; every other
byte stays, and lines inside included documents are never touched.
The file is rewritten in place as
.B /s
rewrites it.
In an EPS file with binary part the PostScript section is rewritten and the previews are
copied as they are (rebuild them with /b /r); in a DCS 2 file the plates that follow the
main document stay byte for byte and its %%PlateFile offsets are computed anew.
A file whose box is already exact, one that draws nothing, one that paints the whole
page, one with marks beyond 1000000 pt of the origin, a PostScript error and a time
limit reached leave the file as it was.
.PP
.B /v
checks
.I file
as an EPS file and changes nothing: it reports, one line each, the operators that an EPS
file must not use (counted), a PostScript error, a missing or malformed
%!PS\-Adobe\-x.y EPSF\-x.y first line or %%BoundingBox, a %%BoundingBox of numbers that
are not whole, more than one %%Page comment and marks outside the declared box as errors;
setglobal or setshared calls that restore the old mode, a declared box more than 1 pt
larger than the drawing on a side, substituted fonts and statusdict named as warnings.
It ends with "N files checked, M do not conform" and the status 1 when M is not 0.
)man";

// The last part of the page, after the exit statuses. As this is markup for the formatter, \e
// stands for one printed backslash: C:\eHOME\eANN comes out as C:\HOME\ANN.
constexpr std::string_view Environment = R"man(.SH ENVIRONMENT
VOKT sees the host's folders as DOS drives.
In the names below
.I X
stands for a drive letter, A to Z, in capitals.
.TP
.BI VOKT_DRIVE_ X
The host folder that drive
.IR X :
stands for, as in VOKT_DRIVE_D=/mnt/pics.
Without VOKT_DRIVE_C, drive C: is the working directory itself and the current drive,
at its root C:\e, so a name relative to the working directory fits however deep it
lies.
Without VOKT_DRIVE_Z, drive Z: is the host root /, so z:/home/ann/logo.eps names
/home/ann/logo.eps.
An empty value leaves a drive without a folder.
A drive letter that names no folder behaves like a drive without a disk.
When VOKT_DRIVE_C is set, the current drive is the drive whose folder holds the working
directory, the longest folder winning, and its current directory is the rest of that
path in capitals: /home/ann/work on C: = / is C:\eHOME\eANN\eWORK.
When no drive holds the working directory (Z: = / holds every folder), the current
drive is C: at its root.
.TP
.B VOKT_GS
The Ghostscript program that
.B /r
runs, one path (never split at blanks); without it,
.B gs
on the PATH.
.TP
.B VOKT_GS_TIMEOUT
The time in seconds that one run of Ghostscript may take, 60 by default.
.TP
.B VOKT_GS_UNCONFINED
Set to 1, Ghostscript runs on a kernel that has no Landlock to confine it, with its own
\-dSAFER alone to hold a hostile file; without it VOKT refuses to run Ghostscript there.
.TP
.B VOKT_JOBS
How many files a build with
.B /r
and wild cards renders at once: one per processor by default.
The output comes in the order of the files and the files are the same, whatever the
number.
.TP
.BI VOKT_CURDIR_ X
The current directory of drive
.IR X :
when it is not the current drive, as in VOKT_CURDIR_D=\ePICS; without it, the root.
.PP
Names are matched to host files without regard to case; a file that VOKT creates gets a
lower\-case name.
The working directory is always the folder itself, never a sibling whose name differs
from it only in case.
NUL is /dev/null, CON the terminal, and PRN and LPT1 to LPT3 the print spooler
.RB ( lp )
when it is installed.
)man";

// Text for a line of input: the characters that mean something to the formatter are
// written as escapes, and a leading "." is kept from being read as a request.
std::string Escaped(std::string_view Text) {
  std::string Out;
  // \& prints nothing but takes the first place on the line, where a point would start a request.
  // An apostrophe there would start one too, but the loop below turns it into \(aq. The test for
  // empty text comes first because front() needs a character.
  if (!Text.empty() && Text.front() == '.')
    Out += "\\&";
  for (char C : Text) {
    switch (C) {
    case '\\':
      Out += "\\e";
      break;
    // A bare hyphen, quote, grave, caret or tilde may be set as a typographic character; these
    // escapes keep the ASCII one, so that commands copied from the page still work.
    case '-':
      Out += "\\-";
      break;
    case '\'':
      Out += "\\(aq";
      break;
    case '`':
      Out += "\\(ga";
      break;
    case '^':
      Out += "\\(ha";
      break;
    case '~':
      Out += "\\(ti";
      break;
    // Arguments of a request such as .SS may be quoted with this character, so a bare one in a
    // heading could be taken as a delimiter and not printed.
    case '"':
      Out += "\\(dq";
      break;
    default:
      Out += C;
    }
  }
  return Out;
}

std::size_t Indent(std::string_view Line) {
  std::size_t N = 0;
  while (N < Line.size() && Line[N] == ' ')
    ++N;
  return N;
}

// "1. Display informations": a number and a point in column 1.
bool IsHeading(std::string_view Line) {
  std::size_t N = 0;
  while (N < Line.size() && Line[N] >= '0' && Line[N] <= '9')
    ++N;
  // With "12. Title" N is 2, and the two characters from there are the point and the blank. "1.5
  // mm" fails for want of the blank, and a line of digits alone gives an empty substr, not an
  // exception, since N equals the length.
  return N > 0 && Line.substr(N, 2) == ". ";
}

bool IsRule(std::string_view Line) {
  return !Line.empty() && Line.find_first_not_of('=') == std::string_view::npos;
}

// What the last line left open. After None the next text line starts a block; Prose lets lines run
// on in one paragraph or list item; Command means that .nf and .RS are in force and have to be
// undone.
enum class Block { None, Prose, Command };

struct Description {
  std::string Out;
  Block Open = Block::None;
  std::size_t Base = 0; // the indentation of the open command block's first line
};

// Only a command block needs an end mark: .fi and .RE undo the .nf and .RS that AddLine wrote, and
// without them the text after it would stay unfilled and indented. Prose is ended by the request
// that follows it. A second call in a row writes nothing.
void Close(Description& D) {
  if (D.Open == Block::Command)
    D.Out += ".fi\n.RE\n";
  D.Open = Block::None;
}

// The help's layout mapped to the page: headings start subsections, prose (indented up to
// 4 blanks) fills paragraphs, the list items of the introduction become tagged paragraphs,
// and command lines (5 blanks or more) keep their lines and relative indentation.
void AddLine(Description& D, std::string_view L) {
  std::size_t In = Indent(L);
  std::string_view Body = L.substr(In);
  // A blank line writes nothing itself; the gap comes from the request that opens the next block.
  // It also splits command blocks, so the lines after it are measured from a new Base.
  if (Body.empty()) {
    Close(D);
    return;
  }
  if (In == 0 && IsHeading(L)) {
    Close(D);
    D.Out += ".SS " + Escaped(L) + "\n";
    return;
  }
  if (IsRule(L)) {
    Close(D);
    // Draws a line of '=' as long as the line length less the indentation, so it fits the width of
    // the rendered page and not that of the help. The \& separates the length from the '=', which
    // could otherwise be read as an operator in the expression.
    D.Out += ".PP\n\\l'\\n(.lu-\\n(.iu\\&='\n";
    return;
  }
  if (In >= 5) {
    // Only the first line of a run opens the block; the following ones must join it, or each would
    // get a paragraph and a Base of its own and lose its relative indentation.
    if (D.Open != Block::Command) {
      Close(D);
      D.Out += ".PP\n.RS 2\n.nf\n";
      D.Open = Block::Command;
      D.Base = In;
    }
    // With Base 5 a line indented by 9 gets 4 blanks. One indented by less than Base gets none:
    // the difference is unsigned and would wrap to a huge count.
    D.Out += std::string(In > D.Base ? In - D.Base : 0, ' ') + Escaped(Body) + "\n";
    return;
  }
  if (In == 2 && Body.substr(0, 2) == "- ") {
    Close(D);
    D.Out += ".IP \\- 4\n" + Escaped(Body.substr(2)) + "\n";
    // An item counts as prose, so its continuation lines are added without a .PP, which would end
    // the hanging indentation.
    D.Open = Block::Prose;
    return;
  }
  if (D.Open != Block::Prose) {
    Close(D);
    D.Out += ".PP\n";
    D.Open = Block::Prose;
  }
  // The blanks in front are dropped because the formatter breaks the line at a leading blank, and
  // the paragraph would not be filled.
  D.Out += Escaped(Body) + "\n";
}

// What the description says in place of the table of exit statuses.
constexpr std::string_view StatusesBelow = "The statuses are listed under EXIT STATUS below.";

// Whether the table of exit statuses begins at help line N.
bool StatusesAt(std::uint16_t N) {
  // A help line that merely equals the table's first line is not enough: the following ones must
  // match too. If the help and ExitStatusLines differ in one character, the table stays in the
  // description and is converted like other lines.
  for (std::size_t I = 0; I < std::size(ExitStatusLines); ++I)
    if (LineText(MessagePtr(static_cast<std::uint16_t>(N + I))) != ExitStatusLines[I])
      return false;
  return true;
}

struct StatusRow {
  std::string Status;
  std::string Meaning;
};

// The table's rows: a row gives its status and its meaning from column 14, and the lines
// indented by 13 below it go on with the meaning.
std::vector<StatusRow> Rows() {
  std::vector<StatusRow> R;
  for (std::string_view L : ExitStatusLines) {
    const std::size_t In = Indent(L);
    // In "     2       Bad use" the status starts at offset 5, Gap is 6 and the meaning starts at
    // offset 13. A row line must have at least 13 characters, as substr throws beyond the end.
    // Indentations other than 5 and 13 are passed over; ExitStatus takes those of 3 as prose.
    if (In == 5) {
      const std::size_t Gap = L.find(' ', In);
      R.push_back({std::string(L.substr(In, Gap - In)), std::string(L.substr(13))});
    } else if (In == 13 && !R.empty()) {
      R.back().Meaning += " " + std::string(L.substr(In));
    }
  }
  return R;
}

// The prose before the table, then each row as a tagged paragraph.
std::string ExitStatus() {
  std::string Out = ".SH EXIT STATUS\n.PP\n";
  for (std::string_view L : ExitStatusLines)
    if (Indent(L) == 3)
      Out += Escaped(L.substr(3)) + "\n";
  for (const StatusRow& R : Rows())
    Out += ".TP\n.B " + R.Status + "\n" + Escaped(R.Meaning) + "\n";
  return Out;
}

// The order of the parts counts: the head ends inside DESCRIPTION, where the converted help
// belongs, and each part after the help opens a section of its own.
std::string ManPage(std::string_view Version) {
  std::string Page(Name);
  std::string_view Mark = "@VERSION@";
  // Version goes in as given, without Escaped. The mark has to be in Name: find would otherwise
  // give npos, and replace throws on that position.
  Page.replace(Page.find(Mark), Mark.size(), Version);
  Description D;
  for (std::uint16_t N = 1; N <= NMessages(); ++N) {
    if (StatusesAt(N)) {
      // The pointer to EXIT STATUS is written without AddLine, so an open command block has to be
      // ended here first, and the next prose line starts a paragraph of its own.
      Close(D);
      D.Out += ".PP\n" + std::string(StatusesBelow) + "\n";
      // Leaves N on the table's last line, and the loop's ++N then goes to the line after it: a
      // table of 20 lines found at 100 would give 119, then 120.
      N = static_cast<std::uint16_t>(N + std::size(ExitStatusLines) - 1);
      continue;
    }
    AddLine(D, LineText(MessagePtr(N)));
  }
  // If the help ends inside a command block, its .nf and .RS would otherwise reach into the JSON
  // section.
  Close(D);
  Page += D.Out;
  Page += Rest;
  Page += ExitStatus();
  Page += Environment;
  return Page;
}

// The help's lines as the page's description holds them: the table of exit statuses, which
// the page gives under its own heading, is a line that points there.
std::string PlainText() {
  // Walks the help as ManPage does, but keeps each line's indentation and adds no escapes. A
  // change to how one of the two skips the table has to be made in the other as well, or the text
  // and the page no longer agree.
  std::string Text;
  for (std::uint16_t N = 1; N <= NMessages(); ++N) {
    if (StatusesAt(N)) {
      Text += std::string(StatusesBelow) + "\n";
      N = static_cast<std::uint16_t>(N + std::size(ExitStatusLines) - 1);
      continue;
    }
    Text += LineText(MessagePtr(N));
    Text += '\n';
  }
  return Text;
}

// The rows of the table, one a line: the status, a tab, the meaning on one line.
std::string StatusRows() {
  std::string Text;
  for (const StatusRow& R : Rows())
    Text += R.Status + "\t" + R.Meaning + "\n";
  return Text;
}

// The table of switches, one a line: the switch as typed, a tab, what it does.
std::string SwitchRows() {
  std::string Text;
  for (const SwitchRow& R : Switches) {
    std::string_view L = R.ListLine.substr(Indent(R.ListLine));
    const std::size_t Gap = L.find(' ');
    // The meaning is cut from ListLine and not from L, because the column counts the leading
    // blanks that L has lost. SwitchMeaningColumn counts from 1, hence the 1 taken off: column 20
    // would be offset 19.
    Text += std::string(L.substr(0, Gap)) + "\t" +
            std::string(R.ListLine.substr(SwitchMeaningColumn - 1)) + "\n";
  }
  return Text;
}

// Writes the whole text or nothing: a failed write leaves no file behind.
bool WriteFile(const char* FileName, const std::string& Text) {
  // Binary mode keeps the LF line ends as they are on every system. Opening empties an existing
  // file, so after a later failure its old contents are gone too.
  std::FILE* F = std::fopen(FileName, "wb");
  if (F == nullptr)
    return false;
  bool Ok = std::fwrite(Text.data(), 1, Text.size(), F) == Text.size();
  // fclose stands first so that it runs even after a short write; with Ok in front, && would skip
  // it and leave the file open. Buffered text may be written out only here, so its result counts
  // as much as that of fwrite.
  Ok = std::fclose(F) == 0 && Ok;
  if (!Ok)
    std::remove(FileName);
  return Ok;
}

} // namespace

// Returns 2 for a wrong number of arguments, 1 when the output cannot be written and 0 otherwise.
// The text is built whole before the output is opened. A first argument that is none of the three
// switches is taken as the version.
int main(int Argc, char** Argv) {
  if (Argc != 3) {
    std::fputs("usage: make_manpage <version> <output file>\n"
               "       make_manpage --text <output file>\n"
               "       make_manpage --switches <output file>\n"
               "       make_manpage --statuses <output file>\n",
               stderr);
    return 2;
  }
  std::string_view First = Argv[1];
  std::string Text;
  if (First == "--text") {
    Text = PlainText();
  } else if (First == "--statuses") {
    Text = StatusRows();
  } else if (First == "--switches") {
    Text = SwitchRows();
  } else {
    Text = ManPage(First);
  }
  if (!WriteFile(Argv[2], Text)) {
    std::fprintf(stderr, "make_manpage: cannot write %s\n", Argv[2]);
    return 1;
  }
  return 0;
}
