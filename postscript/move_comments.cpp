#include "postscript/move_comments.h"

#include "command/batch.h"
#include "command/in_place.h"
#include "dos/runtime.h"
#include "eps/comment_blocks.h"
#include "eps/dsc_model.h"
#include "eps/line_reader.h"
#include "eps/line_walk.h"
#include "render/box_edits.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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
  PString Value = nullptr; // the value part found, null also when it is empty
  // A line of the keyword was found: its value part, empty or not, and its "%%+" lines,
  // which may carry the whole value, take the deferred line's place.
  bool Filled = false;
  int Page = 0; // the page whose comment it is, 0 for the document's
  // The "%%+" lines that continue the value: where they lie in the file, their length, and
  // whether the last of them has a line end.
  std::int64_t ContinuedFrom = 0;
  std::int64_t Continued = 0;
  bool ContinuedLineEnd = true;
  // The line that gave the value, when the comments model chose it: it goes with the others
  // of its keyword, however it spells the keyword.
  std::int64_t From = -1;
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

  // The first entry of that keyword and page that is filled (Filled) or not (!Filled).
  DeferredEntry* Find(const Keyword& Key, int Page, bool Filled) {
    for (std::size_t I = 0; I < Count; ++I)
      if (StrText(Entries[I].Name) == Key.View() && Entries[I].Page == Page &&
          Entries[I].Filled == Filled)
        return &Entries[I];
    return nullptr;
  }

  // The entry that a line of that keyword and page fills: one filled with nothing at all (an
  // empty value part without "%%+" lines), which a later line with more replaces, else the
  // first that is not filled yet.
  DeferredEntry* ToFill(const Keyword& Key, int Page) {
    for (std::size_t I = 0; I < Count; ++I) {
      const DeferredEntry& E = Entries[I];
      if (E.Filled && E.Value == nullptr && E.Continued == 0 && StrText(E.Name) == Key.View() &&
          E.Page == Page)
        return &Entries[I];
    }
    return Find(Key, Page, false);
  }

  // The model chose the line at At to give a value.
  bool GaveValue(std::int64_t At) const {
    return std::any_of(Entries.begin(), Entries.begin() + static_cast<std::ptrdiff_t>(Count),
                       [At](const DeferredEntry& E) { return E.Filled && E.From == At; });
  }

  bool AnyFilled() const {
    return std::any_of(Entries.begin(), Entries.begin() + static_cast<std::ptrdiff_t>(Count),
                       [](const DeferredEntry& E) { return E.Filled; });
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

// The keyword of the comments model for a keyword as cut here: "BoundingBox:" is
// "BoundingBox".
std::string_view ModelKeyword(const Keyword& Key) {
  std::string_view K = Key.View();
  return K.ends_with(':') ? K.substr(0, K.size() - 1) : K;
}

// A deferred comment of the document whose keyword the header defers takes its value as
// every action reads it (eps/dsc_model.h): the trailer's last line of it, with its "%%+"
// lines; none when the trailer gives none.
bool ValueFromModel(const DscModel& M, const Keyword& Key, int Page) {
  const std::string_view K = ModelKeyword(Key);
  return Page == 0 && std::find(M.Deferred.begin(), M.Deferred.end(), K) != M.Deferred.end();
}

void FillFromModel(const DscModel& M, DeferredTable& Table) {
  for (std::size_t I = 0; I < Table.Count; ++I) {
    DeferredEntry& E = Table.Entries[I];
    const Keyword Key(StrText(E.Name));
    if (!ValueFromModel(M, Key, E.Page))
      continue;
    const DscLine* L = DscDeferredValue(M, ModelKeyword(Key));
    if (L == nullptr)
      continue;
    // The deferred line's keyword, then what follows the colon of the line that gives it, of
    // the 255 characters a line is judged by, as the other values are.
    const std::string_view Text = std::string_view(L->Text).substr(0, Str255::Capacity());
    E.Value = NewStr(Str255(Text.substr(std::min(Text.find(':') + 1, Text.size()))));
    E.From = L->At;
    E.Filled = true;
    E.ContinuedFrom = L->At + L->Length + static_cast<std::int64_t>(L->LineEnd.size());
    E.Continued = L->ContinuedTo >= 0 ? L->ContinuedTo - E.ContinuedFrom : 0;
    E.ContinuedLineEnd = L->ContinuedEnded;
  }
}

// First pass: a table entry for every "(atend)" line, filled by the first later line of
// the same keyword and scope, which takes the "%%+" lines right after it along: the value
// may stand on them alone, after an empty "%%Key:". A deferred comment of the header is
// filled from the comments model instead, which the walk's lines build. True after the
// too-many message.
[[nodiscard]] bool CollectDeferred(File& F, std::string_view Name, DeferredTable& Table,
                                   DscModel& M) {
  LineWalk W(F, nullptr, LineWalk::WholeFileSize);
  W.Stop = M.MainEnd;
  Blocks B;
  Pages P;
  Str255 Head;
  DeferredEntry* Taking = nullptr; // the entry whose value's continuation lines may follow
  while (NextLine(W, Head)) {
    if (Taking != nullptr && IsContinuation(Head) &&
        LineOffset(W) == Taking->ContinuedFrom + Taking->Continued) {
      DscTrailerLine(M, F, LineOffset(W), Head.View());
      CopyLine(W);
      Taking->Continued = LineOffset(W) - Taking->ContinuedFrom;
      Taking->ContinuedLineEnd = W.EndedLine;
      continue;
    }
    Taking = nullptr;
    if (CopyBlock(W, B, Head))
      continue;
    DscTrailerLine(M, F, LineOffset(W), Head.View());
    CutComment C = Cut(Head);
    P.Pass(C.Key);
    if (HasAtEnd(Head)) {
      if (Table.Count == MaxDeferred) {
        Message(Name, ": too many \"", AtEnd, "\"");
        return true;
      }
      Table.Entries[Table.Count++] = {NewStr(C.Key), nullptr, false, P.Deferring()};
    } else if (ValueFromModel(M, C.Key, P.Supplying())) {
      // Filled once the walk is over, from the model's trailer.
    } else if (DeferredEntry* Open = Table.ToFill(C.Key, P.Supplying())) {
      Open->Value = NewStr(C.ValuePart);
      Open->Filled = true;
      Open->Continued = 0;
      Open->ContinuedLineEnd = true;
      Taking = Open;
    }
    CopyLine(W);
    if (Taking != nullptr)
      Taking->ContinuedFrom = LineOffset(W);
  }
  FillFromModel(M, Table);
  return false;
}

// Second pass: the file again, byte for byte, but that each deferred line of a filled
// keyword carries its value, with the value's continuation lines after it, and the other
// lines of that keyword and scope are left out with their continuation lines.
// The plate lines of a DCS 2 header are copied as they stand; Plates receives where each
// lies in the output.
void RewriteLines(File& F, File& Out, DeferredTable& Table, const DscModel& C,
                  std::vector<std::int64_t>& Plates) {
  LineWalk W(F, &Out, LineWalk::WholeFileSize);
  W.Stop = C.MainEnd;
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
    const std::int64_t At = LineOffset(W);
    auto Plate = std::find_if(C.Plates.begin(), C.Plates.end(),
                              [At](const DscPlate& R) { return R.Line.At == At; });
    if (Plate != C.Plates.end()) {
      ReplaceLine(W, Plate->Text);
      Plates[static_cast<std::size_t>(Plate - C.Plates.begin())] =
          FilePos64(Out) - static_cast<std::int64_t>(Plate->Text.size());
    } else if (HasAtEnd(Head)) {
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
    } else if (Table.Find(Key, P.Supplying(), true) != nullptr || Table.GaveValue(At)) {
      DropLine(W);
      DroppedTo = LineOffset(W);
    } else {
      CopyLine(W);
    }
  }
  EndWalk(W);
}

