#pragma once

// The box that a PostScript section really draws, measured by gs's bbox device.
//
// The section runs on a canvas far larger than any page, moved by a translation (which the
// framing keeps as the page's default matrix) so that marks below and left of the origin land
// on it too; the offset is a whole number of the device's pixels, so that it comes off
// exactly. Marks that it does not hold, or a canvas with nothing on it, are looked for again
// on one that holds +-1000000 pt and then measured on a canvas centred on them; a page
// painted whole (a fill of the clip path, which is the device's whole canvas wherever the
// matrix puts the origin) covers every canvas. The file runs in the framing of
// render/gs_framing.h: its own setpagedevice cannot resize or move the canvas, nor its
// initmatrix, initgraphics or defaultmatrix move it back, its showpage, copypage, erasepage
// and quit cannot end or clear the page, and for the EPS check the operators that an EPS must
// not use are counted as they are called.

#include "dos/runtime.h"
#include "render/ghostscript.h"
#include "render/gs_outcome.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// A coordinate in thousandths of a point, exactly as it is written with three decimals.
using Milli = std::int64_t;

struct DrawnBox {
  Milli Llx = 0, Lly = 0, Urx = 0, Ury = 0;
};

// The operators that an EPS must not use, in the order the check reports them.
inline constexpr std::array<std::string_view, 17> ProhibitedOperators = {
    "banddevice",  "clear",       "cleardictstack", "copypage",     "erasepage",  "exitserver",
    "framedevice", "grestoreall", "initclip",       "initgraphics", "initmatrix", "quit",
    "renderbands", "setglobal",   "setpagedevice",  "setshared",    "startjob"};

struct Measured {
  GsOutcome End = GsOutcome::NoBox; // Done, Nothing, WholePage, TooFar or why gs gave no box
  DrawnBox Box;                     // when Done: rounded to thousandths, never -0
  GsResult Result;
  // With Check: how often each prohibited operator was called, and whether the allocation
  // mode and the shared mode were back at their start values at the end.
  std::array<std::int64_t, ProhibitedOperators.size()> Calls{};
  bool ModesRestored = true;
};

// Runs the section [From, From + Length) of Source through gs's bbox device.
Measured MeasureBox(File& Source, std::int32_t From, std::int32_t Length, bool Check);
// Makes the works of the batch that follows measure on a pool of gs workers, framed for
// Check or not (a wild-card batch; one file keeps a gs of its own).
void StartMeasurePool(bool Check);
// Ends that pool's workers.
void EndMeasurePool();
// Starts the gs of the next MeasureBox with the same Check now, so that it starts up while
// the caller reads the file's comments.
void StartMeasureAhead(bool Check);

// "14.292", "-0.5" as "-0.500", 0 as "0.000".
std::string MilliText(Milli V);
// The integer box around a box in thousandths: lower left down, upper right up.
std::int64_t FloorPoints(Milli V);
std::int64_t CeilPoints(Milli V);
// Reads a number as gs or a box comment writes it, rounded to thousandths (half away from
// zero). False when the word is not a plain decimal number of reasonable size.
[[nodiscard]] bool ReadMilli(std::string_view Word, Milli& V);
