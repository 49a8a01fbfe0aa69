#pragma once

#include "dos/runtime.h"
#include "support/stringt.h"

#include <string>
#include <string_view>

// A file rewritten in place. The new text goes to a temporary file beside the file (its
// name with the extension "$$$"), which this run creates as a new file and holds against
// every other run until the end; the result takes the file's place with one rename, once
// the file is found to be still the one that was read, with the file's owner, group,
// extended attributes and mode, flushed to disk. A link keeps leading to the rewritten file:
// the file it leads to is the one rewritten, in its own folder. Every failure is reported
// on standard error and leaves the file as it was; the temporary file goes whenever it is
// this run's own.
struct InPlace {
  InPlace() = default;
  InPlace(const InPlace&) = delete;
  InPlace& operator=(const InPlace&) = delete;
  ~InPlace(); // an unfinished rewrite leaves no temporary file

  std::string Name;   // as given, for the messages
  std::string Target; // the file that Name leads to
  Path TempName;
  File In;  // the file, open from OpenInPlace on: every reading goes through it
  File Out; // the temporary file, from CreateInPlace on
  FileStamp Read;
  bool Creating = false; // Out is this run's temporary file
};

// Opens the file FileName leads to for reading and checks that it may be rewritten: a
// regular file of one name, whose owner and group this program can give a new file, with a
// temporary name of its own. Reports and returns true when not.
[[nodiscard]] bool OpenInPlace(InPlace& R, std::string_view FileName);
// Whether the file is no longer the one that was read, unchanged, under its name: reports
// and returns true when it changed. A run that leaves the file alone asks before it says
// what it found.
[[nodiscard]] bool ChangedSinceRead(InPlace& R);
// Creates the temporary file. Reports and returns true when it cannot be had.
[[nodiscard]] bool CreateInPlace(InPlace& R);
// The temporary file, written, takes the file's place. Reports and returns true when it
// cannot; the file then stays as it was and the temporary file goes.
[[nodiscard]] bool FinishInPlace(InPlace& R);

// A new file that a build is writing under its final name. From HoldUnfinished (after
// Assign, before the file is created: the interrupt key may end the run as it is made) to
// ReleaseUnfinished, a run that ends meanwhile (the interrupt key, an ending signal, a fatal
// error) erases it, and so does EraseUnfinished, for a build that fails: no half-made file
// keeps the name. When the name is a link that leads to no file yet, the file made through
// it is the one erased, and the link stays as it was. One file at a time.
void HoldUnfinished(File& Out);
// Assigns Out to Name and holds it as HoldUnfinished does when no file has that name yet (a
// file that exists is the user's, rewritten in place); true when it was held.
bool HoldIfNew(File& Out, std::string_view Name);
void EraseUnfinished();
void ReleaseUnfinished();
