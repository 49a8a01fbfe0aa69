#pragma once

// The structuring comments of one PostScript text, read once per file over a bounded view of
// it (a section of a file, or bytes in memory), with the values and where their lines lie.
// Every action takes its comments from here, by these rules:
// - the header runs from the first line to "%%EndComments" or to the first line that does
//   not begin with "%" (an empty line ends it), or that begins the prolog, the setup, a page
//   or the trailer; its lines are read whole, whatever their length, and the first line of
//   a keyword counts;
// - the main document ends where the first plate of a DCS 2 file begins: nothing after it
//   is the main document's;
// - the trailer follows the main document's last "%%Trailer" outside included documents
//   and data blocks (the blocks of comment_blocks.h); a value that the header defers with
//   "(atend)" is the trailer's last;
// - a keyword is matched exactly, with its colon; the value is what follows the colon,
//   blanks and tabs around it removed; numbers are read by ReadDscNumber.

#include "dos/runtime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A comment line of the file.
struct DscLine {
  std::int64_t At = -1;    // file position of the line, -1 when there is none
  std::int64_t Length = 0; // without its line end
  std::string LineEnd;     // CR LF, CR, LF, or empty for a last line without one
  std::string Value;       // after the keyword's colon, blanks and tabs around it removed
  std::string Text;        // the whole line (its first 65536 characters), without its line end
  // Where the "%%+" lines right after a trailer line end (with their line ends), -1 for none.
  std::int64_t ContinuedTo = -1;
  bool ContinuedEnded = true; // the last of them has a line end
  bool Given() const { return At >= 0; }
};

// The keywords whose values the actions use.
enum class DscKey : std::uint8_t {
  BoundingBox,
  HiResBoundingBox,
  Creator,
  Title,
  CreationDate,
  LanguageLevel,
  Pages,
};
inline constexpr std::size_t DscKeyCount = 7;
// "BoundingBox", as the comment names it.
std::string_view DscKeyName(DscKey K);

struct DscEntry {
  DscLine Header;               // the header's first line of the keyword
  std::vector<DscLine> Trailer; // the trailer's lines of it, in order, when the trailer is read
};

// A plate that a DCS main file names: "%%CyanPlate: file" (DCS 1), "%%PlateFile: (Cyan) EPS
// Local file" or "%%PlateFile: (Cyan) EPS #0000030839 0000008305", a plate in this file at
// that offset from the text's start (DCS 2).
struct DscPlate {
  std::string Color;
  std::optional<std::string> File;
  std::optional<std::int64_t> Offset, Size;
  DscLine Line;
  std::string Text;         // the whole line, without its line end
  std::size_t DigitsAt = 0; // where the offset's digits begin in it
  int OffsetDigits = 0;
};

// What an action asks of the reading besides the rules.
struct DscPolicy {
  // A value that the header does not give comes from the trailer too (the JSON report).
  bool TrailerFillsMissing = false;
  // The trailer is read even when nothing is deferred, for its own box lines (the exact box
  // rewrites them all).
  bool ReadTrailer = false;
  // The header alone is read, never the trailer: a caller that walks the text itself hands
  // its lines to DscTrailerLine.
  bool HeaderAlone = false;
  // The "%%Page:" lines of the main document are counted (the EPS check: an EPS is one page).
  bool CountPages = false;
};

struct DscModel {
  DscPolicy Policy;
  bool PostScript = false; // the text's first line begins with "%!"
  std::string FirstLine;   // its first 255 characters
  DscLine First;           // the first line, for its line end and where it ends
  std::int64_t From = 0;   // where the text begins in the file; plate offsets count from it
  std::int64_t End = 0;    // where it ends
  std::int64_t HeaderEnd = 0;
  std::int64_t MainEnd = 0;     // the first plate, or End
  std::int64_t TrailerAt = -1;  // the main document's last "%%Trailer", -1 for none
  std::int64_t PageEntries = 0; // with CountPages: "%%Page:" lines outside included documents
  std::array<DscEntry, DscKeyCount> Keys;
  std::vector<std::string> Deferred; // keywords whose header value is "(atend)", in order
  // For each of them, the trailer's lines of that keyword, in order.
  std::vector<std::vector<DscLine>> DeferredTrailer;
  std::vector<DscPlate> Plates; // in header order
  // Where the trailer line last kept ends, and the lists that hold it, for its "%%+" lines.
  std::int64_t KeptEnd = -1;
  int KeptKey = -1, KeptDeferred = -1;

  const DscEntry& operator[](DscKey K) const { return Keys[static_cast<std::size_t>(K)]; }
};

// Reads the comments of the text [From, From + Length) of F, which stays where it was.
DscModel ReadDsc(File& F, std::int64_t From, std::int64_t Length, DscPolicy Policy);

// For a walk of the caller's own over the main document, so that the text is read once (the
// mover's first pass): each "%%" line outside included documents and data blocks after the
// header goes here, with its position and first characters, before the walk passes it; the
// trailer is then what ReadDsc would have read. F's position stays where it was.
void DscTrailerLine(DscModel& M, File& F, std::int64_t At, std::string_view Head);

// The header defers the keyword's value with "(atend)".
bool DscDeferred(const DscModel& M, DscKey K);
// The line that gives the keyword's value: the header's, unless it defers the value (or,
// with TrailerFillsMissing, does not give it), then the trailer's last that does not defer
// it again. Null when there is none.
const DscLine* DscValueLine(const DscModel& M, DscKey K);
// The line that gives the value of any keyword that the header defers ("Pages", without its
// colon): the trailer's last that does not defer it again. Null when there is none.
const DscLine* DscDeferredValue(const DscModel& M, std::string_view Keyword);
// The keyword's lines that carry a value, header and trailer alike, in file order.
std::vector<const DscLine*> DscValueLines(const DscModel& M, DscKey K);

using DscBox = std::array<double, 4>;
// Four numbers, split on blanks and tabs, and nothing else. False for any other value.
[[nodiscard]] bool ReadDscBox(std::string_view Value, DscBox& Box);
// The value of the keyword read as a box; none when it is not given or is not one.
std::optional<DscBox> DscBoxOf(const DscModel& M, DscKey K);

// The plate's line with its offset changed to Offset, in at least as many digits as before.
std::string PlateLine(const DscPlate& P, std::int64_t Offset);
