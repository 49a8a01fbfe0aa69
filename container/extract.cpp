#include "container/extract.h"

#include "command/batch.h"
#include "command/command_line.h"
#include "container/append.h"
#include "container/output_names.h"
#include "eps/eps_header.h"

namespace {

// Positions the input at the section; a position the file cannot take is reported by
// the caller as a corrupted input, not as a fatal error.
bool SeekSection(File& In, std::int32_t Offset) {
  IOCheckOff Unchecked;
  Seek(In, Offset);
  return IOResult() == 0;
}

} // namespace

void ExtractFile(File& In, std::int32_t Offset, std::int32_t Len, std::string_view InName,
                 const Path& Dest, std::string_view SecName, const FileExt& DefExt) {
  if (Len == 0) {
    Message(InName, " has not a ", SecName, " section");
    return;
  }
  // The destination as given with the switch: nothing (next to the input), a drive or a
  // directory (the input's base name there), or a name of its own.
  Path Beside = InName;
  NoExt(Beside);
  Path Base = InName;
  NoDir(Base);
  NoExt(Base);
  Path OutName = DestinationName(Dest, Beside, Base, DefExt);
  // The input would be emptied by the create below while it is still being read.
  if (IsInput(OutName, InName)) {
    Message("output file ", OutName, " is also input file");
    return;
  }
  File Out;
  if (CreateOrReport(Out, OutName))
    return;
  WriteLn(StdOutput, "Writing ", SecName, " section in ", OutName);

  std::int32_t Rest = Len;
  std::int32_t Size = FileSize(In);
  if (SeekSection(In, Offset)) {
    // A negative offset lies outside the file, as the report says, even where the disk
    // system would reach it past 2 GiB. An input that ends before the section does, or
    // got shorter while it is read, ends the copy; the warning below then says that the
    // section is incomplete.
    if (Offset >= 0)
      Rest = CopyBlocks(In, Out, Len, InputEnd::Eof);
    WriteLn(StdOutput);
  }
  // What the report calls corrupted, or an input that ended before the section did.
  if (Rest > 0 || SectionCorrupted(Offset, Len, Size))
    Message("input file corrupted. ", OutName, " could be not valid");
  Close(Out);
}

void ExtractSections(std::string_view FileName) {
  File In;
  if (OpenOrReport(In, FileName, Access::ReadOnly))
    return;
  EPSHeader H;
  if (ReadHeader(FileName, In, H))
    return;
  WriteLn(StdOutput, "Processing ", FileName);
  // Always in the order PostScript, TIFF, WMF, whatever the order of the switches.
  if (Asserted[cmdExtractPS])
    ExtractFile(In, H.PSOffset, H.PSLen, FileName, CmdPars[cmdExtractPS], "PostScript", "EPS");
  if (Asserted[cmdExtractTIFF])
    ExtractFile(In, H.TIFFOffset, H.TIFFLen, FileName, CmdPars[cmdExtractTIFF], "TIFF", "TIF");
  if (Asserted[cmdExtractWMF])
    ExtractFile(In, H.WMFOffset, H.WMFLen, FileName, CmdPars[cmdExtractWMF], "Windows Meta File",
                "WMF");
  WriteLn(StdOutput);
  Close(In);
}

void Extract() {
  ForEachMainFile(ExtractSections);
}
