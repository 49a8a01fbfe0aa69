/*
 * Turns a parsed DscModel into one JSON object appended to the caller's string. AppendDscJson
 * writes the keys in a fixed order, and small helpers look up each value in the model and append
 * it. A value that is absent or cannot be read becomes null rather than dropping its key, while
 * the deferred and plates lists become empty arrays. Nothing is kept between calls.
 */
#include "container/dsc_comments.h"

#include "eps/dsc_number.h"
#include "support/json.h"
#include "support/stringt.h"

#include <cmath>
#include <optional>
#include <string_view>

namespace {

void AppendText(std::string& Out, const std::optional<std::string>& S) {
  if (S)
    AppendJsonString(Out, *S);
  else
    Out += "null";
}

// A text comment as written, without the parentheses around it.
std::optional<std::string> TextOf(const DscModel& M, DscKey K) {
  const DscLine* L = DscValueLine(M, K);
  if (L == nullptr)
    return std::nullopt;
  std::string_view V = L->Value;
  // The size test keeps a lone "(" from counting as both ends. One outer pair is removed, so
  // "(Plan)" gives Plan and "()" gives an empty string, which is reported as "" and not null.
  if (V.size() >= 2 && V.front() == '(' && V.back() == ')')
    V = V.substr(1, V.size() - 2);
  return std::string(V);
}

// A count: the first word, a whole number.
void AppendCount(std::string& Out, const DscModel& M, DscKey K) {
  const DscLine* L = DscValueLine(M, K);
  double V = 0;
  if (L != nullptr) {
    std::string_view Value = L->Value;
    const std::size_t E = Value.find_first_of(" \t");
    // With no blank, E is npos and substr takes the whole value. A fraction fails the floor test,
    // and the 2^53 bound keeps the cast in range and the integer exact; infinity fails it too. So
    // "12 7" gives 12.
    if (ReadDscNumber(Value.substr(0, E), V) && V == std::floor(V) && std::fabs(V) < 0x1p53) {
      AppendJsonNumber(Out, static_cast<std::int64_t>(V));
      return;
    }
  }
  Out += "null";
}

void AppendInteger(std::string& Out, const std::optional<std::int64_t>& V) {
  if (V)
    AppendJsonNumber(Out, *V);
  else
    Out += "null";
}

void AppendBox(std::string& Out, const std::optional<DscBox>& B) {
  if (!B) {
    Out += "null";
    return;
  }
  Out += '[';
  for (std::size_t I = 0; I < B->size(); ++I) {
    if (I > 0)
      Out += ',';
    AppendJsonNumber(Out, (*B)[I]);
  }
  Out += ']';
}

// "PS-Adobe-3.0" and "EPSF-3.0" of "%!PS-Adobe-3.0 EPSF-3.0".
void VersionLine(std::string_view First, std::optional<std::string>& Version,
                 std::optional<std::string>& Epsf) {
  // Drops the leading "%!". substr throws if First has fewer than two characters, so callers must
  // pass a model of a PostScript text, as AppendDsc checks.
  First = First.substr(2);
  First = TrimBlanks(First);
  std::size_t E = 0;
  while (E < First.size() && First[E] != ' ' && First[E] != '\t')
    ++E;
  const std::string_view Word = First.substr(0, E);
  First = TrimBlanks(First.substr(E));
  if (Word.substr(0, 9) == "PS-Adobe-")
    Version = std::string(Word);
  // Looks only after the first word, and keeps all of the rest. A line "%!EPSF-3.0" therefore sets
  // neither value.
  if (First.substr(0, 4) == "EPSF")
    Epsf = std::string(First);
}

} // namespace

void AppendDscJson(std::string& Out, const DscModel& M) {
  std::optional<std::string> Version, Epsf;
  VersionLine(M.FirstLine, Version, Epsf);
  Out += "{\"version\":";
  AppendText(Out, Version);
  Out += ",\"epsf\":";
  AppendText(Out, Epsf);
  Out += ",\"bounding_box\":";
  AppendBox(Out, DscBoxOf(M, DscKey::BoundingBox));
  Out += ",\"hires_bounding_box\":";
  AppendBox(Out, DscBoxOf(M, DscKey::HiResBoundingBox));
  Out += ",\"deferred\":[";
  for (std::size_t I = 0; I < M.Deferred.size(); ++I) {
    if (I > 0)
      Out += ',';
    AppendJsonString(Out, M.Deferred[I]);
  }
  Out += "],\"creator\":";
  AppendText(Out, TextOf(M, DscKey::Creator));
  Out += ",\"title\":";
  AppendText(Out, TextOf(M, DscKey::Title));
  Out += ",\"creation_date\":";
  AppendText(Out, TextOf(M, DscKey::CreationDate));
  Out += ",\"language_level\":";
  AppendCount(Out, M, DscKey::LanguageLevel);
  Out += ",\"pages\":";
  AppendCount(Out, M, DscKey::Pages);
  Out += ",\"plates\":[";
  for (std::size_t I = 0; I < M.Plates.size(); ++I) {
    const DscPlate& P = M.Plates[I];
    Out += I > 0 ? ",{\"color\":" : "{\"color\":";
    AppendJsonString(Out, P.Color);
    Out += ",\"file\":";
    AppendText(Out, P.File);
    Out += ",\"offset\":";
    AppendInteger(Out, P.Offset);
    Out += ",\"size\":";
    AppendInteger(Out, P.Size);
    Out += '}';
  }
  Out += "]}";
}
