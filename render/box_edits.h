#pragma once

// The box comments that an exact box rewrites: every line of the main document that carries
// the box or the exact box, header and trailer alike, a missing exact box after the box line
// (or both after the first line), and the %%PlateFile offsets of a DCS 2 file whose plates
// the change moves. Every other byte stays.

#include "dos/runtime.h"
#include "eps/dsc_model.h"
#include "render/bbox.h"

#include <cstdint>
#include <string>
#include <vector>

// How the exact box reads the comments: the trailer too, for its own box lines.
inline constexpr DscPolicy EditPolicy{.ReadTrailer = true};

// One change to the text: Remove bytes at At give way to Text.
struct Edit {
  std::int64_t At = 0;
  std::int64_t Remove = 0;
  std::string Text;
};

// "14 38 570 719": the whole points around the box.
std::string BoxText(const DrawnBox& B);
// "14.250 38 569.500 718.125": the box in thousandths, as the exact box line gives it.
std::string HiResText(const DrawnBox& B);
// There is a box line, and every box line says what the box would write.
bool BoxLinesSay(const DscModel& M, const DrawnBox& B);
// Every box line and every exact box line there is says what the box would write.
bool AlreadyExact(const DscModel& M, const DrawnBox& B);
// The edits, in the order of their positions. False when the plates' offsets cannot be
// made to hold.
[[nodiscard]] bool BoxEdits(const DscModel& M, const DrawnBox& B, std::vector<Edit>& E);
// How much the edits lengthen the text.
std::int64_t Growth(const std::vector<Edit>& E);
// The text [From, To) of In with the edits made, to Out's position.
void WriteEdited(File& In, File& Out, std::int64_t From, std::int64_t To,
                 const std::vector<Edit>& E);
// Copies the bytes [From, To) of In to Out's position.
void CopyRange(File& In, File& Out, std::int64_t From, std::int64_t To);
