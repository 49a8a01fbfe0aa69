#include "render/wmf_preview.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t BandBytes = 8192;
constexpr std::int64_t TileLimit = 16000; // columns: 48000 bytes per row at most
constexpr unsigned StretchDIB = 0x0F43;
constexpr unsigned SetWindowOrg = 0x020B;
constexpr unsigned SetWindowExt = 0x020C;
constexpr unsigned SetStretchBltMode = 0x0107;
constexpr unsigned ColorOnColor = 3;
constexpr std::uint32_t SrcCopy = 0x00CC0020;
constexpr std::size_t RecordHead = 28; // size, function, raster operation, usage, 8 coordinates
constexpr std::size_t InfoHeader = 40;

std::int64_t Stride(std::int64_t Columns) {
  return (Columns * 3 + 3) / 4 * 4;
}

} // namespace

struct WmfPreview {
  SectionOut* S = nullptr;
  std::int64_t Width = 0, Height = 0;
  int Dpi = 72;
  std::int64_t BandRows = 1;
  std::int64_t Top = 0; // the first row of the band being gathered
  std::int64_t Rows = 0;
  std::vector<unsigned char> Band; // RGB rows, top first
  std::vector<unsigned char> Record;
};

void WmfDeleter::operator()(WmfPreview* W) const {
  delete W;
}

namespace {

std::uint32_t BandWords(std::int64_t Columns, std::int64_t Rows) {
  return static_cast<std::uint32_t>(
      (static_cast<std::int64_t>(RecordHead + InfoHeader) + Stride(Columns) * Rows) / 2);
}

// The words of every bitmap record and the largest of them, from the sizes alone, for the
// header that comes first.
void Plan(const WmfPreview& W, std::uint64_t& Words, std::uint32_t& Largest) {
  Words = 0;
  Largest = 0;
  for (std::int64_t Y = 0; Y < W.Height; Y += W.BandRows) {
    std::int64_t Rows = std::min(W.BandRows, W.Height - Y);
    for (std::int64_t X = 0; X < W.Width; X += TileLimit) {
      std::uint32_t N = BandWords(std::min(TileLimit, W.Width - X), Rows);
      Words += N;
      Largest = std::max(Largest, N);
    }
  }
}

// The band as StretchDIB records, one per tile; a bitmap's rows go bottom row first, BGR.
bool WriteBand(WmfPreview& W) {
  for (std::int64_t X = 0; X < W.Width; X += TileLimit) {
    std::int64_t Cols = std::min(TileLimit, W.Width - X);
    std::int64_t Line = Stride(Cols);
    std::uint32_t Words = BandWords(Cols, W.Rows);
    W.Record.assign(std::size_t{Words} * 2, 0);
    LittleEndian L{W.Record.data()};
    L.U32(Words);
    L.U16(StretchDIB);
    L.U32(SrcCopy);
    L.U16(0);                             // the colours are RGB values
    L.U16(static_cast<unsigned>(W.Rows)); // source height, width, y, x
    L.U16(static_cast<unsigned>(Cols));
    L.U16(0);
    L.U16(0);
    L.U16(static_cast<unsigned>(W.Rows)); // destination height, width, y, x
    L.U16(static_cast<unsigned>(Cols));
    L.U16(static_cast<unsigned>(W.Top));
    L.U16(static_cast<unsigned>(X));
    L.U32(InfoHeader);
    L.U32(static_cast<std::uint32_t>(Cols));
    L.U32(static_cast<std::uint32_t>(W.Rows));
    L.U16(1);  // planes
    L.U16(24); // bits per pixel
    L.U32(0);  // no compression
    L.U32(static_cast<std::uint32_t>(Line * W.Rows));
    auto PerMetre = static_cast<std::uint32_t>((W.Dpi * 10000 + 127) / 254);
    L.U32(PerMetre);
    L.U32(PerMetre);
    L.U32(0);
    L.U32(0);
    for (std::int64_t R = W.Rows - 1; R >= 0; --R) {
      const unsigned char* Src = W.Band.data() + (R * W.Width + X) * 3;
      unsigned char* Dst = L.At;
      for (std::int64_t C = 0; C < Cols; ++C) {
        Dst[C * 3] = Src[C * 3 + 2];
        Dst[C * 3 + 1] = Src[C * 3 + 1];
        Dst[C * 3 + 2] = Src[C * 3];
      }
      L.At += Line;
    }
    if (!SectionWrite(*W.S, W.Record.data(), W.Record.size()))
      return false;
  }
  W.Top += W.Rows;
  W.Rows = 0;
  return true;
}

bool Small(SectionOut& S, std::initializer_list<unsigned> Words) {
  unsigned char Buf[32];
  LittleEndian L{Buf};
  for (unsigned V : Words)
    L.U16(V);
  return SectionWrite(S, Buf, static_cast<std::size_t>(L.At - Buf));
}

} // namespace

WmfHandle StartWmf(SectionOut& S, std::int64_t Width, std::int64_t Height, int Dpi) {
  WmfHandle W(new WmfPreview);
  W->S = &S;
  W->Width = Width;
  W->Height = Height;
  W->Dpi = Dpi;
  W->BandRows = std::max<std::int64_t>(1, static_cast<std::int64_t>(BandBytes) / (Width * 3));
  W->Band.resize(static_cast<std::size_t>(W->BandRows * Width * 3));
  std::uint64_t Words = 0;
  std::uint32_t Largest = 0;
  Plan(*W, Words, Largest);
  // The set-up records (window origin and extent, stretch mode) and the end record.
  constexpr std::uint64_t Fixed = 9 + 5 + 5 + 4 + 3;
  Words += Fixed;

  // The placeable header; its checksum is the XOR of its first ten words.
  unsigned char P[22];
  LittleEndian L{P};
  L.U32(0x9AC6CDD7);
  L.U16(0); // handle
  L.U16(0); // left, top, right, bottom
  L.U16(0);
  L.U16(static_cast<unsigned>(Width));
  L.U16(static_cast<unsigned>(Height));
  L.U16(static_cast<unsigned>(Dpi)); // units per inch
  L.U32(0);
  unsigned Sum = 0;
  for (std::size_t I = 0; I < 10; ++I)
    Sum ^= static_cast<unsigned>(P[2 * I] | (P[2 * I + 1] << 8));
  L.U16(Sum);
  if (!SectionWrite(S, P, sizeof P))
    return nullptr;
  unsigned char H[18];
  LittleEndian M{H};
  M.U16(1); // in memory
  M.U16(9); // header words
  M.U16(0x0300);
  M.U32(static_cast<std::uint32_t>(Words));
  M.U16(0); // objects
  M.U32(Largest);
  M.U16(0);
  if (!SectionWrite(S, H, sizeof H) || !Small(S, {5, 0, SetWindowOrg, 0, 0}) ||
      !Small(S,
             {5, 0, SetWindowExt, static_cast<unsigned>(Height), static_cast<unsigned>(Width)}) ||
      !Small(S, {4, 0, SetStretchBltMode, ColorOnColor}))
    return nullptr;
  return W;
}

bool WmfRow(WmfPreview& W, const unsigned char* Row) {
  std::copy(Row, Row + W.Width * 3, W.Band.begin() + W.Rows * W.Width * 3);
  if (++W.Rows == W.BandRows)
    return WriteBand(W);
  return true;
}

bool FinishWmf(WmfHandle W) {
  if (W->Rows > 0 && !WriteBand(*W))
    return false;
  return Small(*W->S, {3, 0, 0});
}
