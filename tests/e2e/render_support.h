#pragma once

// What the tests of rendered previews share: figures made by real programs, Ghostscript's
// own render of a box to compare with, and readers of the sections VOKT writes (TIFF through
// libtiff, the WMF's bitmap records by hand), each giving the rows of pixels top first.

#include "tests/e2e/sections.h"
#include "tests/e2e/tools.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Little-endian fields of a file's bytes.
inline std::uint32_t Le32(const std::string& B, std::size_t At) {
  std::uint32_t V = 0;
  for (std::size_t I = 0; I < 4; ++I)
    V |= static_cast<std::uint32_t>(static_cast<unsigned char>(B[At + I])) << (8 * I);
  return V;
}
inline unsigned Le16(const std::string& B, std::size_t At) {
  return static_cast<unsigned>(static_cast<unsigned char>(B[At])) |
         static_cast<unsigned>(static_cast<unsigned char>(B[At + 1])) << 8;
}

// A section of a DOS EPS file by the header's offset field at FieldAt (4 PostScript, 12
// WMF, 20 TIFF); empty when absent.
inline std::string SectionOf(const std::string& Eps, std::size_t FieldAt) {
  if (Eps.size() < 30)
    return "";
  std::uint32_t At = Le32(Eps, FieldAt), Len = Le32(Eps, FieldAt + 4);
  if (Len == 0 || At + Len > Eps.size())
    return "";
  return Eps.substr(At, Len);
}

// A raster: its size and its rows, top first, RGB bytes or 1 bit per pixel (1 black).
struct Raster {
  long Width = 0, Height = 0;
  bool Rgb = true;
  std::string Rows;
  std::string Error; // what went wrong reading it
};

// Runs gs -sDEVICE=eps2write on the PostScript program Program; the EPS, or empty.
std::string Eps2Write(const std::string& Folder, const std::string& Program);

// Ghostscript's own render of the file's box (its lower left corner Llx, Lly) at Dpi, by the
// device VOKT uses for the kind: ppmraw anti-aliased, or pbmraw thresholded at half grey.
Raster GsRender(const std::string& HostFile, bool Rgb, int Dpi, long Width, long Height, long Llx,
                long Lly);

// The image of a TIFF file's bytes through libtiff, with its tags.
struct TiffFacts {
  Raster Image;
  unsigned Compression = 0, Photometric = 0, BitsPerSample = 0, SamplesPerPixel = 0;
  float XResolution = 0, YResolution = 0;
  unsigned ResolutionUnit = 0;
  bool HasDateTime = false, HasSoftware = false;
};
TiffFacts ReadTiff(const std::string& Folder, const std::string& Bytes);

// The image that a placeable WMF's StretchDIB records paint, with the header's box and units
// per inch; Error says what does not hold (a checksum, a size, a record over 64 KiB).
struct WmfFacts {
  Raster Image;
  unsigned Inch = 0;
  std::size_t Records = 0, LargestRecord = 0;
};
WmfFacts ReadWmf(const std::string& Bytes);

// The processes that a run started (gs and what gs starts; with VoktToo, a batch's works
// too): their environment names the run's drive C:, as Env gives it to VOKT. gs runs in a
// folder that no path outside its namespaces leads to, so its environment is what tells it.
std::vector<pid_t> ProcessesOf(const std::string& DriveC, bool VoktToo = false);

// The CPU time a process has used, in clock ticks; 0 once it has gone.
long CpuTicks(pid_t Pid);

// Whether Pid is Ancestor or was started by it, through any number of processes: a busy gs
// of this run, not one of the run before that is still being killed.
bool DescendsFrom(pid_t Pid, pid_t Ancestor);
