// The services of a rewrite that must stay its own: a new file held until it is closed,
// the stamps that tell whether a file is still the one that was read, the disk-file test
// and the copy of mode and owner.

#include "dos/runtime.h"
#include "tests/unit/dos/runtime_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class HeldFiles : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    StartServices();
  }
};

TEST_F(HeldFiles, ANewFileIsHeldUntilItIsClosed) {
  File A, B;
  Assign(A, "T.$$$");
  Assign(B, "C:\\WORK\\T.$$$");
  RewriteHeld(A);
  ASSERT_EQ(IOResult(), 0);
  BlockWrite(A, "mine", 4);
  // Another run (here: another open file) finds it held and leaves it alone.
  RewriteHeld(B);
  EXPECT_EQ(IOResult(), ShareError);
  Close(A);
  EXPECT_EQ(ReadHostFile(C("work/t.$$$")), "mine");
  EXPECT_EQ(fs::status(C("work/t.$$$")).permissions(), fs::perms(0600));
  // Closed, it is what an interrupted run left: the next one makes a new file of it.
  RewriteHeld(B);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadHostFile(C("work/t.$$$")), "");
  Close(B);
}

TEST_F(HeldFiles, WhatBearsTheNameAlready) {
  WriteHostFile(C("work/other.eps"), "other");
  struct Case {
    const char* What;
    std::function<void(const std::string&)> Make;
    int Code;
  } const Cases[] = {
      {"nothing", [](const std::string&) {}, 0},
      {"a file left behind", [](const std::string& T) { WriteHostFile(T, "stale"); }, 0},
      {"a link to another file",
       [this](const std::string& T) { fs::create_symlink(C("work/other.eps"), T); }, AccessDenied},
      {"a second name of another file",
       [this](const std::string& T) { fs::create_hard_link(C("work/other.eps"), T); }, 0},
      {"a pipe", [](const std::string& T) { mkfifo(T.c_str(), 0644); }, AccessDenied},
      {"a directory", [](const std::string& T) { fs::create_directory(T); }, 5},
      {"a read-only file",
       [](const std::string& T) {
         WriteHostFile(T, "stale");
         fs::permissions(T, fs::perms(0444));
       },
       5},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    const std::string Host = C("work/t.$$$");
    fs::remove_all(Host);
    K.Make(Host);
    File F;
    Assign(F, "T.$$$");
    RewriteHeld(F);
    EXPECT_EQ(IOResult(), K.Code);
    if (K.Code == 0) {
      BlockWrite(F, "new", 3);
      Close(F);
      EXPECT_EQ(ReadHostFile(Host), "new");
      EXPECT_FALSE(fs::is_symlink(Host));
    }
    EXPECT_EQ(ReadHostFile(C("work/other.eps")), "other");
  }
}

TEST_F(HeldFiles, StampsTellWhetherAFileIsStillTheOneThatWasRead) {
  WriteHostFile(C("work/in.eps"), "text");
  File F;
  Assign(F, "IN.EPS");
  Reset(F, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_TRUE(IsDiskFile(F));
  FileStamp Open, Named;
  GetFileStamp(F, Open);
  GetNameStamp("IN.EPS", Named);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_TRUE(SameStamp(Open, Named));
  EXPECT_EQ(Open.Size, 4);

  // Changed in place: the open file's stamp changes.
  WriteHostFile(C("work/in.eps"), "other text");
  FileStamp Now;
  GetFileStamp(F, Now);
  EXPECT_TRUE(SameInode(Now, Open));
  EXPECT_FALSE(SameStamp(Now, Open));
  // Replaced under its name: the name leads to another file.
  WriteHostFile(C("work/new.eps"), "text");
  fs::rename(C("work/new.eps"), C("work/in.eps"));
  GetNameStamp("IN.EPS", Named);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_FALSE(SameInode(Named, Open));
  // Gone.
  fs::remove(C("work/in.eps"));
  {
    IOCheckOff Unchecked;
    GetNameStamp("IN.EPS", Named);
    EXPECT_EQ(IOResult(), 2);
  }
  Close(F);

  File Null;
  Assign(Null, "NUL");
  Reset(Null, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_FALSE(IsDiskFile(Null));
  Close(Null);
}

TEST_F(HeldFiles, ModeAndOwnerAreCopied) {
  WriteHostFile(C("work/in.eps"), "text");
  fs::permissions(C("work/in.eps"), fs::perms(0640));
  const bool AsRoot = geteuid() == 0;
  if (AsRoot) {
    ASSERT_EQ(chown(C("work/in.eps").c_str(), 65534, 65534), 0);
  }
  File In, Out;
  Assign(In, "IN.EPS");
  Reset(In, Access::ReadOnly);
  ASSERT_EQ(IOResult(), 0);
  Assign(Out, "IN.$$$");
  RewriteHeld(Out);
  ASSERT_EQ(IOResult(), 0);
  CopyAccess(In, Out);
  Close(Out);
  Close(In);
  struct stat A {
  }, B{};
  ASSERT_EQ(stat(C("work/in.eps").c_str(), &A), 0);
  ASSERT_EQ(stat(C("work/in.$$$").c_str(), &B), 0);
  EXPECT_EQ(B.st_mode & 07777, 0640u);
  EXPECT_EQ(B.st_uid, A.st_uid);
  EXPECT_EQ(B.st_gid, A.st_gid);
}

} // namespace
