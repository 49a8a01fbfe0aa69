#include "postscript/move_comments.h"

#include "command/batch.h"
#include "dos/runtime.h"
#include "eps/line_reader.h"
#include "eps/line_walk.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

PString NewStr(const Str255& S) {
  if (S.Empty())
    return nullptr;
  PString P = new unsigned char[S.Length() + 1];
  P[0] = static_cast<unsigned char>(S.Length());
  std::memcpy(P + 1, S.Data(), S.Length());
  return P;
}

void DisposeStr(PString& P) {
  delete[] P;
  P = nullptr;
}

std::string_view StrText(PString P) {
  if (P == nullptr)
    return {};
  return {reinterpret_cast<const char*>(P + 1), P[0]};
}

namespace {

using Keyword = BoundedString<40>;

constexpr std::size_t MaxDeferred = 20;
constexpr std::string_view AtEnd = "(atend)";

struct DeferredEntry {
  PString Name = nullptr;
  PString Value = nullptr; // null while no value has been found: the entry is not filled
};

// The deferred comments of one file, in the order of their lines. Released, last entry
// first, however the call of MoveComments ends.
struct DeferredTable {
  std::array<DeferredEntry, MaxDeferred> Entries{};
  std::size_t Count = 0;

  DeferredTable() = default;
  DeferredTable(const DeferredTable&) = delete;
  DeferredTable& operator=(const DeferredTable&) = delete;
  ~DeferredTable() {
    while (Count > 0) {
      --Count;
      DisposeStr(Entries[Count].Name);
      DisposeStr(Entries[Count].Value);
    }
  }

  // The first entry of that keyword whose Value is set (Filled) or not set (!Filled).
  DeferredEntry* Find(const Keyword& Key, bool Filled) {
    for (std::size_t I = 0; I < Count; ++I)
      if (StrText(Entries[I].Name) == Key.View() && (Entries[I].Value != nullptr) == Filled)
        return &Entries[I];
    return nullptr;
  }
};

bool HasAtEnd(const Str255& Line) {
  return Line.View().find(AtEnd) != std::string_view::npos;
}

// A "%%" line cut at its first blank, or else at its first "(": the keyword from the third
// character up to the cut, and the value part from the cut on, separator included.
struct CutComment {
  Keyword Key;
  std::string_view ValuePart;
};

CutComment Cut(const Str255& Line) {
  std::string_view V = Line.View();
  std::size_t P = V.find(' ');
  if (P == std::string_view::npos)
    P = V.find('(');
  if (P == std::string_view::npos)
    P = V.size();
  return {Keyword(V.substr(2, P - 2)), V.substr(P)};
}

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
[[nodiscard]] bool CheckTempName(std::string_view FileName, const Path& TempName) {
  if (LastExtension(FileName) == "$$$") {
    Message("cannot rewrite ", FileName, ": the extension $$$ is kept for the temporary file");
    return true;
  }
  if (!TempName.View().ends_with(".$$$")) {
    Message("name too long to make a temporary file for ", FileName);
    return true;
  }
  // Through a link, or a drive on the same folder.
  if (SameFile(TempName, FileName)) {
    Message("temporary file ", TempName, " would overwrite ", FileName);
    return true;
  }
  return false;
}

// Included documents and data blocks, which the walk copies as they stand: their comments
// are theirs, and their bytes may be anything.
struct Blocks {
  int Documents = 0; // nesting depth of %%BeginDocument
  bool Data = false;
  bool Binary = false;
};

// True when the "%%" line belongs to an included document or a data block, whose first
// and last lines count as part of it. Data and binary blocks do not nest, and inside one
// nothing but its end is looked for.
bool InBlock(Blocks& B, std::string_view Head) {
  if (B.Data) {
    B.Data = !Head.starts_with("%%EndData");
    return true;
  }
  if (B.Binary) {
    B.Binary = !Head.starts_with("%%EndBinary");
    return true;
  }
  if (Head.starts_with("%%BeginData")) {
    B.Data = true;
    return true;
  }
  if (Head.starts_with("%%BeginBinary")) {
    B.Binary = true;
    return true;
  }
  if (Head.starts_with("%%BeginDocument")) {
    ++B.Documents;
    return true;
  }
  if (B.Documents > 0) {
    B.Documents -= Head.starts_with("%%EndDocument") ? 1 : 0;
    return true;
  }
  return false;
}

// First pass: a table entry for every "(atend)" line, filled by the first later line of
// the same keyword that has a value. True after the too-many message.
[[nodiscard]] bool CollectDeferred(File& F, DeferredTable& Table) {
  LineWalk W(F, nullptr);
  Blocks B;
  Str255 Head;
  while (NextLine(W, Head)) {
    if (!InBlock(B, Head)) {
      CutComment C = Cut(Head);
      if (HasAtEnd(Head)) {
        if (Table.Count == MaxDeferred) {
          Message("too many \"", AtEnd, "\"");
          return true;
        }
        Table.Entries[Table.Count++] = {NewStr(C.Key), nullptr};
      } else if (DeferredEntry* Open = Table.Find(C.Key, false)) {
        Open->Value = NewStr(C.ValuePart);
      }
    }
    CopyLine(W);
  }
  return false;
}

// Second pass: the file again, byte for byte, but that each deferred line of a filled
// keyword carries its value and the other lines of that keyword are left out.
void RewriteLines(File& F, File& Out, DeferredTable& Table) {
  LineWalk W(F, &Out);
  Blocks B;
  Str255 Head;
  while (NextLine(W, Head)) {
    const DeferredEntry* Filled = nullptr;
    if (!InBlock(B, Head))
      Filled = Table.Find(Cut(Head).Key, true);
    if (Filled == nullptr) {
      CopyLine(W);
    } else if (HasAtEnd(Head)) {
      std::string Line = "%%";
      Line += StrText(Filled->Name);
      Line += StrText(Filled->Value);
      ReplaceLine(W, Line);
    } else {
      DropLine(W);
    }
  }
  EndWalk(W);
}

// Whether the result may take the input's place: the input is still the file that was
// read, unchanged, and the temporary name still leads to the file written. Reports and
// returns true when not; the temporary file then goes if it is still this run's own.
[[nodiscard]] bool CheckStillOwn(std::string_view FileName, File& F, const FileStamp& Read,
                                 File& Out) {
  FileStamp Open, Named, Written, Temp;
  GetFileStamp(F, Open);
  GetFileStamp(Out, Written);
  int InputCode = 0, TempCode = 0;
  {
    IOCheckOff Unchecked;
    GetNameStamp(FileName, Named);
    InputCode = IOResult();
    GetNameStamp(Out.Name, Temp);
    TempCode = IOResult();
  }
  const bool TempOwn = TempCode == 0 && SameInode(Temp, Written);
  if (!TempOwn) {
    Message("cannot rewrite ", FileName, ": ", Out.Name, " was replaced while being written");
    return true;
  }
  if (InputCode != 0 || !SameStamp(Open, Read) || !SameStamp(Named, Read)) {
    Message("cannot rewrite ", FileName, ": it changed while being read");
    Erase(Out);
    return true;
  }
  return false;
}

} // namespace

