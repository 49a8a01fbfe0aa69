// The in-place rewrite of /s: what a file's name leads to, what the file carries besides its
// bytes, and how a rewrite that cannot finish leaves the folder: the file as it was and no
// temporary file.

#include "tests/e2e/tools.h"

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string In = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n"
                       "0 0 moveto\n%%Trailer\n%%BoundingBox: 0 0 10 20\n%%EOF\n";
const std::string Out = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 20\n%%EndComments\n"
                        "0 0 moveto\n%%Trailer\n%%EOF\n";

class MoveInPlace : public E2E {
protected:
  // The temporary files left anywhere on C:.
  std::vector<std::string> Temps() const {
    std::vector<std::string> T;
    for (const auto& E : fs::recursive_directory_iterator(C("")))
      if (E.path().extension() == ".$$$")
        T.push_back(E.path().string());
    return T;
  }
  std::string Stat(const std::string& Path) const {
    struct stat St;
    if (lstat(Path.c_str(), &St) != 0)
      return "none";
    return std::to_string(St.st_ino) + " " + std::to_string(St.st_mode) + " " +
           std::to_string(St.st_uid) + ":" + std::to_string(St.st_gid);
  }
};

TEST_F(MoveInPlace, WhatTheNameLeadsTo) {
  fs::create_directories(C("other"));
  struct Case {
    const char* What;
    std::function<void()> Make;
    std::string Err;
    std::string Rewritten; // the host file that ends as Out, empty for none
  } const Cases[] = {
      {"a link in the same folder",
       [this] {
         Put(C("work/real.eps"), In);
         fs::create_symlink("real.eps", C("work/l.eps"));
       },
       "", C("work/real.eps")},
      {"a link into another folder",
       [this] {
         Put(C("other/real.eps"), In);
         fs::create_symlink("../other/real.eps", C("work/l.eps"));
       },
       "", C("other/real.eps")},
      {"a link that leads nowhere", [this] { fs::create_symlink("gone.eps", C("work/l.eps")); },
       "VOKT: unable to open C:\\WORK\\L.EPS\r\n", ""},
      {"a file with a second name",
       [this] {
         Put(C("other/real.eps"), In);
         fs::create_hard_link(C("other/real.eps"), C("work/l.eps"));
       },
       "VOKT: cannot rewrite C:\\WORK\\L.EPS: it has more than one name (hard links)\r\n", ""},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    for (const char* Dir : {"work", "other"})
      for (const auto& E : fs::directory_iterator(C(Dir)))
        fs::remove(E.path());
    K.Make();
    const bool Link = fs::is_symlink(C("work/l.eps"));
    const std::string Target = Link ? fs::read_symlink(C("work/l.eps")).string() : "";
    RunResult R = Vokt({"l", "/s"});
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(Temps(), std::vector<std::string>{});
    // The link stays a link, leading where it led.
    EXPECT_EQ(fs::is_symlink(C("work/l.eps")), Link);
    if (Link) {
      EXPECT_EQ(fs::read_symlink(C("work/l.eps")).string(), Target);
    }
    if (!K.Rewritten.empty()) {
      EXPECT_EQ(Get(K.Rewritten), Out);
    } else if (HostFileExists(C("other/real.eps"))) {
      EXPECT_EQ(Get(C("other/real.eps")), In);
    }
  }
}

// Owner, group, mode, extended attributes and the access control list stay the file's.
TEST_F(MoveInPlace, WhatTheFileCarriesBesidesItsBytes) {
  NEED_TOOLS("setfacl", "getfacl");
  const std::string F = C("work/image.eps");
  Put(F, In);
  ASSERT_EQ(chmod(F.c_str(), 0640), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(F.c_str(), 1234, 4321), 0);
  }
  ASSERT_EQ(setxattr(F.c_str(), "user.origin", "scanner", 7, 0), 0);
  ASSERT_EQ(RunProgram(ToolPath("setfacl"), {"-m", "u:nobody:rw-,g:users:r--", F}, "", {}).Status,
            0);
  auto Acl = [&] { return RunProgram(ToolPath("getfacl"), {"-cp", F}, "", {}).Out; };
  const std::string AclBefore = Acl();
  struct stat Before;
  ASSERT_EQ(stat(F.c_str(), &Before), 0);

  RunResult R = Vokt({"image", "/s"});
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(Get(F), Out);
  struct stat After;
  ASSERT_EQ(stat(F.c_str(), &After), 0);
  EXPECT_NE(After.st_ino, Before.st_ino); // a new file took the name
  EXPECT_EQ(After.st_mode, Before.st_mode);
  EXPECT_EQ(After.st_uid, Before.st_uid);
  EXPECT_EQ(After.st_gid, Before.st_gid);
  EXPECT_EQ(Acl(), AclBefore);
  char Value[16] = {};
  EXPECT_EQ(getxattr(F.c_str(), "user.origin", Value, sizeof Value), 7);
  EXPECT_STREQ(Value, "scanner");
}