// The plates follow the main document as they stood; the plate lines get the offsets at
// which they now begin, in the digits they had. True, after a message, when an offset
// needs more digits than its line has.
[[nodiscard]] bool PlatesMoved(InPlace& R, const DscModel& C,
                               const std::vector<std::int64_t>& Plates, std::string_view Name) {
  const std::int64_t Shift = FilePos64(R.Out) - C.MainEnd;
  CopyRange(R.In, R.Out, C.MainEnd, FileSize64(R.In));
  for (std::size_t I = 0; I < C.Plates.size(); ++I) {
    const DscPlate& P = C.Plates[I];
    if (Plates[I] < 0 || !P.Offset || *P.Offset < C.MainEnd)
      continue;
    const std::string Line = PlateLine(P, *P.Offset + Shift);
    if (Line.size() != P.Text.size()) {
      Message(Name, ": the plates' offsets do not fit their digits: file not changed");
      return true;
    }
    Seek64(R.Out, Plates[I]);
    BlockWrite(R.Out, Line.data(), static_cast<std::int32_t>(Line.size()));
  }
  return false;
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
    Message(FileName, ": input file must be an EPS without binary part");
    return;
  }
  WriteLn(StdOutput, "Reading ", FileName, BatchPlace());
  // The main document of a DCS 2 file ends where its first plate begins: the comments
  // after that point are the plates' own. The header is read here; the first pass hands its
  // lines to the model for the trailer, so that the file is read once for both.
  DscModel C = ReadDsc(R.In, 0, FileSize64(R.In), {.HeaderAlone = true});
  Seek64(R.In, 0);
  if (CollectDeferred(R.In, FileName, Table, C))
    return;
  // Without a value to move, the rewrite would give the same bytes: the file stays as it is.
  if (!Table.AnyFilled()) {
    if (!ChangedSinceRead(R))
      WriteLn(StdOutput, FileName, ": nothing to move");
    return;
  }

  WriteLn(StdOutput, "Rewriting ", FileName);
  if (CreateInPlace(R))
    return;
  // Both passes read the one open input.
  Seek64(R.In, 0);
  std::vector<std::int64_t> Plates(C.Plates.size(), -1);
  RewriteLines(R.In, R.Out, Table, C, Plates);
  if (PlatesMoved(R, C, Plates, FileName))
    return;
  (void)FinishInPlace(R);
}

void AtStart(const CommandState& State) {
  ForEachMainFile(State.MainFN, MoveComments);
}
