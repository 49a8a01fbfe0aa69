// The move-comments command changes nothing but the comment lines it moves: line ends,
// empty lines, long lines, binary bytes, included documents and data blocks come out as
// they went in, and the rewritten file keeps its mode and owner.

#include "tests/support/e2e.h"

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Feeds /s exact byte strings as C:\WORK\IMAGE.EPS and compares the file it leaves with the
// expected bytes. Tables of cases go through one shared check, which also pins the console text,
// the exit status and the folder's contents. Tests about a file's mode, owner or type set up the
// host file themselves and run the program directly. The folder checks list everything in C:\WORK,
// so a test that puts another file there must also change the expected names.
class MoveBytes : public E2E {
protected:
  // Runs /s on C:\WORK\IMAGE.EPS holding In and expects Out, with the usual progress, or,
  // when Out is In, the word that nothing moves.
  void ExpectMove(const std::string& In, const std::string& Out) {
    Put(C("work/image.eps"), In);
    RunResult R = Vokt({"image", "/s"});
    // Equal In and Out stand for a case where nothing moves, so a table needs no separate flag for
    // it.
    EXPECT_EQ(R.Out, Banner() + (In == Out ? Unmoved : Progress));
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a failure, and one
    // test passes 100 MB; Shown prints a short piece instead.
    EXPECT_TRUE(Get(C("work/image.eps")) == Out) << Shown(Get(C("work/image.eps")));
    // A temporary file left behind would show up here as a second name.
    EXPECT_EQ(Names(), std::set<std::string>{"image.eps"});
  }
  // Read from the host folder into a set, so the order in which the directory lists its entries
  // does not matter.
  std::set<std::string> Names() const {
    std::set<std::string> N;
    for (const auto& E : fs::directory_iterator(C("work")))
      N.insert(E.path().filename().string());
    return N;
  }
  // The bytes with line ends visible, for a failure's message.
  static std::string Shown(const std::string& S) {
    std::string V;
    // Cut to 600 bytes so that a huge file stays readable in a failure. A CR LF comes out as
    // "<CR><LF>" followed by a real line break, which keeps the lines apart.
    for (char Ch : S.substr(0, 600))
      V += Ch == '\r'   ? std::string("<CR>")
           : Ch == '\n' ? std::string("<LF>\n")
                        : std::string(1, Ch);
    return V;
  }
  // Both texts spell out the name IMAGE.EPS and must change together with the path that ExpectMove
  // writes.
  const std::string Progress = "Reading C:\\WORK\\IMAGE.EPS\r\nRewriting C:\\WORK\\IMAGE.EPS\r\n";
  const std::string Unmoved =
      "Reading C:\\WORK\\IMAGE.EPS\r\nC:\\WORK\\IMAGE.EPS: nothing to move\r\n";
};

std::string Rep(char Ch, std::size_t N) {
  return std::string(N, Ch);
}

