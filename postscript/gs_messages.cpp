/*
 * Turns the outcome of a measurement into a single message that ends in the caller's What, and
 * tells the caller by the result whether to give up.
 */
#include "postscript/gs_messages.h"

#include "dos/runtime.h"

bool MeasureRefused(const Measured& M, std::string_view FileName, std::string_view What) {
  switch (M.End) {
  case MeasureEnd::Done:
    return false;
  case MeasureEnd::Nothing:
    Message(FileName, " draws nothing: ", What);
    break;
  case MeasureEnd::WholePage:
    Message(FileName, " paints the whole page: ", What);
    break;
  // The figure repeats Reach of render/bbox.cpp by hand, so the two must change together.
  case MeasureEnd::TooFar:
    Message(FileName, " draws beyond 1000000 pt of the origin: ", What);
    break;
  case MeasureEnd::GsError:
    // Without an error text from gs, its exit status is all that can be named.
    if (M.Result.FirstError.empty())
      Message("Ghostscript error in ", FileName, ": exit status ", M.Result.Status, ": ", What);
    else
      Message("Ghostscript error in ", FileName, ": ", M.Result.FirstError, ": ", What);
    break;
  case MeasureEnd::TimedOut:
    Message("Ghostscript stopped after ", GhostscriptTimeout(), " seconds on ", FileName, ": ",
            What);
    break;
  case MeasureEnd::Crashed:
    // A gs that never ran shares this outcome; only otherwise is Status reported as a signal
    // number.
    if (M.Result.End == GsEnd::NotRun)
      Message("Ghostscript could not be started for ", FileName, ": ", What);
    else
      Message("Ghostscript ended by signal ", M.Result.Status, " on ", FileName, ": ", What);
    break;
  case MeasureEnd::NoBox:
    Message("Ghostscript gave no bounding box for ", FileName, ": ", What);
    break;
  }
  return true;
}
