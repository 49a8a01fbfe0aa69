// Entry: the banner, the command line, and exactly one action chosen by priority.

#include "container/build_eps.h"
#include "container/extract.h"
#include "container/structure_report.h"
#include "dcs/build_dcs.h"
#include "driver/banner.h"
#include "driver/command_line.h"
#include "driver/runtime.h"
#include "help/pager.h"
#include "postscript/move_comments.h"

namespace {

// Priority: help, build, DCS, extraction, move comments; the structure report is the
// default.
void Dispatch() {
  if (Asserted[cmdHelp])
    FullHelp();
  else if (Asserted[cmdBuild])
    BuildEPS();
  else if (Asserted[cmdBuildDCS])
    BuildDCS();
  else if (Asserted[cmdExtractPS] || Asserted[cmdExtractTIFF] || Asserted[cmdExtractWMF])
    Extract();
  else if (Asserted[cmdAtStart])
    AtStart();
  else
    ShowInfo();
}

} // namespace

int main(int Argc, char** Argv) {
  // Opens StdOutput and StdError on the inherited handles 1 and 2.
  InitRuntime(Argc, Argv);
  WriteLn(StdOutput, BannerLine);
  WriteLn(StdOutput);
  if (ParamCount() == 0) {
    WriteLn(StdOutput, "Type \"vokt ?\" for help");
  } else {
    ProcessCommandLine();
    Dispatch();
  }
  Halt(0);
}