// The limit of 255 counts the keyword too: "%%Title: " takes 9 characters, so 246 of the 300 a's
// move. Likewise "%%Pages: " and 250 spaces make 259, which puts "(atend)" past the limit. The
// case with a NUL needs the s suffix on its literals, since a plain literal would end at the NUL
// when turned into a string.
TEST_F(MoveBytes, LineRules) {
  struct Case {
    const char* What;
    std::string In, Out;
  } const Cases[] = {
      {"CR LF throughout", "%!PS\r\n%%Pages: (atend)\r\nx\r\n%%Trailer\r\n%%Pages: 2\r\ny\r\n",
       "%!PS\r\n%%Pages: 2\r\nx\r\n%%Trailer\r\ny\r\n"},
      {"CR throughout", "%!PS\r%%Pages: (atend)\rx\r%%Trailer\r%%Pages: 2\ry\r",
       "%!PS\r%%Pages: 2\rx\r%%Trailer\ry\r"},
      {"a replaced line keeps its own line end, a removed one goes with its own",
       "%!PS\n%%Pages: (atend)\ra\r\n%%Trailer\r\n%%Pages: 2\r\nb\n",
       "%!PS\n%%Pages: 2\ra\r\n%%Trailer\r\nb\n"},
      {"LF CR is two line ends: the CR ends an empty line, which stays",
       "%!PS\n%%Pages: (atend)\n\r%%Trailer\n%%Pages: 1\n\rz",
       "%!PS\n%%Pages: 1\n\r%%Trailer\n\rz"},
      {"an empty line behind a removed line stays",
       "%!PS\n%%Pages: (atend)\n%%Trailer\n%%Pages: 1\n\nx\n",
       "%!PS\n%%Pages: 1\n%%Trailer\n\nx\n"},
      {"empty lines and runs of line ends stay",
       "%!PS\n\n\n%%Pages: (atend)\r\n\r\n\n\r%%Pages: 4\n", "%!PS\n\n\n%%Pages: 4\r\n\r\n\n\r"},
      {"a removed last line without line end", "%!PS\n%%Pages: (atend)\n%%Trailer\n%%Pages: 1",
       "%!PS\n%%Pages: 1\n%%Trailer\n"},
      {"a replaced last line without line end",
       "%!PS\n%%Pages: (atend)\n%%Trailer\n%%Pages: 4\n%%Pages: (atend)",
       "%!PS\n%%Pages: 4\n%%Trailer\n%%Pages: 4"},
      {"a value moves with the first 255 characters of its line, the line goes whole",
       "%!PS\n%%Title: (atend)\n%%Trailer\n%%Title: " + Rep('a', 300) + "\nx\n",
       "%!PS\n%%Title: " + Rep('a', 246) + "\n%%Trailer\nx\n"},
      {"a deferred line longer than 255 characters is replaced whole",
       "%!PS\n%%Pages: (atend)" + Rep('z', 300) + "\r\n%%Pages: 1\r\n", "%!PS\n%%Pages: 1\r\n"},
      {"what follows the 255th character is no line of its own",
       "%!PS\n%%Pages: (atend)\n" + Rep('x', 255) + "%%Pages: 9\n",
       "%!PS\n%%Pages: (atend)\n" + Rep('x', 255) + "%%Pages: 9\n"},
      {"\"(atend)\" beyond the 255th character defers nothing",
       "%!PS\n%%Pages: " + Rep(' ', 250) + "(atend)\n%%Pages: 1\n",
       "%!PS\n%%Pages: " + Rep(' ', 250) + "(atend)\n%%Pages: 1\n"},
      {"binary bytes, NUL and the end-of-file mark stay",
       "%!PS\n%%Pages: (atend)\n\0\xff\x1a\x85\n%%Trailer\n%%Pages: 1\n\x1a"s,
       "%!PS\n%%Pages: 1\n\0\xff\x1a\x85\n%%Trailer\n\x1a"s},
      {"a line of 600 characters stays whole", "%!PS\n" + Rep('x', 600) + "\n%%EOF",
       "%!PS\n" + Rep('x', 600) + "\n%%EOF"},
      {"leading line ends stay", "\n\r\n%!PS\n%%Pages: (atend)\n%%Pages: 1\n",
       "\n\r\n%!PS\n%%Pages: 1\n"},
      {"nothing to move: nothing changes", "%!PS\r\n%%Title: t\r\r\n\n%%Pages: 1\rx",
       "%!PS\r\n%%Title: t\r\r\n\n%%Pages: 1\rx"},
  };
  for (const Case& K : Cases) {
    // The checks fail inside ExpectMove, on the same lines for every case; the trace tells which
    // case it was.
    SCOPED_TRACE(K.What);
    ExpectMove(K.In, K.Out);
  }
}

