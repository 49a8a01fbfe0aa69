#pragma once

// Other programs that read what VOKT writes. Where CI=true a missing tool fails the test,
// elsewhere it skips it.

#include "tests/support/e2e.h"

#include <filesystem>
#include <initializer_list>
#include <string>

// The host path of a tool on the usual PATH, or empty.
inline std::string ToolPath(const char* Tool) {
  for (const char* Dir : {"/usr/local/bin/", "/usr/bin/", "/bin/"})
    if (std::filesystem::exists(std::string(Dir) + Tool))
      return std::string(Dir) + Tool;
  return "";
}

inline std::string MissingToolsOf(std::initializer_list<const char*> Tools) {
  std::string Missing;
  for (const char* Tool : Tools)
    if (ToolPath(Tool).empty())
      Missing += std::string(Missing.empty() ? "" : " ") + Tool;
  return Missing;
}

#define NEED_TOOLS(...)                                                                            \
  if (std::string Missing = MissingToolsOf({__VA_ARGS__}); !Missing.empty())                       \
  SKIP_TEST("missing: " + Missing)

// What Ghostscript makes of a PostScript file: the bounding box that its marks cover, and
// the pages rendered at 36 dpi in grey.
inline std::string GhostscriptBox(const std::string& HostFile) {
  RunResult R =
      RunProgram(ToolPath("gs"),
                 {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", HostFile}, "/", {});
  return R.Status == 0 ? R.Err : "gs failed: " + R.Err;
}
inline std::string GhostscriptPages(const std::string& HostFile) {
  RunResult R = RunProgram(ToolPath("gs"),
                           {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r36",
                            "-sOutputFile=-", HostFile},
                           "/", {});
  return R.Status == 0 ? R.Out : "gs failed: " + R.Err;
}
