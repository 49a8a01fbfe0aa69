#pragma once

// A model of what the move of deferred comments makes of a file, worked out over the whole
// file in memory with none of the program's buffers, so that the end-to-end tests and the
// fuzz target can hold the program to it byte for byte.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace move_model {

inline bool IsEnd(char C) {
  return C == '\r' || C == '\n';
}

// A line from At: its text and its line end (CR LF, CR, LF or none at the file's end).
struct ModelLine {
  std::size_t At, TextEnd, End;
};

inline ModelLine LineAt(const std::string& F, std::size_t At) {
  std::size_t E = F.find_first_of("\r\n", At);
  if (E == std::string::npos)
    return {At, F.size(), F.size()};
  std::size_t After = E + 1;
  if (F[E] == '\r' && After < F.size() && F[After] == '\n')
    ++After;
  return {At, E, After};
}

struct Entry {
  std::string Key, Value;
  int Page;
  bool Filled = false;
  std::string Continuation;    // the "%%+" lines that came with the value, line ends and all
  std::size_t From = SIZE_MAX; // the line that gave it, for a keyword that the header defers
};

inline std::string_view Trim(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
    S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t'))
    S.remove_suffix(1);
  return S;
}

// "%%Key: value": the keyword before the first colon and the value after it, trimmed.
inline bool Split(std::string_view Text, std::string& Key, std::string& Value) {
  if (Text.substr(0, 2) != "%%" || Text.find(':') == std::string_view::npos)
    return false;
  Key = std::string(Text.substr(2, Text.find(':') - 2));
  Value = std::string(Trim(Text.substr(Text.find(':') + 1)));
  return true;
}

// The keywords that the header defers: the header runs from the first line to
// %%EndComments, an empty line, a line not beginning with "%", or one that begins the
// prolog, the setup, a page or the trailer.
inline std::vector<std::string> HeaderDeferred(const std::string& F) {
  std::vector<std::string> Keys;
  std::size_t P = LineAt(F, 0).End;
  while (P < F.size()) {
    const ModelLine L = LineAt(F, P);
    const std::string_view T(F.data() + P, L.TextEnd - P);
    if (T.empty() || T[0] != '%' || T.starts_with("%%BeginProlog") ||
        T.starts_with("%%BeginSetup") || T.starts_with("%%Page:") || T.starts_with("%%Trailer"))
      break;
    P = L.End;
    if (T.starts_with("%%EndComments"))
      break;
    std::string Key, Value;
    if (Split(T, Key, Value) && Value == "(atend)" &&
        std::find(Keys.begin(), Keys.end(), Key) == Keys.end())
      Keys.push_back(Key);
  }
  return Keys;
}

// The keyword of such a header as a line is cut: "BoundingBox:" is "BoundingBox".
inline std::string HeaderKey(const std::string& Cut) {
  return Cut.ends_with(':') ? Cut.substr(0, Cut.size() - 1) : Cut;
}

struct ModelState {
  int Documents = 0;
  std::string Until;
  int Page = 0;
  bool PageTrailer = false, Trailer = false;
  bool TrailerSeen = false;
};

struct Comment {
  std::string Key, ValuePart;
};

inline Comment CutLine(std::string_view Head) {
  std::size_t P = Head.find(' ');
  if (P == std::string_view::npos)
    P = Head.find('(');
  if (P == std::string_view::npos)
    P = Head.size();
  return {std::string(Head.substr(2, std::min<std::size_t>(P - 2, 40))),
          std::string(Head.substr(P))};
}

inline std::vector<std::string> Words(std::string_view S) {
  std::vector<std::string> W;
  std::size_t I = 0;
  while (I < S.size()) {
    while (I < S.size() && (S[I] == ' ' || S[I] == '\t'))
      ++I;
    std::size_t B = I;
    while (I < S.size() && S[I] != ' ' && S[I] != '\t')
      ++I;
    if (I > B)
      W.emplace_back(S.substr(B, I - B));
  }
  return W;
}