TEST_F(MoveBytes, IncludedDocumentsAndDataBlocksAreCopiedAsTheyStand) {
  // Inner defers its own %%Pages and has the value in its own trailer, so a walk that looked
  // inside would change it. In and Out both hold it unchanged.
  const std::string Inner = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n%%Pages: (atend)\n"
                            "%%EndComments\n0 0 50 50 rectfill\n%%Trailer\n%%Pages: 1\n";
  // In the binary case the 40 counted bytes end inside "%%Pages: 3", just after "%%Page": 4
  // line-end bytes, 18 for "%%BeginDocument: x", 2 more, 10 for "%%EndData" and its LF, then 6.
  struct Case {
    const char* What;
    std::string In, Out;
  } const Cases[] = {
      {"an included document's comments are its own",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n"
       "%%BeginDocument: inner.eps\n" +
           Inner +
           "%%EndDocument\n"
           "%%Trailer\n%%BoundingBox: 0 0 300 200\n",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 200\n%%EndComments\n"
       "%%BeginDocument: inner.eps\n" +
           Inner + "%%EndDocument\n%%Trailer\n"},
      {"documents nest",
       "%!PS\n%%Pages: (atend)\n%%BeginDocument: a\n%%BeginDocument: b\n%%Pages: 7\n"
       "%%EndDocument\n%%Pages: 8\n%%EndDocument\n%%Trailer\n%%Pages: 1\n",
       "%!PS\n%%Pages: 1\n%%BeginDocument: a\n%%BeginDocument: b\n%%Pages: 7\n"
       "%%EndDocument\n%%Pages: 8\n%%EndDocument\n%%Trailer\n"},
      {"a data block, its comment-like lines and its CR and LF bytes",
       "%!PS\n%%Pages: (atend)\n%%BeginData: 12 Binary Bytes\n\r\n%%Pages: 5\r\n\n\r%%EndData\n"
       "%%Trailer\n%%Pages: 2\n",
       "%!PS\n%%Pages: 2\n%%BeginData: 12 Binary Bytes\n\r\n%%Pages: 5\r\n\n\r%%EndData\n"
       "%%Trailer\n"},
      {"a binary block holding CR, LF and the other blocks' comments",
       "%!PS\n%%Pages: (atend)\n%%BeginBinary: 40\n\r\r\n\n%%BeginDocument: x\n\r%%EndData\n"
       "%%Pages: 3\n%%EndBinary\n%%Trailer\n%%Pages: 1\n",
       "%!PS\n%%Pages: 1\n%%BeginBinary: 40\n\r\r\n\n%%BeginDocument: x\n\r%%EndData\n"
       "%%Pages: 3\n%%EndBinary\n%%Trailer\n"},
      {"a block left open runs to the end of the file",
       "%!PS\n%%Pages: (atend)\n%%BeginData: 10\n%%Pages: 1\n",
       "%!PS\n%%Pages: (atend)\n%%BeginData: 10\n%%Pages: 1\n"},
      {"deferred lines inside a document do not count toward the 20",
       [] {
         std::string S = "%!PS\n%%BeginDocument: many\n";
         // 25 deferred lines exceed the 20, so if they counted, the %%Pages behind the document
         // would come too late to be filled.
         for (int I = 0; I < 25; ++I)
           S += "%%K" + std::to_string(I) + ": (atend)\n";
         return S + "%%EndDocument\n%%Pages: (atend)\n%%Trailer\n%%Pages: 6\n";
       }(),
       [] {
         std::string S = "%!PS\n%%BeginDocument: many\n";
         // The K lines must come out still deferred; of the whole file, just the outer %%Pages
         // changes.
         for (int I = 0; I < 25; ++I)
           S += "%%K" + std::to_string(I) + ": (atend)\n";
         return S + "%%EndDocument\n%%Pages: 6\n%%Trailer\n";
       }()},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    ExpectMove(K.In, K.Out);
  }
}

// A line of exactly 255 characters behind a line end that falls across a 255-byte refill
// comes back whole, in each kind of line end.
TEST_F(MoveBytes, ALineOf255CharactersAtARefillBoundary) {
  const std::vector<std::string> Lines = {"%!PS-Adobe-3.0 EPSF-3.0",
                                          "%%BoundingBox: (atend)",
                                          "%%EndComments",
                                          "%" + Rep('a', 254),
                                          "%" + Rep('b', 253) + "Q",
                                          "0 0 10 10 rectfill showpage",
                                          "%%Trailer",
                                          "%%BoundingBox: 0 0 10 10",
                                          "%%EOF"};
  // Declared as std::string, not auto, so that End joins and compares by content instead of by
  // pointer.
  for (const std::string End : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(End == "\r\n" ? "CR LF" : End == "\r" ? "CR" : "LF");
    std::string In, Out;
    for (const std::string& L : Lines) {
      In += L + End;
      // The value's line is left out of Out along with its line end, and the deferred line takes
      // the value but keeps its own.
      if (L != "%%BoundingBox: 0 0 10 10")
        Out += (L == "%%BoundingBox: (atend)" ? "%%BoundingBox: 0 0 10 10" : L) + End;
    }
    ExpectMove(In, Out);
  }
}

