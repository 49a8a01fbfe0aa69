/*
 * Maps how a gs run ended to one outcome, and an outcome to its message; outcomes that depend on
 * what gs drew, such as an empty drawing or a missing box, never come from the first step, so a
 * caller has to choose them before asking for the text.
 */
#include "render/gs_outcome.h"

GsOutcome OutcomeOfRun(const GsResult& R) {
  switch (R.End) {
  case GsEnd::Finished:
    return GsOutcome::Done;
  case GsEnd::Failed:
    return GsOutcome::PostScriptError;
  case GsEnd::TimedOut:
    return GsOutcome::TimedOut;
  case GsEnd::Crashed:
    return GsOutcome::Crashed;
  case GsEnd::NotRun:
    return GsOutcome::NotStarted;
  // The run ends as Refused when the job's sink turns down bytes of the raster.
  case GsEnd::Refused:
    return GsOutcome::BadRaster;
  }
  return GsOutcome::NotStarted;
}

std::string DescribeOutcome(GsOutcome O, const GsResult& R, std::string_view FileName) {
  const std::string Name(FileName);
  switch (O) {
  case GsOutcome::Done:
    return {};
  case GsOutcome::Nothing:
    return Name + " draws nothing";
  case GsOutcome::WholePage:
    return Name + " paints the whole page";
  case GsOutcome::TooFar:
    return Name + " draws beyond 1000000 pt of the origin";
  case GsOutcome::PostScriptError:
    // R.Status is an exit status here but a signal number for Crashed; with no error line caught,
    // status 1 reads "exit status 1".
    return "Ghostscript error in " + Name + ": " +
           (R.FirstError.empty() ? "exit status " + std::to_string(R.Status) : R.FirstError);
  case GsOutcome::TimedOut:
    return "Ghostscript stopped after " + std::to_string(GhostscriptTimeout()) + " seconds on " +
           Name;
  case GsOutcome::Crashed:
    return "Ghostscript ended by signal " + std::to_string(R.Status) + " on " + Name;
  case GsOutcome::NotStarted:
    return "Ghostscript could not be started for " + Name;
  case GsOutcome::NoBox:
    return "Ghostscript gave no bounding box for " + Name;
  case GsOutcome::ShortRaster:
    return "Ghostscript gave a short raster for " + Name;
  case GsOutcome::BadRaster:
    return "Ghostscript gave an unreadable raster for " + Name;
  }
  // A value outside the enumeration gets the same empty text as Done.
  return {};
}
