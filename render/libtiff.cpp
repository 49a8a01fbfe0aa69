#include "render/libtiff.h"

#include "dos/runtime.h"
#include "render/libtiff_testing.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The soname of the libtiff the program was built against.
const char* LibraryName = VOKT_LIBTIFF_SONAME;
Libtiff Table{};
bool Loaded = false;

// libtiff's messages would go to standard error in its own words; a failure is told by the
// result instead.
void Quiet(const char*, const char*, va_list) {}

std::string LastError;

void KeepError(const char* Module, const char* Format, va_list Args) {
  char Buf[512];
  std::vsnprintf(Buf, sizeof Buf, Format, Args);
  LastError = Module != nullptr && *Module != 0 ? std::string(Module) + ": " + Buf : Buf;
}

} // namespace

const Libtiff& Tiff() {
  if (Loaded)
    return Table;
  if (const std::string Why = LoadLibtiff(LibraryName, Table); !Why.empty()) {
    Message("libtiff cannot be loaded (TIFF previews need it): ", Why);
    Halt(FileNotFound);
  }
  Table.SetErrorHandler(KeepError);
  Table.SetWarningHandler(Quiet);
  Loaded = true;
  return Table;
}

std::string TakeLibtiffError() {
  std::string E;
  E.swap(LastError);
  return E;
}

void SetLibtiffName(const char* Name) {
  LibraryName = Name;
  Loaded = false;
}
