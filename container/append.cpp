#include "container/append.h"

#include "command/batch.h"
#include "support/arit.h"

std::int32_t CopyBlocks(File& In, File& Out, std::int32_t Count, InputEnd End) {
  std::int32_t Rest = Count;
  while ((End != InputEnd::Eof || !Eof(In)) && Rest > 0) {
    Write(StdOutput, '*');
    std::int32_t Got = 0;
    BlockCopy(In, Out, LongMin(BufferSize, Rest), Got);
    if (Got == 0)
      break;
    Rest -= Got;
  }
  return Rest;
}

void ConcatFile(File& Out, std::string_view FileName, std::int32_t& SecOffset, std::int32_t& SecLen,
                std::string_view SecName) {
  File In;
  if (OpenOrReport(In, FileName, Access::ReadOnly))
    return;
  WriteLn(StdOutput, "Reading ", SecName, " section from ", FileName);
  SecLen = FileSize(In);
  SecOffset = FilePos(Out);
  // The count was taken when the file was opened; a file that got shorter since would
  // otherwise be asked for its missing bytes forever.
  std::int32_t Rest = CopyBlocks(In, Out, SecLen, InputEnd::EmptyRead);
  Close(In);
  WriteLn(StdOutput);
  if (Rest > 0) {
    // The header must describe the bytes that are really there, so that offset plus
    // length stays the output's end and the next section follows at the right place.
    SecLen -= Rest;
    Message(FileName, " got shorter while being read: only ", SecLen, " bytes appended");
  }
}
