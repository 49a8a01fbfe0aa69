#pragma once

// Where the parts of an EPS file lie: the PostScript text (the whole file, or the section
// behind a binary header) and the TIFF and WMF previews, checked by the report's rule
// (SectionCorrupted); and the one way an EPS file with binary part is written: a provisional
// header that names no section, the sections in the order PostScript, TIFF, WMF, then the
// header again with their places, its checksum 0xFFFF.

#include "dos/runtime.h"
#include "eps/eps_header.h"

#include <cstdint>

struct EPSSection {
  std::int32_t Offset = 0, Length = 0;
};

struct EPSLayout {
  std::int32_t Size = 0; // of the file
  bool Binary = false;   // it begins with a binary header
  EPSHeader Header;      // when Binary
  // The PostScript text: the whole file, or the header's section as the file holds it (cut
  // at its end).
  EPSSection PostScript;
  bool PostScriptOutside = false; // the header's section is empty or lies outside the file
  // A TIFF or WMF section it names lies outside the file, or has a negative length.
  bool PreviewOutside = false;
};

// Reads the layout of the open file; its position is left anywhere.
EPSLayout ReadLayout(File& F);
// The layout of a file of Size bytes that begins with the binary header H (read already).
EPSLayout LayoutOf(const EPSHeader& H, std::int32_t Size);

// The part of the section (Offset, Length) that a file of Size bytes holds: empty when its
// offset lies outside the file or its length is not positive.
EPSSection HeldPart(std::int32_t Offset, std::int32_t Length, std::int32_t Size);

// Writes the provisional header at Out's position (the start of the file): H names no
// section, but for a PostScript offset known already (a text written right behind it).
void BeginBinaryEPS(File& Out, EPSHeader& H, std::int32_t PSOffset = 0);
// A section begins at Out's position, and ends there: its place goes into the header.
void BeginSection(File& Out, std::int32_t& Offset);
void EndSection(File& Out, std::int32_t Offset, std::int32_t& Length);
// Writes the header again, over the provisional one, with the places recorded in H.
void EndBinaryEPS(File& Out, const EPSHeader& H);
