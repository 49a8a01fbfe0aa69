#pragma once

// The raster that gs's pbmraw and ppmraw devices write: a PNM header ("P4" or "P6", the
// width, the height and, for P6, the largest sample value, with "#" comment lines between
// any of them), then the rows, top row first. Bytes arrive in pieces of any size; the
// reader hands on whole rows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct PnmReader {
  // What the rows must be: 1 bit per pixel (P4) or 8-bit RGB (P6, largest value 255),
  // and their number and width.
  bool Rgb = true;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  // Called with each row, RowBytes long; false stops the reading.
  void* Context = nullptr;
  bool (*Row)(void* Context, const unsigned char* Data) = nullptr;

  // The reader's own state.
  std::size_t RowBytes = 0;
  std::int64_t RowsDone = 0;
  bool InHeader = true;
  bool Bad = false;
  std::string Header;
  std::unique_ptr<unsigned char[]> Pending;
  std::size_t Filled = 0;
};

// Sets up the reader for rows of Width x Height pixels of its kind.
void StartPnm(PnmReader& R, bool Rgb, std::int64_t Width, std::int64_t Height);
// Takes the next bytes; false when the data is not the raster expected (a header of
// another kind or size, bytes beyond the last row) or a row was refused.
[[nodiscard]] bool TakePnm(PnmReader& R, const unsigned char* Data, std::size_t Count);
// Whether every row has arrived.
bool PnmComplete(const PnmReader& R);
