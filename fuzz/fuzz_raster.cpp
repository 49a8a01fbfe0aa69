// The raster reader over arbitrary bytes in arbitrary pieces: it never reads out of bounds,
// it hands on only whole rows of the size asked for, and the pieces never change what it
// makes of the bytes: one piece and many give the same rows and the same verdict.

#include "fuzz/fuzz_drive.h"
#include "render/pnm.h"

#include <string>
#include <vector>

namespace {

struct Rows {
  std::size_t Bytes = 0;
  std::string All;
  long Count = 0;
};

bool Keep(void* C, const unsigned char* Data) {
  auto* R = static_cast<Rows*>(C);
  R->All.append(reinterpret_cast<const char*>(Data), R->Bytes);
  ++R->Count;
  return true;
}

struct Verdict {
  bool Refused = false;
  bool Complete = false;
  Rows Got;
};

Verdict ReadIn(std::string_view Data, bool Rgb, long W, long H, std::size_t Piece) {
  PnmReader R;
  StartPnm(R, Rgb, W, H);
  Verdict V;
  V.Got.Bytes = R.RowBytes;
  R.Context = &V.Got;
  R.Row = Keep;
  for (std::size_t At = 0; At < Data.size() && !V.Refused; At += Piece) {
    std::string_view P = Data.substr(At, Piece);
    V.Refused = !TakePnm(R, reinterpret_cast<const unsigned char*>(P.data()), P.size());
  }
  V.Complete = PnmComplete(R);
  return V;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 3)
    return 0;
  const bool Rgb = (Data[0] & 1) != 0;
  const long W = 1 + Data[1] % 16, H = 1 + Data[2] % 16;
  const std::size_t Piece = 1 + (Data[0] >> 1);
  const std::string_view Bytes(reinterpret_cast<const char*>(Data + 3), Size - 3);
  const Verdict Whole = ReadIn(Bytes, Rgb, W, H, Bytes.size() + 1);
  const Verdict Pieces = ReadIn(Bytes, Rgb, W, H, Piece);
  Expect(Whole.Refused == Pieces.Refused, "the pieces changed the verdict");
  Expect(Whole.Complete == Pieces.Complete, "the pieces changed completeness");
  Expect(Whole.Got.All == Pieces.Got.All, "the pieces changed the rows");
  Expect(Whole.Got.Count <= H, "more rows than the raster has");
  Expect(!Whole.Complete || Whole.Got.Count == H, "complete without every row");
  Expect(Whole.Got.All.size() == static_cast<std::size_t>(Whole.Got.Count) * Whole.Got.Bytes,
         "a row of another size");
  return 0;
}
