#include "container/extract.h"

#include "command/batch.h"
#include "command/command_line.h"
#include "container/append.h"
#include "container/output_names.h"
#include "eps/eps_header.h"

#include <array>
#include <cstddef>

namespace {

// Positions the input at the section; a position the file cannot take is reported by
// the caller as a corrupted input, not as a fatal error.
bool SeekSection(File& In, std::int32_t Offset) {
  IOCheckOff Unchecked;
  Seek(In, Offset);
  return IOResult() == 0;
}

// One section that extraction can write, with the switch that asks for it.
struct Section {
  std::size_t Cmd;
  std::int32_t Offset, Len;
  std::string_view Name; // in messages
  const char* Ext;       // the default extension
};

// Names the outputs of the sections asked for, as given with each switch: nothing (next
// to the input), a drive or a directory (the input's base name there), or a name of its
// own. Refused before anything is written: a name too long to hold, and two outputs that
// are one file, where the later section would overwrite the earlier (the same name, a
// link, another drive on the same folder). True when refused, after the message.
bool OutputsRefused(const CommandState& State, std::string_view InName,
                    const Section (&Sections)[3], std::array<Path, 3>& OutNames) {
  const std::string_view Beside = InName.substr(0, InName.find('.'));
  for (std::size_t I = 0; I < 3; ++I) {
    if (!State.Asserted[Sections[I].Cmd])
      continue;
    if (DestinationName(State.CmdPars[Sections[I].Cmd], Beside, BaseOf(InName), Sections[I].Ext,
                        OutNames[I]))
      return true;
    for (std::size_t Earlier = 0; Earlier < I; ++Earlier) {
      if (State.Asserted[Sections[Earlier].Cmd] && IsInput(OutNames[I], OutNames[Earlier])) {
        Message("output files ", OutNames[Earlier], " and ", OutNames[I], " are one file");
        return true;
      }
    }
  }
  return false;
}

} // namespace

void ExtractFile(File& In, std::int32_t Offset, std::int32_t Len, std::string_view InName,
                 const Path& OutName, std::string_view SecName) {
  if (Len == 0) {
    Message(InName, " has not a ", SecName, " section");
    return;
  }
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
  const std::int64_t Size = FileSize64(In);
  if (SeekSection(In, Offset)) {
    // A negative offset lies outside the file, as the report says, even where the disk
    // system would reach it past 2 GiB. An input that ends before the section does, or
    // got shorter while it is read, ends the copy; the warning below then says that the
    // section is incomplete.
    if (Offset >= 0)
      Rest = CopyBlocks(In, Out, Len, InputEnd::Eof);
    else
      WriteLn(StdOutput);
  }
  // What the report calls corrupted, or an input that ended before the section did.
  if (Rest > 0 || SectionCorrupted(Offset, Len, Size))
    Message("input file corrupted. ", OutName, " could be not valid");
  Close(Out);
}

void ExtractSections(const CommandState& State, std::string_view FileName) {
  File In;
  if (OpenOrReport(In, FileName, Access::ReadOnly))
    return;
  EPSHeader H;
  if (ReadHeader(FileName, In, H))
    return;
  WriteLn(StdOutput, "Processing ", FileName, BatchPlace());
  // Always in the order PostScript, TIFF, WMF, whatever the order of the switches.
  const Section Sections[] = {
      {cmdExtractPS, H.PSOffset, H.PSLen, "PostScript", "EPS"},
      {cmdExtractTIFF, H.TIFFOffset, H.TIFFLen, "TIFF", "TIF"},
      {cmdExtractWMF, H.WMFOffset, H.WMFLen, "Windows Meta File", "WMF"},
  };
  std::array<Path, 3> OutNames;
  if (!OutputsRefused(State, FileName, Sections, OutNames)) {
    // A section that cannot be extracted does not stop the others.
    for (std::size_t I = 0; I < 3; ++I)
      if (State.Asserted[Sections[I].Cmd])
        ExtractFile(In, Sections[I].Offset, Sections[I].Len, FileName, OutNames[I],
                    Sections[I].Name);
  }
  WriteLn(StdOutput);
  Close(In);
}

void Extract(const CommandState& State) {
  ForEachMainFile(State.MainFN,
                  [&State](std::string_view FileName) { ExtractSections(State, FileName); });
}
