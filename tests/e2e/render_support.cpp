/*
 * Reduces previews from three sources, gs's own output, TIFF bytes and WMF bytes, to one Raster
 * form, so that a test can compare Rows byte for byte. GsRender passes gs's standard output to
 * ParsePnm, while ReadTiff and ReadWmf decode a section taken from a built file. What goes wrong
 * in reading is told in Raster::Error, which a caller checks before it uses Rows. The process
 * functions at the end work from /proc: ProcessesOf finds a run's processes, and DescendsFrom and
 * CpuTicks let a test pick the busy one among them.
 */
#include "tests/e2e/render_support.h"

#include "tests/support/temp_drive.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tiffio.h>

namespace {

// The rows of a PNM (P4 or P6) that gs wrote, after its header with its comment line.
Raster ParsePnm(const std::string& B) {
  Raster R;
  if (B.size() < 2 || B[0] != 'P' || (B[1] != '4' && B[1] != '6')) {
    R.Error = "not a raw PNM: " + B.substr(0, 200);
    return R;
  }
  R.Rgb = B[1] == '6';
  std::size_t I = 2;
  long Fields[3] = {0, 0, 0};
  // P4 has only width and height; P6 has a third number, the maximum sample value, which is read
  // only to get past it.
  for (int F = 0; F < (R.Rgb ? 3 : 2); ++F) {
    // A comment is skipped up to its newline, which the next pass takes as white space.
    while (I < B.size() && (std::isspace(static_cast<unsigned char>(B[I])) || B[I] == '#')) {
      if (B[I] == '#')
        I = B.find('\n', I);
      else
        ++I;
    }
    while (I < B.size() && std::isdigit(static_cast<unsigned char>(B[I])))
      Fields[F] = Fields[F] * 10 + (B[I++] - '0');
  }
  R.Width = Fields[0];
  R.Height = Fields[1];
  // Exactly one byte separates the header from the rows. Skipping white space here would eat
  // pixels whose bytes happen to look like it.
  R.Rows = B.substr(I + 1);
  // Bilevel rows are padded to whole bytes: a width of 20 takes (20 + 7) / 8 = 3 bytes.
  std::size_t RowBytes = static_cast<std::size_t>(R.Rgb ? R.Width * 3 : (R.Width + 7) / 8);
  if (R.Rows.size() != RowBytes * static_cast<std::size_t>(R.Height))
    R.Error = "the PNM holds " + std::to_string(R.Rows.size()) + " bytes of rows";
  return R;
}

void Quiet(const char*, const char*, va_list) {}

} // namespace

std::string Eps2Write(const std::string& Folder, const std::string& Program) {
  WriteHostFile(Folder + "/figure.ps", Program);
  RunResult R = RunProgram(ToolPath("gs"),
                           {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=eps2write",
                            "-sOutputFile=" + Folder + "/figure.eps", Folder + "/figure.ps"},
                           Folder, {});
  if (R.Status != 0)
    return "";
  return ReadHostFile(Folder + "/figure.eps");
}

Raster GsRender(const std::string& HostFile, bool Rgb, int Dpi, long Width, long Height, long Llx,
                long Lly) {
  // The raster comes back on standard output, so -q matters: gs's messages would otherwise mix
  // with the pixels.
  std::vector<std::string> Args = {"-q",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-dNOEPS",
                                   Rgb ? "-sDEVICE=ppmraw" : "-sDEVICE=pbmraw",
                                   "-r" + std::to_string(Dpi),
                                   "-g" + std::to_string(Width) + "x" + std::to_string(Height),
                                   "-sOutputFile=-"};
  if (Rgb) {
    Args.emplace_back("-dTextAlphaBits=4");
    Args.emplace_back("-dGraphicsAlphaBits=4");
  }
  // One page, whether or not the file shows it itself.
  std::string Setup =
      "/showpage {} def " + std::to_string(-Llx) + " " + std::to_string(-Lly) + " translate";
  // A threshold cell of one pixel holds every pixel to the same limit, so greys turn plain black
  // or white instead of a dot pattern.
  if (!Rgb)
    Setup = "<< /HalftoneType 3 /Width 1 /Height 1 /Thresholds <80> >> sethalftone " + Setup;
  // Setup has made showpage do nothing for the file, so the page is put out at the end by the
  // operator fetched from systemdict itself.
  Args.insert(Args.end(), {"-c", Setup, "-f", HostFile, "-c", "systemdict /showpage get exec"});
  RunResult R = RunProgram(ToolPath("gs"), Args, "/", {});
  if (R.Status != 0) {
    Raster Failed;
    Failed.Error = "gs failed: " + R.Err;
    return Failed;
  }
  return ParsePnm(R.Out);
}

