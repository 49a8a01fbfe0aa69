/*
 * Completes the name in MainFN, then hands the worker that file or, for wildcards, each match in
 * turn.
 */
#include "driver/batch.h"

#include "driver/command_line.h"
#include "driver/runtime.h"

#include <string>

// True means there is no name to work on.
bool CheckMainFile() {
  if (MainFN.Empty()) {
    Message("you must specify the name of an EPS file");
    return true;
  }
  MainFN = FExpand(MainFN);
  PutExt(MainFN, "EPS");
  return false;
}

void ForEachMainFile(FileWorker Worker) {
  if (CheckMainFile())
    return;
  if (!HasWildCards(MainFN)) {
    Worker(MainFN);
    return;
  }
  // MainFN is a full name, so its directory part ends with "\".
  Path Dir = FSplit(MainFN).Dir;
  SearchRec Entry;
  FindFirst(MainFN, AnyFile, Entry);
  while (DosError == 0) {
    std::string FullName = Dir.Str() + Entry.Name;
    Worker(FullName);
    // Sets DosError afresh, so a value left by Worker cannot end the loop.
    FindNext(Entry);
  }
}
