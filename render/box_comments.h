#pragma once

// Where the bounding box comments of a PostScript text lie: the header's (from the first
// line to "%%EndComments", or to the first line that does not begin with "%"), or the
// trailer's when the header defers them with "(atend)". Lines inside included documents and
// data blocks are never taken.

#include "dos/runtime.h"
#include "render/bbox.h"
#include "render/box_edits.h"

#include <cstdint>
#include <string>
#include <vector>

struct CommentLine {
  std::int64_t At = -1;    // file position of the line, -1 when there is none
  std::int64_t Length = 0; // without its line end
  std::string LineEnd;     // CR LF, CR, LF, or empty for a last line without one
  std::string Value;       // after the keyword's colon, blanks around it removed
};

// A DCS 2 plate named in the header: "%%PlateFile: (Cyan) EPS #0000030839 0000008305".
struct PlateRef {
  CommentLine Line;
  std::string Text;         // the whole line, without its line end
  std::size_t DigitsAt = 0; // where the offset's digits begin in it
  std::string Colour;
  std::int64_t Offset = 0, Length = 0;
  int OffsetDigits = 0, LengthDigits = 0;
};

struct BoxComments {
  bool PostScript = false;      // the first line begins with "%!"
  std::string FirstLine;        // its first 255 characters
  CommentLine First;            // the first line, for its line end and where it ends
  CommentLine Box;              // the line that carries the box value
  CommentLine HiRes;            // and the one that carries the exact box
  bool BoxDeferred = false;     // the header says "(atend)" and no trailer gives a value
  std::vector<PlateRef> Plates; // DCS 2 plates in the same file, in header order
  std::int64_t From = 0;        // where the text begins in the file; plate offsets count from it
  std::int64_t MainEnd = 0;     // where the main document ends: the first plate, or the end
};

// How much of the text is read: the header, and the trailer where the header defers the box;
// or the header alone, which gives the plates and where the main document ends without a
// walk over the whole text.
enum class BoxReading { WithTrailer, HeaderOnly };

// Reads the comments of the text [From, From + Length) of F.
void ReadBoxComments(File& F, std::int64_t From, std::int64_t Length, BoxComments& C,
                     BoxReading What = BoxReading::WithTrailer);

// The plate's line with its offset changed to Offset, in at least as many digits as before.
std::string PlateLine(const PlateRef& P, std::int64_t Offset);

// Four numbers after the keyword: whole ones for the box, thousandths for the exact box.
[[nodiscard]] bool ReadFourMilli(std::string_view Value, Milli (&V)[4]);
