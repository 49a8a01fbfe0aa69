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
  std::string Continuation; // the "%%+" lines that came with the value, line ends and all
};

struct ModelState {
  int Documents = 0;
  std::string Until;
  int Page = 0;
  bool PageTrailer = false, Trailer = false;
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
    } else if (Find(Supplying, true) != nullptr) {
      Skip(L.End);
      DroppedTo = L.End;
    }
    Next();
  }
  Emit(F.size());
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
