#pragma once

// What the code that runs gs one file at a time (ghostscript.cpp) lends the pool of a
// batch's workers (gs_pool_posix.cpp), so that a worker is found, checked, started and
// confined as every gs is, and its lines judged alike; and the pool's part in a run. For
// render's own files alone.

#include "dos/process.h"
#include "render/ghostscript.h"

#include <string>
#include <string_view>
#include <vector>

namespace gshost {

// gs's whole command line for a job with these arguments.
std::vector<std::string> FullArgv(const std::vector<std::string>& Args);
// Waits for the verdict on gs (which may end the program) before gs is given anything.
void AwaitVerdict();
// Whether gs may run here (confined, or unconfined by the user's leave).
bool MayRun();
// The environment and the confinement of every gs.
std::vector<std::string> Environment();
Confinement GsConfinement(const std::string& Gs);
// What a line of gs's standard error tells of the run: its first error, a substituted font.
void JudgeLine(GsResult& R, std::string_view Line);

// The pooled run of a job when the batch has a worker for it on this work's lane: true with
// R its result; false when the job is to run in a gs of its own (no pool, another framing,
// or the worker was lost before it gave a result).
bool RunPooled(const GsJob& Job, GsResult& R);

} // namespace gshost
