#include "container/append.h"

#include "support/arit.h"

void ConcatFile(File& Out, std::string_view FileName, std::int32_t& SecOffset, std::int32_t& SecLen,
                std::string_view SecName) {
  File In;
  Assign(In, FileName);
  Reset(In, Access::ReadOnly);
  if (IOResult() != 0) {
    Message("unable to open ", FileName);
    return;
  }
  WriteLn(StdOutput, "Reading ", SecName, " section from ", FileName);
  SecLen = FileSize(In);
  SecOffset = FilePos(Out);
  std::int32_t Rest = SecLen;
  while (Rest > 0) {
    Write(StdOutput, '*');
    std::int32_t Got = 0;
    BlockCopy(In, Out, LongMin(BufferSize, Rest), Got);
    // The count was taken when the file was opened; a file that got shorter since
    // would otherwise be asked for its missing bytes forever.
    if (Got == 0)
      break;
    Rest -= Got;
  }
  Close(In);
  WriteLn(StdOutput);
  if (Rest > 0) {
    // The header must describe the bytes that are really there, so that offset plus
    // length stays the output's end and the next section follows at the right place.
    SecLen -= Rest;
    Message(FileName, " got shorter while being read: only ", SecLen, " bytes appended");
  }
}
