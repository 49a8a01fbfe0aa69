#pragma once

// What became of a file in gs, as one value, and the one line that tells it: every action
// that runs gs (/A, /B /A, /V, /B /R) says a crash, a time-out, a PostScript error, a
// missing box or a refused drawing in the same words.

#include "render/ghostscript.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class GsOutcome : std::uint8_t {
  Done,
  Nothing,         // the drawing has no mark at all
  WholePage,       // it paints every canvas (a fill of the clip path)
  TooFar,          // it has marks beyond 1000000 pt of the origin
  PostScriptError, // gs ended with a status other than 0
  TimedOut,        // the wall-clock or the CPU-time limit
  Crashed,         // gs was ended by a signal that VOKT did not send
  NotStarted,      // gs could not be started
  NoBox,           // gs ended well but did not give the box
  ShortRaster,     // fewer rows than the box needs
  BadRaster,       // not the raster that was asked for
};

// What the run's end says by itself: Done when gs ended well (the caller then judges what it
// gave).
GsOutcome OutcomeOfRun(const GsResult& R);

// "Ghostscript error in X: /undefined in foo", "Ghostscript stopped after 60 seconds on X",
// "Ghostscript ended by signal 11 on X", "X draws nothing"... for FileName; empty for Done.
std::string DescribeOutcome(GsOutcome O, const GsResult& R, std::string_view FileName);
