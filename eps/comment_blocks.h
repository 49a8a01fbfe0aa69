#pragma once

#include "eps/line_walk.h"

#include <string_view>

// Included documents and data blocks, which a walk over comment lines copies as they stand:
// their comments are theirs, and their bytes may be anything.
struct Blocks {
  int Documents = 0;      // nesting depth of %%BeginDocument
  std::string_view Until; // the end line of an uncounted data block, while in one
};

// Copies the "%%" line and returns true when it belongs to an included document or a data
// block, whose first and last lines count as part of it. Counted data is copied by its
// count, so that nothing it holds can end it early; a block without a count ends at its end
// line. Data blocks do not nest, and inside one nothing but its end is looked for.
bool CopyBlock(LineWalk& W, Blocks& B, std::string_view Head);