// Leaves read.tif in Folder, where a test can run other tools on it afterwards.
TiffFacts ReadTiff(const std::string& Folder, const std::string& Bytes) {
  TiffFacts F;
  const std::string Name = Folder + "/read.tif";
  WriteHostFile(Name, Bytes);
  // These handlers are global to libtiff and stay set after the return; failures show in the
  // return values instead.
  TIFFSetErrorHandler(Quiet);
  TIFFSetWarningHandler(Quiet);
  TIFF* T = TIFFOpen(Name.c_str(), "r");
  if (T == nullptr) {
    F.Image.Error = "libtiff cannot open it";
    return F;
  }
  std::uint32_t W = 0, H = 0;
  std::uint16_t Bps = 0, Spp = 0, Comp = 0, Photo = 0, Unit = 0;
  TIFFGetField(T, TIFFTAG_IMAGEWIDTH, &W);
  TIFFGetField(T, TIFFTAG_IMAGELENGTH, &H);
  // A file may omit these two tags, and the defaulted call then gives the TIFF default of 1 for
  // each.
  TIFFGetFieldDefaulted(T, TIFFTAG_BITSPERSAMPLE, &Bps);
  TIFFGetFieldDefaulted(T, TIFFTAG_SAMPLESPERPIXEL, &Spp);
  TIFFGetField(T, TIFFTAG_COMPRESSION, &Comp);
  TIFFGetField(T, TIFFTAG_PHOTOMETRIC, &Photo);
  TIFFGetField(T, TIFFTAG_XRESOLUTION, &F.XResolution);
  TIFFGetField(T, TIFFTAG_YRESOLUTION, &F.YResolution);
  TIFFGetField(T, TIFFTAG_RESOLUTIONUNIT, &Unit);
  char* Text = nullptr;
  // Only the presence of the tag counts; Text points to memory that libtiff owns and is not freed
  // here.
  F.HasDateTime = TIFFGetField(T, TIFFTAG_DATETIME, &Text) == 1;
  F.HasSoftware = TIFFGetField(T, TIFFTAG_SOFTWARE, &Text) == 1;
  F.Compression = Comp;
  F.Photometric = Photo;
  F.BitsPerSample = Bps;
  F.SamplesPerPixel = Spp;
  F.ResolutionUnit = Unit;
  F.Image.Width = W;
  F.Image.Height = H;
  F.Image.Rgb = Spp == 3;
  std::string Row(static_cast<std::size_t>(TIFFScanlineSize(T)), '\0');
  for (std::uint32_t Y = 0; Y < H; ++Y) {
    if (TIFFReadScanline(T, Row.data(), Y, 0) != 1) {
      F.Image.Error = "row " + std::to_string(Y) + " does not read";
      break;
    }
    F.Image.Rows += Row;
  }
  TIFFClose(T);
  return F;
}

