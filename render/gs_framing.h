#pragma once

// The one framing of a file for gs: what runs before the file and after it, and how VOKT
// reads back what that framing says.
//
// gs gets the framing on its command line (-c) and nothing on its standard input but the
// file's bytes, which the framing runs as a file of its own, so that the file can read
// neither the framing nor anything after it. Before the file runs, the framing puts its
// traps into systemdict itself (where every lookup of the file ends: by name, through
// systemdict, load, get, bind or //), makes gs's own procedures there execute-only (so that
// the operators they hold cannot be read out of them), makes systemdict read-only again and
// saves the VM.
// The traps make the file's showpage, copypage, erasepage, setpagedevice and quit do
// nothing; where a box is measured, the file's initmatrix, initgraphics and defaultmatrix
// take the matrix that the framing's Setup leaves for the page's default (a canvas placed by a
// translation is kept as a page offset would keep it); for the EPS check, they count every call of
// an operator that an EPS must not use in an array in global VM, which no restore of the file's
// undoes and which only the traps can reach; what gs's own font and resource operators call while
// they run for the file is not counted, where none of the file's code can run inside them. After
// the file, the framing clears the stacks, undoes the save and writes its lines on gs's standard
// error, each marked with a token of this run that never passes through anything the file can read:
// the counts, then what the page's end gives (the bbox device's box lines), then its end. Whatever
// the file writes, it cannot write those marks.

#include "render/bbox.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class FrameMode : std::uint8_t {
  Measure, // the box of the marks: the file's page-ending operators do nothing
  Check,   // the same, with every prohibited operator counted
  Raster,  // a preview: the page-ending traps of Measure, the device's own default matrix
};

struct GsFraming {
  std::string Token;             // this run's mark
  std::vector<std::string> Args; // for gs's command line, after the device's arguments
  FrameMode Mode = FrameMode::Measure;
  std::string Setup;
};

// Whether the check's trap of the prohibited operator Op still does the operator's work once
// it has counted the call (the stacks, the graphics state, the allocation mode: what the page
// survives), rather than only taking its operands.
bool TrapRunsOperator(std::string_view Op);

// Frames a file for Mode. Setup is PostScript that runs first, before the traps: it sets up
// the canvas (a page offset, a translation, a halftone) with gs's own operators; in Measure
// and Check modes, the matrix it leaves is the page's default for the file. Before all
// of it gs writes its revision on a marked line (ReadRevisionLine), so that VOKT can judge
// the program it runs before it gives it the file.
GsFraming FrameFile(FrameMode Mode, std::string_view Setup);
// The revision that such a framing's first line tells ("10000" for 10.00.0), as gs wrote it;
// false when Line is not that line of the run marked with Token.
bool ReadRevisionLine(std::string_view Token, std::string_view Line, std::string_view& Revision);

// The same framing for a worker that serves file after file (a batch's pool): set up and
// trapped once, it runs what its standard input brings as its program: the line
// "vokt$serve", which loads the fonts Fonts (names) and copies what global VM then holds that a
// file can reach (for CountGlobalChanges), then, for each file, a line with the length of the
// procedure that FrameJob makes, that procedure and the file's bytes.
GsFraming FrameServer(FrameMode Mode, std::string_view Setup, std::string_view Fonts);
// The procedure that runs one file of Length bytes on such a worker, framed as F frames it
// (F's token marks its lines): Before runs first, After last, both PostScript of the pool's.
std::string FrameJob(const GsFraming& F, std::int32_t Length, std::string_view Before,
                     std::string_view After);
// For a job's After on such a worker: PostScript that leaves the number of writable
// dictionaries and arrays of global VM that a file can reach (which no restore undoes) whose
// entries are no longer eq to those the worker's setup left in them, then gives them and the
// writable strings there the setup's contents back.
inline constexpr std::string_view CountGlobalChanges = "//GC //exec";

// What sets a worker's page up for one file as a gs of its own has it from its command line
// (-gWidthxHeight -dFIXEDMEDIA at Dpi, then the framing's Setup), for FrameJob's Before: the
// size in pixels through gs's own setpagedevice, the media unfixed for that call alone and
// the size the only input, as -dFIXEDMEDIA leaves it; then Setup, PostScript whose names are
// all bound (//name), since it runs where the file's definitions could be looked up. It runs
// before the file's save, so that the restore keeps it; setpagedevice resets the halftone,
// so what Setup sets comes after it.
std::string FramePage(std::int64_t Width, std::int64_t Height, int Dpi, std::string_view Setup);

// What the framing's lines said, read from gs's standard error a line at a time.
struct FrameReading {
  std::string Token;
  int Stage = 0;     // 0 before the counts, 1 after them, 2 after the end
  bool Sound = true; // the lines between the marks are all the page's end gave
  std::array<std::int64_t, ProhibitedOperators.size()> Calls{}; // in Check mode
  bool ModesRestored = true;     // the allocation mode was local again at the end
  std::vector<std::string> Page; // the lines between the counts and the end (at most 4)
};

// Takes one line of gs's standard error.
void TakeFrameLine(FrameReading& R, std::string_view Line);
// True when the framing ran to its end with nothing of the file's between its marks.
inline bool FrameComplete(const FrameReading& R) {
  return R.Stage == 2 && R.Sound;
}
