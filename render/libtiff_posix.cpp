/*
 * Opens libtiff with dlopen and fills the caller's table one slot at a time through Bind, which
 * looks up each symbol and on a miss writes the reason that LoadLibtiff then returns.
 */
#include "render/libtiff.h"

#include <cstring>
#include <dlfcn.h>

namespace {

// A function's address as dlsym gives it: the two pointers have the same size on every
// host that has dlsym.
template <typename Function>
bool Bind(void* Library, const char* Name, const char* Symbol, Function& Slot, std::string& Why) {
  void* Address = dlsym(Library, Symbol);
  if (Address == nullptr) {
    Why = std::string(Name) + " has no " + Symbol;
    return false;
  }
  static_assert(sizeof Slot == sizeof Address);
  // The bytes are copied because standard C++ does not promise a cast from an object pointer to a
  // function pointer.
  std::memcpy(&Slot, &Address, sizeof Slot);
  return true;
}

} // namespace

std::string LoadLibtiff(const char* Name, Libtiff& Table) {
  // A library that serves is never closed: the table and the handlers hold its addresses to
  // the end.
  void* L = dlopen(Name, RTLD_NOW | RTLD_LOCAL);
  if (L == nullptr) {
    // Called once and kept: dlerror clears its message as it returns it, so a second call would
    // give null.
    const char* Error = dlerror();
    return Error != nullptr ? Error : "it cannot be opened";
  }
  std::string Why;
  // The chain stops at the first symbol not found, so Why names that one, as in "NAME has no
  // TIFFClose", and later slots keep their old values.
  const bool Bound = Bind(L, Name, "TIFFClientOpen", Table.ClientOpen, Why) &&
#if TIFFLIB_VERSION >= 20221213
                     Bind(L, Name, "TIFFClientOpenExt", Table.ClientOpenExt, Why) &&
                     Bind(L, Name, "TIFFOpenOptionsAlloc", Table.OpenOptionsAlloc, Why) &&
                     Bind(L, Name, "TIFFOpenOptionsSetMaxSingleMemAlloc",
                          Table.OpenOptionsSetMaxSingleMemAlloc, Why) &&
#endif
                     Bind(L, Name, "TIFFSetField", Table.SetField, Why) &&
                     Bind(L, Name, "TIFFGetField", Table.GetField, Why) &&
                     Bind(L, Name, "TIFFGetFieldDefaulted", Table.GetFieldDefaulted, Why) &&
                     Bind(L, Name, "TIFFWriteScanline", Table.WriteScanline, Why) &&
                     Bind(L, Name, "TIFFFlush", Table.Flush, Why) &&
                     Bind(L, Name, "TIFFClose", Table.Close, Why) &&
                     Bind(L, Name, "TIFFCleanup", Table.Cleanup, Why) &&
                     Bind(L, Name, "TIFFSetErrorHandler", Table.SetErrorHandler, Why) &&
                     Bind(L, Name, "TIFFSetWarningHandler", Table.SetWarningHandler, Why) &&
                     Bind(L, Name, "TIFFGetVersion", Table.GetVersion, Why);
  // Slots bound before the miss still hold addresses in the closed library, so Table is usable
  // only when the result is empty.
  if (!Bound)
    dlclose(L);
  return Why;
}
