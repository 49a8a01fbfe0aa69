#pragma once

// A seam for the tests alone: nothing on the command line or in the environment reaches it.

// The library that Tiff() loads from now on, in place of the soname the program was built
// against; a table loaded already is forgotten.
void SetLibtiffName(const char* Name);