WmfFacts ReadWmf(const std::string& B) {
  WmfFacts F;
  Raster& R = F.Image;
  if (B.size() < 40 || Le32(B, 0) != 0x9AC6CDD7u) {
    R.Error = "no placeable header";
    return F;
  }
  unsigned Sum = 0;
  // The checksum is the XOR of the ten 16-bit words before it, bytes 0 to 19.
  for (std::size_t I = 0; I < 10; ++I)
    Sum ^= Le16(B, 2 * I);
  if (Sum != Le16(B, 20))
    R.Error = "the placeable header's checksum is wrong";
  R.Width = static_cast<long>(Le16(B, 10)) - static_cast<long>(Le16(B, 6));
  R.Height = static_cast<long>(Le16(B, 12)) - static_cast<long>(Le16(B, 8));
  F.Inch = Le16(B, 14);
  const std::size_t Base = 22;
  // Sizes in the metafile header count 16-bit words: a file of 100 bytes must say (100 - 22) / 2 =
  // 39. The header itself is 9 words, so records start at byte 40.
  if (Le16(B, Base + 2) != 9 || std::size_t{Le32(B, Base + 6)} * 2 != B.size() - Base)
    R.Error = "the metafile header's size is not the file's";
  // Pixels that no record paints stay 0, black.
  R.Rows.assign(static_cast<std::size_t>(R.Width * R.Height * 3), '\0');
  std::size_t At = Base + 18;
  std::uint32_t Largest = Le32(B, Base + 12);
  while (At + 6 <= B.size()) {
    std::size_t Words = Le32(B, At);
    unsigned Function = Le16(B, At + 4);
    // A record's size includes its own 3 words of size and function. A smaller value is refused,
    // as 0 would keep the loop on the same record for ever.
    if (Words < 3 || At + Words * 2 > B.size()) {
      R.Error = "a record runs past the end";
      return F;
    }
    ++F.Records;
    F.LargestRecord = std::max(F.LargestRecord, Words * 2);
    if (Words > Largest)
      R.Error = "a record is larger than the header's largest";
    if (Function == 0)
      break;
    // StretchDIB: the source height and width serve as the tile's size, with no scaling, and Y and
    // X place the tile in the whole image.
    if (Function == 0x0F43) {
      long Rows = static_cast<long>(Le16(B, At + 12));
      long Cols = static_cast<long>(Le16(B, At + 14));
      long Y = static_cast<long>(Le16(B, At + 24));
      long X = static_cast<long>(Le16(B, At + 26));
      std::size_t Dib = At + 28;
      // DIB rows are padded to 4 bytes: 5 columns take 15 bytes, stored as 16.
      long Stride = (Cols * 3 + 3) / 4 * 4;
      if (Le32(B, Dib) != 40 || Le16(B, Dib + 14) != 24 || Y + Rows > R.Height ||
          X + Cols > R.Width) {
        R.Error = "a bitmap record that does not fit";
        return F;
      }
      for (long Row = 0; Row < Rows; ++Row) {
        // The DIB stores its bottom row first: of 3 rows, Row 0 is read from 2 strides in.
        std::size_t Src = Dib + 40 + static_cast<std::size_t>((Rows - 1 - Row) * Stride);
        for (long C = 0; C < Cols; ++C) {
          std::size_t Dst = static_cast<std::size_t>(((Y + Row) * R.Width + X + C) * 3);
          // The DIB's pixels are blue, green, red; Rows holds red first.
          R.Rows[Dst] = B[Src + static_cast<std::size_t>(C * 3 + 2)];
          R.Rows[Dst + 1] = B[Src + static_cast<std::size_t>(C * 3 + 1)];
          R.Rows[Dst + 2] = B[Src + static_cast<std::size_t>(C * 3)];
        }
      }
    }
    At += Words * 2;
  }
  return F;
}

std::vector<pid_t> ProcessesOf(const std::string& DriveC, bool VoktToo) {
  namespace fs = std::filesystem;
  std::vector<pid_t> Found;
  const std::string Mark = "VOKT_DRIVE_C=" + DriveC;
  // The exe links in /proc give resolved paths, so the binary's path is resolved too before they
  // are compared.
  const fs::path Vokt = fs::canonical(VOKT_BINARY);
  std::error_code E;
  for (const fs::directory_entry& D : fs::directory_iterator("/proc", E)) {
    const std::string Name = D.path().filename();
    if (Name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::error_code Gone;
    const fs::path Exe = fs::read_symlink(D.path() / "exe", Gone);
    // A process may end during the scan, or its link may be unreadable; it is then passed over.
    if (Gone || (Exe == Vokt && !VoktToo))
      continue;
    std::ifstream In(D.path() / "environ", std::ios::binary);
    std::string Var;
    // Entries in environ end in NUL, and the whole entry must match, so a drive whose path merely
    // begins with DriveC does not count.
    while (std::getline(In, Var, '\0'))
      if (Var == Mark) {
        Found.push_back(static_cast<pid_t>(std::stol(Name)));
        break;
      }
  }
  return Found;
}

// Climbs from parent to parent; Pid counts as its own descendant. The climb ends at process 1,
// after 64 steps, or at a process that can no longer be read.
bool DescendsFrom(pid_t Pid, pid_t Ancestor) {
  for (int Depth = 0; Pid > 1 && Depth < 64; ++Depth) {
    if (Pid == Ancestor)
      return true;
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold blanks or parentheses, so fields
    // are counted from the last one.
    const std::size_t Close = Text.rfind(')');
    if (Close == std::string::npos)
      return false;
    std::istringstream Fields(Text.substr(Close + 2));
    std::string State;
    long Parent = 0;
    if (!(Fields >> State >> Parent))
      return false;
    Pid = static_cast<pid_t>(Parent);
  }
  return false;
}

long CpuTicks(pid_t Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
  const std::size_t Close = Text.rfind(')');
  if (Close == std::string::npos)
    return 0;
  std::istringstream Fields(Text.substr(Close + 2));
  std::string F;
  long User = 0, System = 0;
  // Counting starts at 3, since the process number and the name are cut off; fields 14 and 15 are
  // user and system time.
  for (int I = 3; I <= 15 && Fields >> F; ++I) {
    if (I == 14)
      User = std::stol(F);
    if (I == 15)
      System = std::stol(F);
  }
  return User + System;
}
