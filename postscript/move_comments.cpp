#include "postscript/move_comments.h"

#include "command/batch.h"
#include "command/in_place.h"
#include "dos/runtime.h"
#include "eps/line_reader.h"
#include "eps/line_walk.h"

#include <array>
#include <cstddef>
#include <cstdint>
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
  int Page = 0;            // the page whose comment it is, 0 for the document's
  // The "%%+" lines that continue the value: where they lie in the file, their length, and
  // whether the last of them has a line end.
  std::int64_t ContinuedFrom = 0;
  std::int64_t Continued = 0;
  bool ContinuedLineEnd = true;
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

  // The first entry of that keyword and page whose Value is set (Filled) or not (!Filled).
  DeferredEntry* Find(const Keyword& Key, int Page, bool Filled) {
    for (std::size_t I = 0; I < Count; ++I)
      if (StrText(Entries[I].Name) == Key.View() && Entries[I].Page == Page &&
          (Entries[I].Value != nullptr) == Filled)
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

// The count of a %%BeginData: or %%BeginBinary: line: how many bytes (or lines) of data
// follow it, whatever they hold. False when the line gives no count.
struct DataCount {
  std::int64_t Count = 0;
  bool Lines = false;
};

bool ReadCount(std::string_view Args, bool MayBeLines, DataCount& D) {
  auto Word = [&Args]() {
    std::size_t B = Args.find_first_not_of(" \t");
    if (B == std::string_view::npos)
      return std::string_view();
    std::size_t E = Args.find_first_of(" \t", B);
    std::string_view W =
        Args.substr(B, E == std::string_view::npos ? std::string_view::npos : E - B);
    Args.remove_prefix(E == std::string_view::npos ? Args.size() : E);
    return W;
  };
  std::string_view Number = Word();
  if (Number.empty() || Number.size() > 12 ||
      Number.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  D.Count = std::stoll(std::string(Number));
  if (MayBeLines) {
    Word(); // the kind of data: Hex, Binary or ASCII
    D.Lines = Word() == "Lines";
  }
  return true;
}

// Included documents and data blocks, which the walk copies as they stand: their comments
// are theirs, and their bytes may be anything.
struct Blocks {
  int Documents = 0;      // nesting depth of %%BeginDocument
  std::string_view Until; // the end line of an uncounted data block, while in one
};

// Copies the "%%" line and returns true when it belongs to an included document or a data
// block, whose first and last lines count as part of it. Counted data is copied by its
// count, so that nothing it holds can end it early; a block without a count ends at its end
// line. Data blocks do not nest, and inside one nothing but its end is looked for.
bool CopyBlock(LineWalk& W, Blocks& B, std::string_view Head) {
  if (!B.Until.empty()) {
    if (Head.starts_with(B.Until))
      B.Until = {};
    CopyLine(W);
    return true;
  }
  const bool Data = Head.starts_with("%%BeginData");
  if (Data || Head.starts_with("%%BeginBinary")) {
    DataCount D;
    const std::size_t Colon = Data ? 11 : 13;
    const bool Counted =
        Head.size() > Colon && Head[Colon] == ':' && ReadCount(Head.substr(Colon + 1), Data, D);
    CopyLine(W);
    if (!Counted)
      B.Until = Data ? "%%EndData" : "%%EndBinary";
    else if (D.Lines)
      CopyLines(W, D.Count);
    else
      CopyBytes(W, D.Count);
    return true;
  }
  if (Head.starts_with("%%BeginDocument")) {
    ++B.Documents;
    CopyLine(W);
    return true;
  }
  if (B.Documents > 0) {
    B.Documents -= Head.starts_with("%%EndDocument") ? 1 : 0;
    CopyLine(W);
    return true;
  }
  return false;
}

// Where a line stands among the pages: a deferred comment of a page is filled only from
// that page's own trailer, and a page's trailer fills nothing but its page.
struct Pages {
  int Page = 0; // the number of %%Page: lines so far
  bool PageTrailer = false;
  bool Trailer = false;

  void Pass(const Keyword& Key) {
    if (Key.View() == "Page:") {
      ++Page;
      PageTrailer = false;
    } else if (Key.View() == "PageTrailer") {
      PageTrailer = Page > 0 && !Trailer;
    } else if (Key.View() == "Trailer") {
      Trailer = true;
      PageTrailer = false;
    }
  }
  // The scope of a deferred line: its page, or 0 for the document.
  int Deferring() const { return Trailer ? 0 : Page; }
  // The scope that a value line may fill.
  int Supplying() const { return PageTrailer ? Page : 0; }
};

bool IsContinuation(std::string_view Head) {
  return Head.starts_with("%%+");
}

// First pass: a table entry for every "(atend)" line, filled by the first later line of
// the same keyword and scope that has a value, which takes the "%%+" lines right after it
// along. True after the too-many message.
[[nodiscard]] bool CollectDeferred(File& F, DeferredTable& Table) {
  LineWalk W(F, nullptr);
  Blocks B;
  Pages P;
  Str255 Head;
  DeferredEntry* Taking = nullptr; // the entry whose value's continuation lines may follow
  while (NextLine(W, Head)) {
    if (Taking != nullptr && IsContinuation(Head) &&
        LineOffset(W) == Taking->ContinuedFrom + Taking->Continued) {
      CopyLine(W);
      Taking->Continued = LineOffset(W) - Taking->ContinuedFrom;
      Taking->ContinuedLineEnd = W.EndedLine;
      continue;
    }
    Taking = nullptr;
    if (CopyBlock(W, B, Head))
      continue;
    CutComment C = Cut(Head);
    P.Pass(C.Key);
    if (HasAtEnd(Head)) {
      if (Table.Count == MaxDeferred) {
        Message("too many \"", AtEnd, "\"");
        return true;
      }
      Table.Entries[Table.Count++] = {NewStr(C.Key), nullptr, P.Deferring()};
    } else if (DeferredEntry* Open = Table.Find(C.Key, P.Supplying(), false)) {
      Open->Value = NewStr(C.ValuePart);
      if (Open->Value != nullptr)
        Taking = Open;
    }
    CopyLine(W);
    if (Taking != nullptr)
      Taking->ContinuedFrom = LineOffset(W);
  }
  return false;
}

// Second pass: the file again, byte for byte, but that each deferred line of a filled
// keyword carries its value, with the value's continuation lines after it, and the other
// lines of that keyword and scope are left out with their continuation lines.
void RewriteLines(File& F, File& Out, DeferredTable& Table) {
  LineWalk W(F, &Out);
  Blocks B;
  Pages P;
  Str255 Head;
  std::int64_t DroppedTo = -1; // where the last line left out ended
  while (NextLine(W, Head)) {
    if (IsContinuation(Head) && LineOffset(W) == DroppedTo) {
      DropLine(W);
      DroppedTo = LineOffset(W);
      continue;
    }
    if (CopyBlock(W, B, Head))
      continue;
    const Keyword Key = Cut(Head).Key;
    P.Pass(Key);
    if (HasAtEnd(Head)) {
      if (const DeferredEntry* Filled = Table.Find(Key, P.Deferring(), true)) {
        std::string Line = "%%";
        Line += StrText(Filled->Name);
        Line += StrText(Filled->Value);
        ReplaceLine(W, Line);
        if (Filled->Continued > 0)
          InsertAfterLine(W, Filled->ContinuedFrom, Filled->Continued, !Filled->ContinuedLineEnd);
      } else {
        CopyLine(W);
      }
    } else if (Table.Find(Key, P.Supplying(), true) != nullptr) {
      DropLine(W);
      DroppedTo = LineOffset(W);
    } else {
      CopyLine(W);
    }
  }
  EndWalk(W);
}

} // namespace

void MoveComments(std::string_view FileName) {
  InPlace R;
  if (OpenInPlace(R, FileName))
    return;

  Avanzo = "";
  DeferredTable Table;
  Str255 Line;
  ReadLine(R.In, Line);
  Avanzo = "";
  if (Line.View().substr(0, 2) != "%!") {
    Message("input file must be an EPS without binary part");
    return;
  }
  WriteLn(StdOutput, "Reading ", FileName);
  Seek(R.In, 0);
  if (CollectDeferred(R.In, Table))
    return;

  WriteLn(StdOutput, "Rewriting ", FileName);
  if (CreateInPlace(R))
    return;
  // Both passes read the one open input.
  Seek(R.In, 0);
  RewriteLines(R.In, R.Out, Table);
  (void)FinishInPlace(R);
}

void AtStart() {
  ForEachMainFile(MoveComments);
}
