#pragma once

// What the DOS name logic and the host side of the DOS services share: the drive table,
// the command words and device names, in DOS terms. Host paths appear only as text.

#include "support/stringt.h"

#include <string>
#include <string_view>
#include <vector>

// ---- The drive table (host side) -------------------------------------------------------

// Reads the drive table from the environment and the working directory.
void InitDrives();

// The current drive, "A" to "Z".
char CurrentDrive();

// The current directory of a drive without its leading "\" (empty for the root), in the
// spelling of the host, so that it resolves without searching. An unmapped drive is at
// its root.
std::string CurrentDir(char Drive);

// The host path of a DOS name, resolved one component at a time. Creating asks for the
// spelling a new file gets when the last component does not exist yet. Returns 0 or the
// DOS error code (3 for a missing directory, 152 for an unmapped drive); a missing last
// component is not an error here.
int HostPath(std::string_view Name, bool Creating, std::string& Host);

// The full DOS name of a host path (one without links, as realpath gives it) on the mapped
// drive whose folder holds it, the longest folder winning, in the host's spelling. Returns
// 0 or PathNotFound when no drive holds it or DOS cannot name it.
int DosNameOf(const std::string& HostPath, std::string& Name);

// ---- Pure name logic -------------------------------------------------------------------

// The full name as FExpand builds it; KeepCase leaves the letters as given, so that the
// host side can try the exact spelling first.
std::string ExpandName(std::string_view Name, bool KeepCase);

enum class DosDevice { None, Nul, Con, Prn };

// The device that the last component names (NUL, CON, PRN, LPT1 to LPT3, with or without
// an extension).
DosDevice DeviceOf(std::string_view Name);

// Sets what ParamStr returns from words that the host's shell has already split: each
// non-empty one is one word, blanks and all; empty ones are skipped.
void SetCommandWords(std::string_view Program, const std::vector<std::string>& Words);
