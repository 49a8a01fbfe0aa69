#pragma once

#include "dos/runtime.h"
#include "support/stringt.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A per-file worker: takes the full name of one file (up to 76 characters, uncut).
using FileWorker = std::function<void(std::string_view FileName)>;

// Name expanded to a full name (FExpand) and given the extension Ext when it holds no "."
// anywhere, into Full. When that does not fit in a Path, reports "name too long" with
// Given, the name as the user gave it (with the whole result when Given is empty), and
// returns true: a name cut to fit would be another file.
[[nodiscard]] bool FullName(std::string_view Name, const FileExt& Ext, std::string_view Given,
                            Path& Full);

// Completes MainFN, the main file name as typed: "VOKT: you must specify the name of an EPS
// file" and true when there is none; otherwise MainFN expanded and given the extension EPS
// if it has none, or true when that is too long (FullName).
[[nodiscard]] bool CheckMainFile(Path& MainFN);

// What a batch does when its wild cards match nothing: Pattern is the full name searched
// for, Why the text of its message ("no file matches C:\WORK\NOMATCH*.EPS", "no folder
// C:\NODIR", "drive Q: is not mapped (set VOKT_DRIVE_Q to a folder)"). Null: the message
// alone (NoMatchMessage).
using NoMatchReport = void (*)(std::string_view Pattern, std::string_view Why);
void NoMatchMessage(std::string_view Pattern, std::string_view Why);

// Runs Worker once on Name or, when it holds wild cards, once per entry they match, in
// the order the search delivers them (sorted by name), with the directory part of Name
// before the entry's name. When they match nothing, NoMatch tells it.
void ForEachMatch(const Path& Name, const FileWorker& Worker, NoMatchReport NoMatch = nullptr);

// As ForEachMatch, with up to JobSlots() workers running side by side (each in a process of
// its own); what they write comes out in the order of the matches, as if they had run one
// after another. Matches whose subjects are one file (links, hard links, drives on one
// folder) are done once, as the first of them in the batch's order; each other says so in
// its place ("X is the same file as Y: done once"), so that the run is the same whatever the
// number of works and no two works ever rewrite one file. A match's subject is the file its
// work writes, Subject(match) when given (empty: one of its own), else the match itself.
// Gives the verdict of each match done (SetWorkResult), in the same order. Started, when
// given, is called once the first workers have started in processes of their own.
using SubjectOf = std::function<std::string(std::string_view Match)>;
std::vector<int> ForEachMatchSideBySide(const Path& Name, const FileWorker& Worker,
                                        void (*Started)() = nullptr,
                                        const SubjectOf& Subject = nullptr);

// Runs Worker once on MainFN (the main file name as typed) completed, or once per entry its
// wild cards match.
void ForEachMainFile(Path MainFN, const FileWorker& Worker, NoMatchReport NoMatch = nullptr);

// Where the file that a worker has in hand stands in its batch: " (3 of 200)", which every
// action puts at the end of its first line for the file; empty outside a batch of more
// than one file.
std::string BatchPlace();

// The text of the message for a file Name that could not be opened or created (Verb), with
// the DOS code Code: "unable to open C:\X.EPS", and, when the name's drive names no folder,
// ": drive A: is not mapped (set VOKT_DRIVE_A to a folder)" after it.
std::string Unable(std::string_view Verb, std::string_view Name, int Code);

// Opens the existing file Name into F for a worker. When it cannot be opened, reports
// "unable to open" with the name (Unable), gives that text to Why when there is one, and
// returns true; the worker then gives up on that file.
[[nodiscard]] bool OpenOrReport(File& F, std::string_view Name, Access Mode,
                                std::string* Why = nullptr);

// Creates the file Name into F, empty. When it cannot be created, reports "unable to
// create" with the name (Unable) and returns true.
[[nodiscard]] bool CreateOrReport(File& F, std::string_view Name);
