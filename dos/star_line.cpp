/*
 * Turns a running byte count into a row of stars. StartStars resets the state, AdvanceStars takes
 * growing counts, and EndStars completes the line; Due follows the bytes and Drawn the stars
 * shown, so live output usually gets just the difference.
 */
#include "dos/star_line.h"

#include "dos/runtime.h"

#include <string>

namespace {

std::int64_t CeilDiv(std::int64_t A, std::int64_t B) {
  return (A + B - 1) / B;
}

void DrawMore(StarLine& S) {
  if (S.Due > S.Drawn) {
    Write(StdOutput, std::string(static_cast<std::size_t>(S.Due - S.Drawn), '*'));
    S.Drawn = S.Due;
  }
}

// Back to the start of the line: the stars that are due, blanks over the ones no longer
// due, and the cursor after the stars again.
void Redraw(StarLine& S) {
  std::string Stars(static_cast<std::size_t>(S.Due), '*');
  std::string Line = "\r" + Stars;
  if (S.Drawn > S.Due)
    Line += std::string(static_cast<std::size_t>(S.Drawn - S.Due), ' ') + "\r" + Stars;
  Write(StdOutput, Line);
  S.Drawn = S.Due;
}

} // namespace

int StarsFor(std::int64_t Done, std::int64_t Total) {
  if (Done <= 0 || Total <= 0)
    return 0;
  if (Done > Total)
    Done = Total;
  // Up to 262144 bytes, 4097 bytes done give 2 stars; above that the share is rounded up, so the
  // first byte gives 1 and the last exactly 64.
  if (Total <= MostStars * BytesPerStar)
    return static_cast<int>(CeilDiv(Done, BytesPerStar));
  return static_cast<int>(CeilDiv(Done * MostStars, Total));
}

void StartStars(StarLine& S, std::int64_t Total) {
  S = StarLine();
  S.Total = Total;
  S.Live = ShownAsWritten(StdOutput);
}

void AdvanceStars(StarLine& S, std::int64_t Done) {
  if (S.Total >= 0) {
    int Due = StarsFor(Done, S.Total);
    S.Due = Due > S.Due ? Due : S.Due;
  } else {
    bool Scaled = false;
    while (CeilDiv(Done, S.Unit) > MostStars) {
      S.Unit *= 2;
      Scaled = true;
    }
    int Due = static_cast<int>(CeilDiv(Done, S.Unit));
    // At 262145 bytes the unit has become 8192 and 64 stars shrink to 33, so the larger old Due
    // must not be kept.
    if (Scaled)
      S.Due = Due;
    else
      S.Due = Due > S.Due ? Due : S.Due;
    if (Scaled && S.Live) {
      Redraw(S);
      return;
    }
  }
  if (S.Live)
    DrawMore(S);
}

void EndStars(StarLine& S, std::int64_t Done) {
  if (S.Total < 0) {
    // Counts as if the size had been known: 300000 bytes showed 37 stars and end with 64.
    int Final = StarsFor(Done, Done);
    if (S.Live && Final != S.Drawn) {
      S.Due = Final;
      Redraw(S);
    }
    S.Due = Final;
  }
  if (S.Live)
    DrawMore(S);
  else
    Write(StdOutput, std::string(static_cast<std::size_t>(S.Due), '*'));
  WriteLn(StdOutput);
}