// What a walk over the file meets: every "%%" line at a line start outside counted data, in
// order, with what the rules make of it. Pass 1 fills Table; pass 2 writes Out.
inline bool Walk(const std::string& F, std::vector<Entry>& Table, int Pass, std::string& Out) {
  ModelState S;
  // A keyword that the header defers takes the trailer's last line of it (after the last
  // %%Trailer outside blocks), with the "%%+" lines right after it.
  const std::vector<std::string> Deferred = HeaderDeferred(F);
  struct Candidate {
    std::string Value, Continuation;
    std::size_t From = SIZE_MAX, To = 0;
  };
  std::vector<Candidate> Last(Deferred.size());
  Candidate* Growing = nullptr;
  std::size_t Copied = 0; // bytes before this go to Out already
  std::size_t P = 0;
  Entry* Taking = nullptr;
  std::size_t TakingTo = 0, DroppedTo = SIZE_MAX;
  auto Emit = [&](std::size_t To) {
    if (Pass == 2 && To > Copied)
      Out.append(F, Copied, To - Copied);
    Copied = std::max(Copied, To);
  };
  auto Skip = [&](std::size_t To) { // left out
    Emit(P);
    Copied = To;
  };
  while (P < F.size()) {
    const bool LineStart = P == 0 || IsEnd(F[P - 1]);
    if (!(LineStart && F.compare(P, 2, "%%") == 0)) {
      std::size_t Q = P + 1;
      while (Q < F.size() && !(IsEnd(F[Q - 1]) && F.compare(Q, 2, "%%") == 0))
        ++Q;
      P = Q;
      continue;
    }
    const ModelLine L = LineAt(F, P);
    const std::string Head = F.substr(P, std::min<std::size_t>(L.TextEnd - P, 255));
    auto Next = [&] { P = L.End; };
    if (Growing != nullptr && Head.starts_with("%%+") && P == Growing->To) {
      Growing->Continuation += F.substr(P, L.End - P);
      Growing->To = L.End;
    } else {
      Growing = nullptr;
    }
    if (Taking != nullptr && Head.starts_with("%%+") && P == TakingTo) {
      Taking->Continuation += F.substr(P, L.End - P);
      TakingTo = L.End;
      Next();
      continue;
    }
    Taking = nullptr;
    if (Pass == 2 && Head.starts_with("%%+") && P == DroppedTo) {
      Skip(L.End);
      DroppedTo = L.End;
      Next();
      continue;
    }
    // Blocks.
    if (!S.Until.empty()) {
      if (Head.starts_with(S.Until))
        S.Until.clear();
      Next();
      continue;
    }
    const bool Data = Head.starts_with("%%BeginData");
    if (Data || Head.starts_with("%%BeginBinary")) {
      const std::size_t Colon = Data ? 11 : 13;
      std::vector<std::string> W;
      if (Head.size() > Colon && Head[Colon] == ':')
        W = Words(std::string_view(Head).substr(Colon + 1));
      const bool Counted = !W.empty() && W[0].size() <= 12 &&
                           W[0].find_first_not_of("0123456789") == std::string::npos;
      Next();
      if (!Counted) {
        S.Until = Data ? "%%EndData" : "%%EndBinary";
      } else if (Data && W.size() >= 3 && W[2] == "Lines") {
        for (long long N = std::stoll(W[0]); N > 0 && P < F.size(); --N)
          P = LineAt(F, P).End;
      } else {
        P = static_cast<std::size_t>(std::min<long long>(
            static_cast<long long>(F.size()), static_cast<long long>(P) + std::stoll(W[0])));
      }
      continue;
    }
    if (Head.starts_with("%%BeginDocument")) {
      ++S.Documents;
      Next();
      continue;
    }
    if (S.Documents > 0) {
      S.Documents -= Head.starts_with("%%EndDocument") ? 1 : 0;
      Next();
      continue;
    }
    const Comment C = CutLine(Head);
    if (Pass == 1 && Growing == nullptr && !Head.starts_with("%%+")) {
      std::string Key, Value;
      if (Head.starts_with("%%Trailer") && Trim(std::string_view(Head).substr(9)).empty()) {
        S.TrailerSeen = true;
        Last.assign(Deferred.size(), Candidate());
      } else if (S.TrailerSeen && Split(Head, Key, Value) && Value != "(atend)") {
        const auto D = std::find(Deferred.begin(), Deferred.end(), Key);
        if (D != Deferred.end()) {
          const std::string& Text = Head;
          Candidate& K = Last[static_cast<std::size_t>(D - Deferred.begin())];
          K = {Text.substr(Text.find(':') + 1), "", P, L.End};
          Growing = &K;
        }
      }
    }
    const bool ByHeader =
        std::find(Deferred.begin(), Deferred.end(), HeaderKey(C.Key)) != Deferred.end();
    if (C.Key == "Page:") {
      ++S.Page;
      S.PageTrailer = false;
    } else if (C.Key == "PageTrailer") {
      S.PageTrailer = S.Page > 0 && !S.Trailer;
    } else if (C.Key == "Trailer") {
      S.Trailer = true;
      S.PageTrailer = false;
    }
    const int Deferring = S.Trailer ? 0 : S.Page, Supplying = S.PageTrailer ? S.Page : 0;
    auto Find = [&](int Page, bool Filled) -> Entry* {
      for (Entry& E : Table)
        if (E.Key == C.Key && E.Page == Page && E.Filled == Filled)
          return &E;
      return nullptr;
    };
    const bool AtEnd = Head.find("(atend)") != std::string::npos;
    if (Pass == 1) {
      if (AtEnd) {
        if (Table.size() == 20)
          return false;
        Table.push_back({C.Key, "", Deferring, false, ""});
      } else if (ByHeader && Supplying == 0) {
        // Its value is the trailer's, known once the walk is over.
      } else {
        // A value of nothing at all (an empty value part and no "%%+" lines) gives way to a
        // later line of the keyword.
        Entry* Open = nullptr;
        for (Entry& E : Table)
          if (!Open && E.Key == C.Key && E.Page == Supplying && E.Filled && E.Value.empty() &&
              E.Continuation.empty())
            Open = &E;
        if (Open == nullptr)
          Open = Find(Supplying, false);
        if (Open != nullptr) {
          Open->Value = C.ValuePart;
          Open->Filled = true;
          Open->Continuation.clear();
          Taking = Open;
          TakingTo = L.End;
        }
      }
    } else if (AtEnd) {
      if (const Entry* E = Find(Deferring, true)) {
        Skip(L.TextEnd);
        Out += "%%" + E->Key + E->Value;
        Emit(L.End);
        Out += E->Continuation;
        if (!E->Continuation.empty() && !IsEnd(E->Continuation.back()))
          Out += F.substr(L.TextEnd, L.End - L.TextEnd);
      }
    } else if (Find(Supplying, true) != nullptr ||
               std::any_of(Table.begin(), Table.end(),
                           [&](const Entry& E) { return E.Filled && E.From == P; })) {
      Skip(L.End);
      DroppedTo = L.End;
    }
    Next();
  }
  Emit(F.size());
  if (Pass == 1)
    for (Entry& E : Table) {
      const auto D = std::find(Deferred.begin(), Deferred.end(), HeaderKey(E.Key));
      if (E.Page != 0 || D == Deferred.end())
        continue;
      const Candidate& K = Last[static_cast<std::size_t>(D - Deferred.begin())];
      if (K.From == SIZE_MAX)
        continue;
      E.Value = K.Value;
      E.Continuation = K.Continuation;
      E.Filled = true;
      E.From = K.From;
    }
  return true;
}

// The file as /s leaves it; Moves tells whether some deferred line takes a value (else /s
// leaves the file alone and says there is nothing to move).
inline std::string Model(const std::string& F, bool* Moves = nullptr) {
  std::vector<Entry> Table;
  std::string Out;
  const bool Counted = Walk(F, Table, 1, Out);
  const bool Any =
      Counted && std::any_of(Table.begin(), Table.end(), [](const Entry& E) { return E.Filled; });
  if (Moves != nullptr)
    *Moves = Any;
  if (!Any)
    return F; // too many "(atend)", or no value: the file stays as it is
  Walk(F, Table, 2, Out);
  return Out;
}

} // namespace move_model

using move_model::Model;
