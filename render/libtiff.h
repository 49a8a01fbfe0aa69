#pragma once

// libtiff, loaded when a TIFF is first read or written: most runs never touch one, and
// linking it (with the eight libraries it needs) would cost every run their loading. This
// is the program's one use of <tiffio.h>: its types and tags for the users, and the
// table of the functions they call, bound by name from the library.

#include <string>
#include <tiffio.h>

struct Libtiff {
  decltype(&TIFFClientOpen) ClientOpen;
#if TIFFLIB_VERSION >= 20221213
  decltype(&TIFFClientOpenExt) ClientOpenExt;
  decltype(&TIFFOpenOptionsAlloc) OpenOptionsAlloc;
  decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc) OpenOptionsSetMaxSingleMemAlloc;
#endif
  decltype(&TIFFSetField) SetField;
  decltype(&TIFFGetField) GetField;
  decltype(&TIFFGetFieldDefaulted) GetFieldDefaulted;
  decltype(&TIFFWriteScanline) WriteScanline;
  decltype(&TIFFFlush) Flush;
  decltype(&TIFFClose) Close;
  decltype(&TIFFCleanup) Cleanup;
  decltype(&TIFFSetErrorHandler) SetErrorHandler;
  decltype(&TIFFSetWarningHandler) SetWarningHandler;
  decltype(&TIFFGetVersion) GetVersion;
};

// The library's table, loaded at the first call, with its process-wide handlers set here
// alone, for every use of libtiff: errors are kept (the last one), warnings dropped. When
// libtiff cannot be loaded, the program ends with a message that names it, as it does
// without Ghostscript.
const Libtiff& Tiff();

// The last error libtiff reported since the one before was taken ("" for none), cleared.
std::string TakeLibtiffError();

// Binds Table from the library of that name; empty when every function was found, else
// why not (the loader's reason, or the function it lacks). Host code.
std::string LoadLibtiff(const char* Name, Libtiff& Table);
