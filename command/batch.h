#pragma once

#include "dos/runtime.h"
#include "support/stringt.h"

#include <string>
#include <string_view>
#include <vector>

// A per-file worker: takes the full name of one file (up to 76 characters, uncut).
using FileWorker = void (*)(std::string_view FileName);

// Name expanded to a full name (FExpand) and given the extension Ext when it holds no "."
// anywhere, into Full. When that does not fit in a Path, reports "name too long" with
// Given, the name as the user gave it (with the whole result when Given is empty), and
// returns true: a name cut to fit would be another file.
[[nodiscard]] bool FullName(std::string_view Name, const FileExt& Ext, std::string_view Given,
                            Path& Full);

// Completes MainFN: "VOKT: you must specify the name of an EPS file" and true when there
// is none; otherwise MainFN expanded and given the extension EPS if it has none, or true
// when that is too long (FullName).
[[nodiscard]] bool CheckMainFile();

// Runs Worker once on Name or, when it holds wild cards, once per entry they match, in
// the order the search delivers them (sorted by name), with the directory part of Name
// before the entry's name.
void ForEachMatch(const Path& Name, FileWorker Worker);

// As ForEachMatch, with up to JobSlots() workers running side by side (each in a process of
// its own); what they write comes out in the order of the matches, as if they had run one
// after another. Gives each match's verdict (SetWorkResult), in the same order. Started, when
// given, is called once the first workers have started in processes of their own.
std::vector<int> ForEachMatchSideBySide(const Path& Name, FileWorker Worker,
                                        void (*Started)() = nullptr);

// Runs Worker once on the completed MainFN, or once per entry its wild cards match.
void ForEachMainFile(FileWorker Worker);

// Where the file that a worker has in hand stands in its batch: " (3 of 200)", which every
// action puts at the end of its first line for the file; empty outside a batch of more
// than one file.
std::string BatchPlace();

// Opens the existing file Name into F for a worker. When it cannot be opened, reports
// "unable to open" with the name and returns true; the worker then gives up on that file.
[[nodiscard]] bool OpenOrReport(File& F, std::string_view Name, Access Mode);

// Creates the file Name into F, empty. When it cannot be created, reports "unable to
// create" with the name and returns true.
[[nodiscard]] bool CreateOrReport(File& F, std::string_view Name);
