#include "postscript/move_comments.h"

#include "driver/batch.h"
#include "driver/runtime.h"
#include "postscript/line_reader.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <new>

PString NewStr(const Str255& S) {
  if (S.Empty())
    return nullptr;
  PString P = new (std::nothrow) unsigned char[S.Length() + 1];
  if (P == nullptr)
    RunError(203, "NewStr");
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
constexpr std::string_view LineEnd = "\r\n";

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

bool IsComment(const Str255& Line) {
  return Line.View().substr(0, 2) == "%%";
}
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

void Put(File& F, std::string_view S) {
  BlockWrite(F, S.data(), static_cast<std::int32_t>(S.size()));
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

// First pass: a table entry for every "(atend)" line, filled by the first later line of
// the same keyword that has a value. True after the too-many message.
[[nodiscard]] bool CollectDeferred(File& F, DeferredTable& Table) {
  Str255 Line;
  while (!(Eof(F) && Avanzo.Empty())) {
    ReadLine(F, Line);
    if (!IsComment(Line))
      continue;
    CutComment C = Cut(Line);
    if (HasAtEnd(Line)) {
      if (Table.Count == MaxDeferred) {
        Message("too many \"", AtEnd, "\"");
        return true;
      }
      Table.Entries[Table.Count++] = {NewStr(C.Key), nullptr};
    } else if (DeferredEntry* Open = Table.Find(C.Key, false)) {
      Open->Value = NewStr(C.ValuePart);
    }
  }
  return false;
}

// Second pass: every line of the file again, written with CR LF; deferred lines of a
// filled keyword carry its value, the other lines of that keyword are dropped.
void RewriteLines(File& F, File& Out, DeferredTable& Table) {
  Str255 Line;
  while (!(Eof(F) && Avanzo.Empty())) {
    ReadLine(F, Line);
    if (Line.Empty())
      continue;
    if (IsComment(Line)) {
      CutComment C = Cut(Line);
      if (const DeferredEntry* Filled = Table.Find(C.Key, true)) {
        if (!HasAtEnd(Line))
          continue;
        Put(Out, "%%");
        Put(Out, StrText(Filled->Name));
        Put(Out, StrText(Filled->Value));
        Put(Out, LineEnd);
        continue;
      }
    }
    Put(Out, Line);
    Put(Out, LineEnd);
  }
}

} // namespace

void MoveComments(std::string_view FileName) {
  Path TempName = FileName;
  NoExt(TempName);
  PutExt(TempName, "$$$");
  if (CheckTempName(FileName, TempName))
    return;

  File F;
  Assign(F, FileName);
  Reset(F, Access::ReadWrite);
  if (IOResult() != 0) {
    Message("unable to open ", FileName);
    return;
  }

  Avanzo = "";
  DeferredTable Table;
  Str255 Line;
  ReadLine(F, Line);
  if (Line.View().substr(0, 2) != "%!") {
    Message("input file must be an EPS without binary part");
    Close(F);
    return;
  }
  WriteLn(StdOutput, "Reading ", FileName);
  if (CollectDeferred(F, Table)) {
    Close(F);
    return;
  }

  WriteLn(StdOutput, "Rewriting ", FileName);
  File Out;
  Assign(Out, TempName);
  {
    // What an earlier run left under the temporary name goes first, so that the result is
    // written to a new file: a link of that name would carry it into the file it leads to,
    // and a pipe would take it nowhere and end up in the input's place.
    IOCheckOff Unchecked;
    Erase(Out);
    (void)IOResult();
  }
  Rewrite(Out);
  if (IOResult() != 0) {
    Message("unable to create ", TempName);
    Close(F);
    return;
  }

  Avanzo = "";
  Reset(F, Access::ReadWrite);
  if (int Code = IOResult(); Code != 0)
    RunError(Code, "MoveComments");
  RewriteLines(F, Out, Table);

  // The result reaches the disk before it takes the input's place, and it takes it in one
  // step: whenever the program stops, the input's name holds either the input or the whole
  // result, which keeps the input's host name.
  Commit(Out);
  Close(Out);
  Close(F);
  Replace(Out, FileName);
}

void AtStart() {
  ForEachMainFile(MoveComments);
}
