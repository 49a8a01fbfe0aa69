#pragma once

// What the host code that runs gs one file at a time (ghostscript_posix.cpp) lends the pool
// of a batch's workers (gs_pool_posix.cpp), so that a worker is found, checked, started and
// confined as every gs is, and its lines judged alike. For render's host files alone.

#include "render/ghostscript.h"

#include <string>
#include <string_view>
#include <vector>

namespace gshost {

// gs's whole command line for a job with these arguments.
std::vector<std::string> FullArgv(const std::vector<std::string>& Args);
// Waits for the verdict on gs (which may end the program) before gs is given anything.
void AwaitVerdict();
// A fresh 0700 folder under the host's temporary folder; empty when none could be made.
std::string MakeFolder();
// Starts gs with its standard handles on the descriptors given, in a process group of its
// own, in Folder, confined and limited for Seconds of CPU time. Returns its pid or -1.
int Spawn(std::vector<std::string> Argv, const std::string& Folder, int In, int Out, int Err,
          int Seconds);
// What a line of gs's standard error tells of the run: its first error, a substituted font.
void JudgeLine(GsResult& R, std::string_view Line);

// The pooled run of a job when the batch has a worker for it on this work's lane: true with
// R its result; false when the job is to run in a gs of its own (no pool, or the worker was
// lost before it gave a result).
bool RunPooled(const GsJob& Job, GsResult& R);
// Whether a worker of the pool serves jobs with these arguments on this work's lane.
bool PoolServes(const std::vector<std::string>& Args);

} // namespace gshost
