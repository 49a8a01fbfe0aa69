#pragma once

// A seam for the tests alone: nothing on the command line or in the environment reaches it.

// How gs is run from now on. Setting it ends any gs of this process and forgets the check
// of its version.
struct GsTesting {
  bool NoSafer = false;         // gs runs with -dNOSAFER: the kernel's confinement alone holds
  bool WithoutLandlock = false; // as on a kernel that has no Landlock
};
void SetGhostscriptTesting(const GsTesting& T);
