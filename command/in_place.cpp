#include "command/in_place.h"

#include "command/batch.h"

namespace {

// The last component's extension (after its last "."), empty when it has none.
std::string_view LastExtension(std::string_view Name) {
  std::size_t Start = Name.find_last_of(":\\");
  std::string_view Last = Start == std::string_view::npos ? Name : Name.substr(Start + 1);
  std::size_t Dot = Last.rfind('.');
  return Dot == std::string_view::npos ? std::string_view() : Last.substr(Dot + 1);
}

// Creating the temporary file empties it, so it must be a "$$$" file other than the input.
// Reports and returns true for an input that has that extension itself, for a name whose
// cut to 64 characters left no room for the extension, and for a temporary name that
// leads to the input.
[[nodiscard]] bool CheckTempName(const InPlace& R) {
  if (LastExtension(R.Name) == "$$$" || LastExtension(R.Target) == "$$$") {
    Message("cannot rewrite ", R.Name, ": the extension $$$ is kept for the temporary file");
    return true;
  }
  if (!R.TempName.View().ends_with(".$$$")) {
    Message("name too long to make a temporary file for ", R.Name);
    return true;
  }
  // Through a link, or a drive on the same folder.
  if (SameFile(R.TempName, R.Target)) {
    Message("temporary file ", R.TempName, " would overwrite ", R.Name);
    return true;
  }
  return false;
}

// Whether the temporary name still leads to the file this run wrote.
bool TempStillOwn(InPlace& R) {
  IOCheckOff Unchecked;
  FileStamp Written, Named;
  GetFileStamp(R.Out, Written);
  GetNameStamp(R.Out.Name, Named);
  return IOResult() == 0 && SameInode(Written, Named);
}

// Erases the temporary file if it is still this run's own, and closes both files.
void Drop(InPlace& R) {
  IOCheckOff Unchecked;
  if (R.Creating && TempStillOwn(R))
    Erase(R.Out);
  R.Creating = false;
  // Each on its own: a pending code would keep the next one from running.
  IOResult();
  Close(R.Out);
  IOResult();
  Close(R.In);
  IOResult();
}

// Whether the result may take the input's place: the input is still the file that was
// read, unchanged, and the temporary name still leads to the file written. Reports and
// returns true when not.
[[nodiscard]] bool CheckStillOwn(InPlace& R) {
  if (!TempStillOwn(R)) {
    Message("cannot rewrite ", R.Name, ": ", R.Out.Name, " was replaced while being written");
    R.Creating = false; // someone else's now
    return true;
  }
  return ChangedSinceRead(R);
}

} // namespace

bool ChangedSinceRead(InPlace& R) {
  FileStamp Open, Named, Linked;
  GetFileStamp(R.In, Open);
  int Code = 0;
  {
    IOCheckOff Unchecked;
    GetNameStamp(R.Target, Named);
    GetNameStamp(R.Name, Linked);
    Code = IOResult();
  }
  if (Code != 0 || !SameStamp(Open, R.Read) || !SameStamp(Named, R.Read) ||
      !SameStamp(Linked, R.Read)) {
    Message("cannot rewrite ", R.Name, ": it changed while being read");
    return true;
  }
  return false;
}

InPlace::~InPlace() {
  if (Creating)
    Drop(*this);
}

bool OpenInPlace(InPlace& R, std::string_view FileName) {
  R.Name = FileName;
  {
    IOCheckOff Unchecked;
    FollowLinks(FileName, R.Target);
    if (int Code = IOResult(); Code != 0) {
      Message(Unable("open", FileName, Code));
      return true;
    }
  }
  R.TempName = R.Target;
  NoExt(R.TempName);
  PutExt(R.TempName, "$$$");
  if (CheckTempName(R))
    return true;

  Assign(R.In, R.Target);
  Reset(R.In, Access::ReadWrite);
  if (int Code = IOResult(); Code != 0) {
    Message(Unable("open", FileName, Code));
    return true;
  }
  // A pipe or a device has no second reading to give, and no place to put a result.
  if (!IsDiskFile(R.In)) {
    Message("cannot rewrite ", FileName, ": it is not a regular file");
    Close(R.In);
    return true;
  }
  GetFileStamp(R.In, R.Read);
  // A new file under one of its names would part it from the others.
  if (R.Read.Links > 1) {
    Message("cannot rewrite ", FileName, ": it has more than one name (hard links)");
    Close(R.In);
    return true;
  }
  if (!MayKeepOwner(R.In)) {
    Message("cannot rewrite ", FileName, ": its owner and group cannot be kept");
    Close(R.In);
    return true;
  }
  return false;
}

bool CreateInPlace(InPlace& R) {
  Assign(R.Out, R.TempName);
  RewriteHeld(R.Out);
  if (int Code = IOResult(); Code != 0) {
    if (Code == ShareError)
      Message("cannot rewrite ", R.Name, ": ", R.TempName, " is in use by another run");
    else
      Message(Unable("create", R.TempName, Code));
    Close(R.In);
    return true;
  }
  R.Creating = true;
  return false;
}

bool FinishInPlace(InPlace& R) {
  {
    IOCheckOff Unchecked;
    CopyAccess(R.In, R.Out);
    if (IOResult() != 0) {
      Message("cannot rewrite ", R.Name,
              ": its owner, group, extended attributes or mode cannot be kept");
      Drop(R);
      return true;
    }
  }
  // The result reaches the disk before it takes the input's place, and it takes it in one
  // step while it is still held: whenever the program stops, the input's name holds either
  // the input or the whole result, which keeps the input's host name.
  Commit(R.Out);
  if (CheckStillOwn(R)) {
    Drop(R);
    return true;
  }
  {
    IOCheckOff Unchecked;
    Replace(R.Out, R.Target);
    if (IOResult() != 0) {
      Message("cannot rewrite ", R.Name, ": ", R.TempName, " cannot take its place");
      Drop(R);
      return true;
    }
  }
  R.Creating = false;
  Close(R.Out);
  Close(R.In);
  return false;
}

namespace {

File* Unfinished = nullptr;
// The file that its name leads to: the name itself, or what a link there names.
std::string UnfinishedTarget;

} // namespace

void EraseUnfinished() {
  if (Unfinished == nullptr)
    return;
  IOCheckOff Quiet;
  Close(*Unfinished); // at the end of a run, it is closed already
  (void)IOResult();
  // Through a link, the file made is the one the link names: it goes, the link stays.
  Assign(*Unfinished, UnfinishedTarget);
  Erase(*Unfinished);
  (void)IOResult();
  Unfinished = nullptr;
}

void HoldUnfinished(File& Out) {
  static bool Registered = false;
  if (!Registered)
    AddExitProc(EraseUnfinished);
  Registered = true;
  {
    IOCheckOff Quiet;
    FollowLinks(Out.Name, UnfinishedTarget);
    if (IOResult() != 0)
      UnfinishedTarget = Out.Name; // then the file cannot be made either
  }
  Unfinished = &Out;
}

bool HoldIfNew(File& Out, std::string_view Name) {
  Assign(Out, Name);
  FileStamp Ignored;
  {
    IOCheckOff Quiet;
    GetNameStamp(Name, Ignored);
    if (IOResult() == 0)
      return false;
  }
  HoldUnfinished(Out);
  return true;
}

void ReleaseUnfinished() {
  Unfinished = nullptr;
}