TEST_F(MoveBytes, ASingleLineOf100MB) {
  // 100 << 20 is 104,857,600 characters. The line stands between the deferred comment and its
  // value, so the walk has to cross it to find the value.
  const std::string Line(100 << 20, 'x');
  const std::string In = "%!PS\n%%Pages: (atend)\n" + Line + "\n%%Trailer\n%%Pages: 1\n";
  ExpectMove(In, "%!PS\n%%Pages: 1\n" + Line + "\n%%Trailer\n");
}

TEST_F(MoveBytes, TheModeAndOwnerStay) {
  const std::string Host = C("work/image.eps");
  const bool AsRoot = geteuid() == 0;
  for (const fs::perms Mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
    // The trace shows the mode in decimal: 0600 appears as 384, 0640 as 416 and 0664 as 436.
    SCOPED_TRACE(static_cast<int>(Mode));
    // Written again for each mode, because the previous round has already moved the comment and a
    // file with nothing to move would not be rewritten.
    Put(Host, "%!PS\n%%Pages: (atend)\n%%Trailer\n%%Pages: 1\n");
    // Set explicitly, since the mode of a newly created file depends on the umask.
    fs::permissions(Host, Mode);
    // Tests that run as root give the file away, and the result must stay with its owner.
    if (AsRoot) {
      ASSERT_EQ(chown(Host.c_str(), 65534, 65534), 0);
    }
    // Taken after the mode and owner are set, so it holds what must survive. The word struct is
    // needed because the function stat hides the type of that name.
    struct stat Before {};
    ASSERT_EQ(stat(Host.c_str(), &Before), 0);
    RunResult R = Vokt({"image", "/s"});
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(Get(Host), "%!PS\n%%Pages: 1\n%%Trailer\n");
    struct stat After {};
    ASSERT_EQ(stat(Host.c_str(), &After), 0);
    // A new inode proves that another file took the name. Without this check, a run that never
    // touched the file would pass the comparisons below.
    EXPECT_NE(After.st_ino, Before.st_ino) << "not rewritten";
    // 07777 keeps the permission bits with setuid, setgid and sticky, and drops the file type.
    EXPECT_EQ(After.st_mode & 07777, Before.st_mode & 07777);
    EXPECT_EQ(After.st_uid, Before.st_uid);
    EXPECT_EQ(After.st_gid, Before.st_gid);
  }
}

// A pipe, a device or a directory is no file to rewrite: a message, nothing waits for ever,
// nothing changes.
TEST_F(MoveBytes, OnlyRegularFilesAreRewritten) {
  // Opening a pipe for reading normally blocks until a writer comes, and here none does, so a
  // plain open would hang the run.
  ASSERT_EQ(mkfifo(C("work/pipe.eps").c_str(), 0644), 0);
  fs::create_directory(C("work/dir.eps"));
  // NUL is a DOS device name even with an extension, so that case needs no file in the folder. The
  // "*" case expects both messages, DIR before PIPE: the batch goes on after its first failure.
  struct Case {
    std::string Name, Err;
  } const Cases[] = {
      {"pipe", "VOKT: cannot rewrite C:\\WORK\\PIPE.EPS: it is not a regular file\r\n"},
      {"nul", "VOKT: cannot rewrite C:\\WORK\\NUL.EPS: it is not a regular file\r\n"},
      {"dir", "VOKT: unable to open C:\\WORK\\DIR.EPS\r\n"},
      {"*", "VOKT: unable to open C:\\WORK\\DIR.EPS\r\n"
            "VOKT: cannot rewrite C:\\WORK\\PIPE.EPS: it is not a regular file\r\n"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    RunResult R = Vokt({K.Name, "/s"});
    // The banner alone: the refusal comes before any "Reading" line.
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    // A result renamed over the pipe would leave a regular file under its name.
    EXPECT_TRUE(fs::is_fifo(C("work/pipe.eps")));
    // The extra parentheses keep the macro from taking the comma between the names as an argument
    // separator.
    EXPECT_EQ(Names(), (std::set<std::string>{"dir.eps", "pipe.eps"}));
  }
}

} // namespace
