#pragma once

// What a pool's worker watches of gs's global VM, which no restore of a job's undoes, as
// PostScript words for the worker's command line (render/gs_framing.h puts them there). They
// define, in the framing's dictionary and bound to gs's own operators before any trap is in
// place: GN, which the worker's setup runs once its base fonts are loaded and which copies
// every writable dictionary, array and string of global VM that a file can reach (with
// systemdict, and what gs's procedures there hold, GO); GC, which a job runs after its
// restore and which leaves how many of those dictionaries and arrays changed, then puts the
// copies' contents back.

#include <string>
#include <vector>

std::vector<std::string> WatchSetup();