// In a folder where names may be added but none replaced or removed, the result cannot
// take the file's place: each file of the batch says so and stays, and the run goes on.
TEST_F(MoveInPlace, AFolderWhereNoNameCanBeReplaced) {
  NEED_TOOLS("chattr");
  const std::string Dir = C("work/ao");
  fs::create_directories(Dir);
  Put(Dir + "/a.eps", In);
  Put(Dir + "/b.eps", In);
  if (RunProgram(ToolPath("chattr"), {"+a", Dir}, "", {}).Status != 0)
    SKIP_TEST("this file system has no append-only folders");
  RunResult First = Vokt({"ao\\*.eps", "/s"});
  RunResult Second = Vokt({"ao\\a", "/s"});
  RunProgram(ToolPath("chattr"), {"-a", Dir}, "", {});
  EXPECT_EQ(First.Status, 2); // the batch went on past A.EPS
  EXPECT_EQ(First.Err,
            "VOKT: cannot rewrite C:\\WORK\\AO\\A.EPS: C:\\WORK\\AO\\A.$$$ cannot take its "
            "place\r\nVOKT: cannot rewrite C:\\WORK\\AO\\B.EPS: C:\\WORK\\AO\\B.$$$ "
            "cannot take its place\r\n");
  EXPECT_EQ(Get(Dir + "/a.eps"), In);
  EXPECT_EQ(Get(Dir + "/b.eps"), In);
  // The temporary file that the folder keeps is named for what it is, not for a run that
  // holds it.
  EXPECT_EQ(Second.Err, "VOKT: unable to create C:\\WORK\\AO\\A.$$$\r\n");
}

// A run that ends before the rename (the interrupt key, SIGTERM, a full disk) leaves the file
// as it was and takes its temporary file with it.
TEST_F(MoveInPlace, AnEndBeforeTheRenameLeavesNoTemporaryFile) {
  const std::string Big = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n" +
                          std::string(300000, 'x') + "\n%%Trailer\n%%BoundingBox: 1 1 2 2\n";
  struct Case {
    const char* What;
    int Signal;
    long Call; // the system call at whose start the signal comes
  } const Cases[] = {
      {"the interrupt key at the first write", SIGINT, SYS_pwrite64},
      {"the interrupt key at the flush", SIGINT, SYS_fsync},
      {"SIGTERM at the first write", SIGTERM, SYS_pwrite64},
      {"SIGTERM at the flush", SIGTERM, SYS_fsync},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    Put(C("work/image.eps"), Big);
    Launch L = VoktLaunch({"image", "/s"});
    L.OutFile = Root + "/stdout";
    L.ErrFile = Root + "/stderr";
    bool Sent = false;
    const int Status = RunTraced(L, [&](const SyscallEntry& E) {
      if (!Sent && E.Number == K.Call &&
          (K.Call != SYS_pwrite64 || OpenFileOf(E.Pid, E.Args[0]).ends_with("image.$$$"))) {
        kill(E.Pid, K.Signal);
        Sent = true;
      }
    });
    if (Status == -1)
      SKIP_TEST("no process can be traced here");
    EXPECT_TRUE(Sent);
    EXPECT_EQ(Status, 255);
    EXPECT_EQ(Get(C("work/image.eps")), Big);
    EXPECT_EQ(Temps(), std::vector<std::string>{});
  }
  NEED_TOOLS("prlimit");
  Put(C("work/image.eps"), Big);
  Launch L = VoktLaunch({"image", "/s"});
  RunResult R = RunProgram(ToolPath("prlimit"), {"--fsize=100000", VOKT_BINARY, "image", "/s"},
                           C("work"), L.Env);
  EXPECT_EQ(R.Status, 101);
  EXPECT_EQ(Get(C("work/image.eps")), Big);
  EXPECT_EQ(Temps(), std::vector<std::string>{});
}

} // namespace
