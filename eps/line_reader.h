#pragma once

#include "dos/runtime.h"
#include "support/stringt.h"

// Bytes read from the current file and not yet returned as (part of) a line. Every caller
// empties it before the first line of a file and after repositioning the file; it never
// begins with a line end after a call of ReadLine.
extern Str255 Avanzo;

// Cuts the next text line out of a file of bytes into S, without its line end. CR and LF,
// in any mix and number, end a line; a line longer than 255 characters comes in pieces.
// Reads from F only when Avanzo holds no line end: once, and once more when line ends that
// a previous line left took part of the refill, so that a line always comes with up to 255
// characters. The empty string means nothing was left, or a refill held only line ends;
// the data is exhausted when F is at its end and Avanzo is empty.
void ReadLine(File& F, Str255& S);
