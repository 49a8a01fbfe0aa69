#pragma once

// The structuring comments of a PostScript text as the JSON report gives them: the version
// line, the box values, the deferred keywords, the text and count comments and the plates,
// all from the one reading of eps/dsc_model.h.

#include "eps/dsc_model.h"

#include <string>

// How the report reads the comments: a value that the header leaves out is taken from the
// trailer as well as one that it defers.
inline constexpr DscPolicy ReportPolicy{.TrailerFillsMissing = true};

// Appends the comments of M (a PostScript text) as a JSON object.
void AppendDscJson(std::string& Out, const DscModel& M);
