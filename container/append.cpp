#include "container/append.h"

#include "command/batch.h"
#include "dos/star_line.h"
#include "support/arit.h"

std::int32_t CopyBlocks(File& In, File& Out, std::int32_t Count, InputEnd End) {
  StarLine Stars;
  StartStars(Stars, Count);
  std::int32_t Rest = Count;
  while ((End != InputEnd::Eof || !Eof(In)) && Rest > 0) {
    std::int32_t Block = LongMin(BufferSize, Rest);
    // The star shows before its block is copied.
    AdvanceStars(Stars, static_cast<std::int64_t>(Count - Rest) + Block);
    std::int32_t Got = 0;
    BlockCopy(In, Out, Block, Got);
    if (Got == 0)
      break;
    Rest -= Got;
  }
  EndStars(Stars, Count - Rest);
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
  if (Rest > 0) {
    // The header must describe the bytes that are really there, so that offset plus
    // length stays the output's end and the next section follows at the right place.
    SecLen -= Rest;
    Message(FileName, " got shorter while being read: only ", SecLen, " bytes appended");
  }
}

SectionInput OpenSection(File& In, std::string_view Name, bool Needed, std::int64_t& End) {
  Assign(In, Name);
  Reset(In, Access::ReadOnly);
  if (int Code = IOResult(); Code != 0) {
    if (!Needed)
      return SectionInput::Missing;
    Message(Unable("open", Name, Code));
    return SectionInput::Refused;
  }
  auto Refuse = [&](auto... Why) {
    Close(In);
    Message(Name, Why...);
    return SectionInput::Refused;
  };
  if (!IsDiskFile(In))
    return Refuse(" is not a regular file");
  std::int32_t Size = FileSize(In);
  if (Size == 0)
    return Refuse(" is empty");
  End += Size;
  // A file of 2 GiB or more has the size 2147483647 here, so it never fits.
  if (End > LastSectionEnd)
    return Refuse(" is too large: an EPS file with binary part ends by byte ", LastSectionEnd);
  return SectionInput::Ready;
}
