#include "render/pnm.h"

#include <cstring>
#include <string_view>

namespace {

// Longer than any header gs writes (its comment line names the device).
constexpr std::size_t HeaderLimit = 1024;

bool Blank(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f';
}

// Reads the header's fields from what has arrived. Returns 1 when it is complete (Used
// then counts its bytes, the one blank after the last field included), 0 when more is
// needed, -1 when it is not a header.
int ParseHeader(std::string_view H, int Fields, std::int64_t* Values, std::size_t& Used) {
  if (H.size() < 2)
    return 0;
  std::size_t I = 2;
  int Got = 0;
  while (Got < Fields) {
    // Blanks and comments, which run to the end of their line.
    while (I < H.size() && (Blank(H[I]) || H[I] == '#')) {
      if (H[I] == '#') {
        while (I < H.size() && H[I] != '\n' && H[I] != '\r')
          ++I;
        continue;
      }
      ++I;
    }
    if (I >= H.size())
      return 0;
    if (H[I] < '0' || H[I] > '9')
      return -1;
    std::int64_t V = 0;
    while (I < H.size() && H[I] >= '0' && H[I] <= '9') {
      V = V * 10 + (H[I++] - '0');
      if (V > 1000000000)
        return -1;
    }
    if (I >= H.size())
      return 0; // the number may go on
    // A comment may follow a number at once, except the last: one blank ends the header.
    if (!Blank(H[I]) && (H[I] != '#' || Got + 1 == Fields))
      return -1;
    Values[Got++] = V;
  }
  Used = I + 1; // the single blank that ends the header
  return 1;
}

} // namespace

void StartPnm(PnmReader& R, bool Rgb, std::int64_t Width, std::int64_t Height) {
  R.Rgb = Rgb;
  R.Width = Width;
  R.Height = Height;
  R.RowBytes = static_cast<std::size_t>(Rgb ? Width * 3 : (Width + 7) / 8);
  R.RowsDone = 0;
  R.InHeader = true;
  R.Bad = false;
  R.Header.clear();
  R.Pending.reset(new unsigned char[R.RowBytes]);
  R.Filled = 0;
}

bool TakePnm(PnmReader& R, const unsigned char* Data, std::size_t Count) {
  if (R.Bad)
    return false;
  while (Count > 0 && R.InHeader) {
    // The header is gathered a byte at a time: it is short, and its end is only known
    // once its last field has been read.
    R.Header.push_back(static_cast<char>(*Data++));
    --Count;
    if (R.Header.size() == 2 && R.Header != (R.Rgb ? "P6" : "P4"))
      return !(R.Bad = true);
    std::int64_t V[3] = {0, 0, 0};
    std::size_t Used = 0;
    int State = ParseHeader(R.Header, R.Rgb ? 3 : 2, V, Used);
    if (State < 0 || (State == 0 && R.Header.size() > HeaderLimit))
      return !(R.Bad = true);
    if (State == 1) {
      if (V[0] != R.Width || V[1] != R.Height || (R.Rgb && V[2] != 255))
        return !(R.Bad = true);
      R.InHeader = false;
    }
  }
  while (Count > 0) {
    if (R.RowsDone >= R.Height)
      return !(R.Bad = true);
    std::size_t N = std::min(Count, R.RowBytes - R.Filled);
    std::memcpy(R.Pending.get() + R.Filled, Data, N);
    R.Filled += N;
    Data += N;
    Count -= N;
    if (R.Filled == R.RowBytes) {
      R.Filled = 0;
      ++R.RowsDone;
      if (R.Row != nullptr && !R.Row(R.Context, R.Pending.get()))
        return !(R.Bad = true);
    }
  }
  return true;
}

bool PnmComplete(const PnmReader& R) {
  return !R.Bad && !R.InHeader && R.RowsDone == R.Height;
}
