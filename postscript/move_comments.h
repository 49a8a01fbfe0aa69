#pragma once

#include "command/command_line.h"
#include "support/stringt.h"

#include <string_view>

// A heap copy of a string (a length byte, then the characters), or null, which stands for
// the empty string: the empty string is never copied to the heap.
using PString = unsigned char*;

// Null for the empty string, else a new block of length + 1 bytes; out of memory is fatal.
[[nodiscard]] PString NewStr(const Str255& S);
// Releases the block, if any, and sets P to null.
void DisposeStr(PString& P);
// The text of P; a null P reads as the empty string.
std::string_view StrText(PString P);

// Rewrites a pure PostScript EPS file so that every deferred "(atend)" comment carries the
// value given further down and drops the comments that supplied the values; every other
// byte stays as it was. The result replaces FileName (the full name, up to 76 characters)
// through a temporary file with the extension "$$$" that the run holds, once FileName is
// found to be still the file that was read; failures it reports end the work on this file.
void MoveComments(std::string_view FileName);

// The move-comments action: MoveComments on the main file or on every file it matches.
void AtStart(const CommandState& State);