void MoveComments(std::string_view FileName) {
  Path TempName = FileName;
  NoExt(TempName);
  PutExt(TempName, "$$$");
  if (CheckTempName(FileName, TempName))
    return;

  File F;
  if (OpenOrReport(F, FileName, Access::ReadWrite))
    return;
  // A pipe or a device has no second pass to give, and no place to put a result.
  if (!IsDiskFile(F)) {
    Message("cannot rewrite ", FileName, ": it is not a regular file");
    Close(F);
    return;
  }
  FileStamp Read;
  GetFileStamp(F, Read);

  Avanzo = "";
  DeferredTable Table;
  Str255 Line;
  ReadLine(F, Line);
  Avanzo = "";
  if (Line.View().substr(0, 2) != "%!") {
    Message("input file must be an EPS without binary part");
    Close(F);
    return;
  }
  WriteLn(StdOutput, "Reading ", FileName);
  Seek(F, 0);
  if (CollectDeferred(F, Table)) {
    Close(F);
    return;
  }

  WriteLn(StdOutput, "Rewriting ", FileName);
  // The temporary file is this run's alone from its creation to the rename: another run
  // that wants the same name leaves its file alone.
  File Out;
  Assign(Out, TempName);
  RewriteHeld(Out);
  if (int Code = IOResult(); Code != 0) {
    if (Code == ShareError)
      Message("cannot rewrite ", FileName, ": ", TempName, " is in use by another run");
    else
      Message("unable to create ", TempName);
    Close(F);
    return;
  }

  // Both passes read the one open input.
  Seek(F, 0);
  RewriteLines(F, Out, Table);
  CopyAccess(F, Out);

  // The result reaches the disk before it takes the input's place, and it takes it in one
  // step while it is still held: whenever the program stops, the input's name holds either
  // the input or the whole result, which keeps the input's host name.
  Commit(Out);
  if (CheckStillOwn(FileName, F, Read, Out)) {
    Close(Out);
    Close(F);
    return;
  }
  Replace(Out, FileName);
  Close(Out);
  Close(F);
}

void AtStart() {
  ForEachMainFile(MoveComments);
}
