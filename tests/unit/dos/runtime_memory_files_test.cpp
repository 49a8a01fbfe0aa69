// Files over memory: the same services as on a disk file, with no drive and no start-up.

#include "dos/runtime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Bytes that no window or stage of the file services holds in one piece.
std::string Pattern(std::size_t N) {
  std::string S(N, '\0');
  for (std::size_t I = 0; I < N; ++I)
    S[I] = static_cast<char>((I * 7 + I / 251) & 0xFF);
  return S;
}

std::string ReadAll(File& F) {
  std::string S(static_cast<std::size_t>(FileSize(F)), '\0');
  Seek(F, 0);
  BlockRead(F, S.data(), static_cast<std::int32_t>(S.size()));
  return S;
}

TEST(MemoryFile, ReadsBytesAsADiskFileIsRead) {
  const std::string Bytes = Pattern(200000);
  File F;
  AssignBytes(F, Bytes);
  Reset(F, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_EQ(FileSize(F), 200000);
  EXPECT_FALSE(Eof(F));
  char Head[30];
  std::int32_t Got = 0;
  BlockRead(F, Head, 30, Got);
  EXPECT_EQ(Got, 30);
  EXPECT_EQ(std::string(Head, 30), Bytes.substr(0, 30));
  EXPECT_EQ(FilePos(F), 30);
  // Across the end of the window, then a read at the end that comes up short.
  Seek(F, 65530);
  std::string Piece(100, '\0');
  BlockRead(F, Piece.data(), 100, Got);
  EXPECT_EQ(Piece, Bytes.substr(65530, 100));
  Seek(F, 199990);
  BlockRead(F, Piece.data(), 100, Got);
  EXPECT_EQ(Got, 10);
  EXPECT_TRUE(Eof(F));
  {
    IOCheckOff Off;
    Seek(F, 199990);
    BlockRead(F, Piece.data(), 100);
    EXPECT_EQ(IOResult(), DiskReadError);
  }
  Close(F);
  // The binding stays: a second Reset reads from the start.
  Reset(F, Access::ReadOnly);
  EXPECT_EQ(ReadAll(F), Bytes);
  Close(F);
  EXPECT_EQ(IOResult(), 0);
}

TEST(MemoryFile, BytesAreOnlyRead) {
  const std::string Bytes = "abc";
  File F;
  AssignBytes(F, Bytes);
  IOCheckOff Off;
  Reset(F, Access::ReadWrite);
  EXPECT_EQ(IOResult(), AccessDenied);
  Rewrite(F);
  EXPECT_EQ(IOResult(), AccessDenied);
  Reset(F, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  BlockWrite(F, "x", 1);
  EXPECT_EQ(IOResult(), AccessDenied);
  EXPECT_EQ(ReadAll(F), "abc");
  Close(F);
}

TEST(MemoryFile, ABufferTakesWhatIsWritten) {
  std::string Buffer = "old contents";
  File F;
  AssignBuffer(F, Buffer);
  Rewrite(F);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_EQ(FileSize(F), 0);
  const std::string Big = Pattern(150000);
  BlockWrite(F, Big.data(), static_cast<std::int32_t>(Big.size()));
  Seek(F, 3);
  BlockWrite(F, "XYZ", 3);
  // A write past the end leaves a gap of zeros, as a disk file does.
  Seek(F, 150010);
  BlockWrite(F, "!", 1);
  EXPECT_EQ(FileSize(F), 150011);
  EXPECT_EQ(FilePos(F), 150011);
  Commit(F);
  std::string Want = Big;
  Want.replace(3, 3, "XYZ");
  Want += std::string(10, '\0') + "!";
  EXPECT_EQ(Buffer, Want);
  Seek(F, 0);
  char First[6];
  BlockRead(F, First, 6);
  EXPECT_EQ(std::string(First, 6), Want.substr(0, 6));
  Close(F);
  EXPECT_EQ(Buffer, Want);
  // Opened again it reads what it holds, and Rewrite empties it.
  Reset(F, Access::ReadWrite);
  EXPECT_EQ(ReadAll(F), Want);
  Rewrite(F);
  Close(F);
  EXPECT_EQ(Buffer, "");
  EXPECT_EQ(IOResult(), 0);
}

// The copy service between memory files, in blocks of every size that the program uses and
// one beyond the stage, so that the stage is refilled and placed anew.
TEST(MemoryFile, BlockCopyBetweenMemoryFiles) {
  const std::string Bytes = Pattern(3 << 20);
  for (std::int32_t Block : {255, 4096, 3 << 20}) {
    SCOPED_TRACE(Block);
    File In, Out;
    std::string Buffer;
    AssignBytes(In, Bytes);
    AssignBuffer(Out, Buffer);
    Reset(In, Access::ReadOnly);
    Rewrite(Out);
    BlockWrite(Out, "head", 4);
    Seek(In, 1);
    std::int32_t Got = 0;
    std::int64_t Total = 0;
    do {
      BlockCopy(In, Out, Block, Got);
      Total += Got;
    } while (Got == Block);
    EXPECT_EQ(Total, static_cast<std::int64_t>(Bytes.size()) - 1);
    EXPECT_TRUE(Eof(In));
    Close(Out);
    Close(In);
    EXPECT_EQ(IOResult(), 0);
    EXPECT_TRUE(Buffer == "head" + Bytes.substr(1)) << Buffer.size() << " bytes";
  }
}

// What needs a name or a disk: a memory file has neither, and says so by the code.
TEST(MemoryFile, ServicesOfNamesAndDisks) {
  std::string Buffer = "kept";
  File F;
  AssignBuffer(F, Buffer);
  IOCheckOff Off;
  Erase(F);
  EXPECT_EQ(IOResult(), AccessDenied);
  Rename(F, "C:\\OTHER.BIN");
  EXPECT_EQ(IOResult(), AccessDenied);
  Replace(F, "C:\\OTHER.BIN");
  EXPECT_EQ(IOResult(), AccessDenied);
  EXPECT_EQ(Buffer, "kept");
  // Nobody else can hold it: RewriteHeld creates it as Rewrite does.
  RewriteHeld(F);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_EQ(Buffer, "");
  EXPECT_FALSE(IsDiskFile(F));
  EXPECT_FALSE(MayKeepOwner(F));
  FileStamp Stamp;
  GetFileStamp(F, Stamp);
  EXPECT_EQ(IOResult(), InvalidHandle);
  File Other;
  const std::string Bytes = "x";
  AssignBytes(Other, Bytes);
  Reset(Other, Access::ReadOnly);
  CopyAccess(Other, F);
  EXPECT_EQ(IOResult(), InvalidHandle);
  Close(F);
  Close(F);
  EXPECT_EQ(IOResult(), FileNotOpen);
}

} // namespace
