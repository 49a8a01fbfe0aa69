#include "render/preview.h"
#include "support/stringt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// How much of the section's start holds its header comments, and of its end its trailer,
// as far as they are looked for.
constexpr std::int32_t Window = 65536;

// The lines of Text, each without its line end (CR LF, CR or LF).
std::vector<std::string_view> Lines(std::string_view Text) {
  std::vector<std::string_view> L;
  std::size_t I = 0;
  while (I < Text.size()) {
    std::size_t E = Text.find_first_of("\r\n", I);
    if (E == std::string_view::npos) {
      L.push_back(Text.substr(I));
      break;
    }
    L.push_back(Text.substr(I, E - I));
    I = E + 1;
    if (Text[E] == '\r' && I < Text.size() && Text[I] == '\n')
      ++I;
  }
  return L;
}

constexpr std::string_view Tag = "%%BoundingBox:";

bool Starts(std::string_view L, std::string_view P) {
  return L.substr(0, P.size()) == P;
}

// Four numbers after the tag, blanks or tabs between them; real values are widened to the
// integers around them.
bool ParseBox(std::string_view Args, PreviewBox& Box) {
  double V[4];
  std::string Text(Args);
  const char* P = Text.c_str();
  for (double& X : V) {
    char* End = nullptr;
    X = std::strtod(P, &End);
    if (End == P || !std::isfinite(X) || std::fabs(X) > 1e7)
      return false;
    P = End;
  }
  if (!TrimBlanks(P).empty())
    return false;
  Box = {static_cast<std::int64_t>(std::floor(V[0])), static_cast<std::int64_t>(std::floor(V[1])),
         static_cast<std::int64_t>(std::ceil(V[2])), static_cast<std::int64_t>(std::ceil(V[3]))};
  return Box.Urx > Box.Llx && Box.Ury > Box.Lly;
}

std::string ReadAt(File& F, std::int32_t At, std::int32_t Count) {
  std::string S(static_cast<std::size_t>(Count), '\0');
  Seek(F, At);
  std::int32_t Got = 0;
  BlockRead(F, S.data(), Count, Got);
  S.resize(static_cast<std::size_t>(std::max(Got, 0)));
  return S;
}

} // namespace

bool ReadPreviewBox(File& F, std::int32_t From, std::int32_t Length, PreviewBox& Box) {
  std::string Head = ReadAt(F, From, std::min(Length, Window));
  std::vector<std::string_view> HeadLines = Lines(Head);
  bool AtEnd = false;
  for (std::size_t I = 0; I < HeadLines.size(); ++I) {
    std::string_view L = HeadLines[I];
    if (I == 0) {
      if (!Starts(L, "%!"))
        return true;
      continue;
    }
    if (!Starts(L, "%%") || Starts(L, "%%EndComments"))
      break;
    if (!Starts(L, Tag))
      continue;
    std::string_view Args = TrimBlanks(L.substr(Tag.size()));
    if (Args != "(atend)")
      return !ParseBox(Args, Box);
    AtEnd = true;
    break;
  }
  if (!AtEnd)
    return true;
  // The trailer's box is the last one in the section.
  std::int32_t TailAt = From + std::max(0, Length - Window);
  std::string Tail = ReadAt(F, TailAt, std::min(Length, Window));
  std::vector<std::string_view> TailLines = Lines(Tail);
  for (std::size_t I = TailLines.size(); I-- > 0;) {
    if (Starts(TailLines[I], Tag)) {
      std::string_view Args = TrimBlanks(TailLines[I].substr(Tag.size()));
      return Args == "(atend)" || !ParseBox(Args, Box);
    }
  }
  return true;
}

std::int64_t PreviewWidth(const PreviewBox& Box, int Dpi) {
  return ((Box.Urx - Box.Llx) * Dpi + 71) / 72;
}

std::int64_t PreviewHeight(const PreviewBox& Box, int Dpi) {
  return ((Box.Ury - Box.Lly) * Dpi + 71) / 72;
}
