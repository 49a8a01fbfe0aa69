// The move-comments command (/S): deferred "(atend)" comments filled from the lines that
// supply their values, every other byte kept, the input replaced under its own name.

#include "tests/support/e2e.h"

#include <filesystem>
#include <initializer_list>
#include <set>
#include <sys/stat.h>

namespace {

// The fixture adds nothing of its own. Tests put a file in the host folder "work", run the command
// on it as C:\WORK, and then compare messages, bytes and mostly the folder's names, so that a
// leftover temporary file shows up too.
class MoveE2E : public E2E {};

// Tests pass just "image"; the extension and the upper case in this text have to come from the
// program.
const std::string Image = "C:\\WORK\\IMAGE.EPS";

// End follows the last line as well: {"a", "b"} with "\n" gives "a\nb\n". An input without a final
// line end has to be written out as a plain string.
std::string Join(std::initializer_list<std::string> Lines, const std::string& End) {
  std::string S;
  for (const std::string& L : Lines)
    S += L + End;
  return S;
}
std::string Lf(std::initializer_list<std::string> Lines) {
  return Join(Lines, "\n");
}
[[maybe_unused]] std::string CrLf(std::initializer_list<std::string> Lines) {
  return Join(Lines, "\r\n");
}

// Place: where the file stands in a batch of more than one, as " (3 of 6)".
std::string Progress(const std::string& Name, const std::string& Place = "") {
  // Only the first line carries Place: for A.EPS with " (3 of 6)" the text is "Reading A.EPS (3 of
  // 6)" and then "Rewriting A.EPS".
  return "Reading " + Name + Place + "\r\nRewriting " + Name + "\r\n";
}
// Takes the place of Progress for a file that is read but not replaced, so the "Rewriting" line is
// missing here.
std::string NothingToMove(const std::string& Name, const std::string& Place = "") {
  return "Reading " + Name + Place + "\r\n" + Name + ": nothing to move\r\n";
}

// Host names in a folder.
std::set<std::string> Listing(const std::string& Host) {
  // A directory is iterated in no fixed order; the set sorts the names so that a listing can be
  // compared as a whole. The iterator leaves out "." and "..".
  std::set<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(Host))
    Names.insert(E.path().filename().string());
  return Names;
}

TEST_F(MoveE2E, MovesDeferredComments) {
  const std::string Head = "%!PS-Adobe-3.0 EPSF-3.0";
  // Five characters over the 40 that count. The case using it defers 45 K's and supplies a value
  // under 40 K's plus "xyz"; both cut to the same 40 K's, so they match, and the filled line reads
  // "%%", 40 K's, " v".
  const std::string Key45 = std::string(45, 'K');
  // In cases with a trailer, its last line of a keyword supplies the value: with boxes "0 0 400
  // 300" and "0 0 460 352" the header gets the second and both lines go. "%%BoundingBox:" takes no
  // value from outside the trailer, while the "%%For:" case is filled from a plain later line.
  struct Case {
    const char* What;
    // In is the file before the run and Out the file after it. Writing the same text in both
    // declares that nothing moves, which also changes the message expected below.
    std::string In, Out;
  } const Cases[] = {
      {"a header line takes the trailer's value, the trailer line goes",
       Lf({Head, "%%BoundingBox: (atend)", "%%EndComments", "showpage", "%%Trailer",
           "%%BoundingBox: 0 0 100 200", "%%EOF"}),
       Lf({Head, "%%BoundingBox: 0 0 100 200", "%%EndComments", "showpage", "%%Trailer", "%%EOF"})},
      {"no value further down: copied unchanged", Lf({Head, "%%Pages: (atend)", "%%EOF"}),
       Lf({Head, "%%Pages: (atend)", "%%EOF"})},
      {"an empty keyword moves as it stands",
       Lf({Head, "%%Pages: (atend)", "%%Trailer", "%%Pages:"}),
       Lf({Head, "%%Pages:", "%%Trailer"})},
      {"an empty keyword whose value stands on %%+ lines alone (pdftops)",
       Lf({Head, "%Produced by a converter", "%%DocumentSuppliedResources: (atend)",
           "%%EndComments", "showpage", "%%Trailer",
           "%%DocumentSuppliedResources:", "%%+ font CMR10", "%%+ font CMMI10", "%%EOF"}),
       Lf({Head, "%Produced by a converter", "%%DocumentSuppliedResources:", "%%+ font CMR10",
           "%%+ font CMMI10", "%%EndComments", "showpage", "%%Trailer", "%%EOF"})},
      {"an empty keyword gives way to a later line of it with a value",
       Lf({Head, "%%Pages: (atend)", "%%Trailer", "%%Pages:", "%%Pages: 4"}),
       Lf({Head, "%%Pages: 4", "%%Trailer"})},
      {"the trailer's last line of the keyword counts, after an empty one with %%+ lines",
       Lf({Head, "%%DocumentFonts: (atend)", "%%Trailer", "%%DocumentFonts:", "%%+ A",
           "%%DocumentFonts: B"}),
       Lf({Head, "%%DocumentFonts: B", "%%Trailer"})},
      {"a line above its deferred line fills nothing and goes once filled",
       Lf({Head, "%%BoundingBox: 1 1 2 2", "%%BoundingBox: (atend)", "%%Trailer",
           "%%BoundingBox: 3 3 4 4"}),
       Lf({Head, "%%BoundingBox: 3 3 4 4", "%%Trailer"})},
      {"no trailer: no value", Lf({Head, "%%BoundingBox: (atend)", "%%BoundingBox: 3 3 4 4"}),
       Lf({Head, "%%BoundingBox: (atend)", "%%BoundingBox: 3 3 4 4"})},
      {"a box before the last trailer is not the trailer's (pstoedit)",
       Lf({Head, "%%BoundingBox: (atend)", "%%EndComments", "%%BoundingBox: 0 766 148 791",
           "%%Trailer", "%%EOF"}),
       Lf({Head, "%%BoundingBox: (atend)", "%%EndComments", "%%BoundingBox: 0 766 148 791",
           "%%Trailer", "%%EOF"})},
      {"the trailer's last box, and both go (pillow)",
       Lf({Head, "%%BoundingBox: (atend)", "%%EndComments", "%%Trailer",
           "%%BoundingBox: 0 0 400 300", "%%BoundingBox: 0 0 460 352", "%%EOF"}),
       Lf({Head, "%%BoundingBox: 0 0 460 352", "%%EndComments", "%%Trailer", "%%EOF"})},
      {"a line above its deferred line only", Lf({Head, "%%Pages: 1", "%%Pages: (atend)"}),
       Lf({Head, "%%Pages: 1", "%%Pages: (atend)"})},
      {"line ends of every kind, empty lines, no final line end",
       "%!PS\r%%Pages: (atend)\r\n\r\n\nx\n\r\r%%Trailer\r%%Pages: 3",
       "%!PS\r%%Pages: 3\r\n\r\n\nx\n\r\r%%Trailer\r"},
      {"a value moves with its continuation lines",
       Lf({Head, "%%DocumentFonts: (atend)", "%%Trailer", "%%DocumentFonts: Times",
           "%%+ Helvetica"}),
       Lf({Head, "%%DocumentFonts: Times", "%%+ Helvetica", "%%Trailer"})},
      {"the keyword is cut at a ( when there is no blank",
       Lf({Head, "%%BoundingBox:(atend)", "%%Trailer", "%%BoundingBox: 1 2 3 4"}),
       Lf({Head, "%%BoundingBox: 1 2 3 4", "%%Trailer"})},
      {"the value part keeps the ( that ended the keyword",
       Lf({Head, "%%Title: (atend)", "%%Trailer", "%%Title:(late)"}),
       Lf({Head, "%%Title:(late)", "%%Trailer"})},
      {"the keyword is cut at the first blank even after a (",
       Lf({Head, "%%For:(a (atend)", "%%For:(a b)", "%%For:(b c)"}),
       Lf({Head, "%%For:(a b)", "%%For:(b c)"})},
      {"the value part keeps every blank",
       Lf({Head, "%%Pages: (atend)", "%%Trailer", "%%Pages:   7  "}),
       Lf({Head, "%%Pages:   7  ", "%%Trailer"})},
      {"a keyword deferred twice: both lines take the trailer's value",
       Lf({Head, "%%Pages: (atend)", "%%Pages: (atend)", "%%Trailer", "%%Pages: 1", "%%Pages: 2"}),
       Lf({Head, "%%Pages: 2", "%%Pages: 2", "%%Trailer"})},
      {"an (atend) line in the trailer is replaced too",
       Lf({Head, "%%Pages: (atend)", "%%Trailer", "%%Pages: 5", "%%Pages: (atend)"}),
       Lf({Head, "%%Pages: 5", "%%Trailer", "%%Pages: 5"})},
      {"keywords count to 40 characters",
       Lf({Head, "%%" + Key45 + " (atend)", "%%" + Key45.substr(0, 40) + "xyz v"}),
       Lf({Head, "%%" + Key45.substr(0, 40) + " v"})},
      {"a line of 600 characters stays whole", Lf({"%!PS", std::string(600, 'x')}),
       Lf({"%!PS", std::string(600, 'x')})},
      {"no deferred comment: nothing changes", Lf({"%!PS", "%%Title: t", "", "x"}),
       Lf({"%!PS", "%%Title: t", "", "x"})},
      {"single-percent lines and other text never supply values",
       Lf({"%!", "%%Pages: (atend)", "%Pages: 1", " %%Pages: 2", "%%Trailer", "%%Pages: 3"}),
       Lf({"%!", "%%Pages: 3", "%Pages: 1", " %%Pages: 2", "%%Trailer"})},
      {"an end-of-file mark after the last line end is a line", "%!PS\nx\n\x1a", "%!PS\nx\n\x1a"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    // Each case overwrites the same file, so the folder should hold one name after every run.
    Put(C("work/image.eps"), K.In);
    RunResult R = Vokt({"image", "/s"});
    // The message follows from the table: equal In and Out mean "nothing to move". That includes a
    // file with a deferred comment that finds no value, such as "%%Pages: (atend)" with only
    // "%%EOF" behind it.
    EXPECT_EQ(R.Out, Banner() + (K.In == K.Out ? NothingToMove(Image) : Progress(Image)));
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(Get(C("work/image.eps")), K.Out);
    // IMAGE.$$$ must be gone after a rewrite and must not be left behind where nothing moved.
    EXPECT_EQ(Listing(C("work")), std::set<std::string>{"image.eps"});
  }
}

// The second run finds nothing to move and leaves the file as it is: the same inode, the same
// time of change.
TEST_F(MoveE2E, RunningTwiceLeavesTheFileAlone) {
  Put(C("work/image.eps"), Lf({"%!PS", "%%Pages: (atend)", "%%Trailer", "%%Pages: 2"}));
  // An assertion, because the second run proves nothing unless the first one succeeded.
  ASSERT_EQ(Vokt({"image", "/s"}).Status, 0);
  const std::string Once = Get(C("work/image.eps"));
  // Pins the first result, so that the second run is known to start from a file already filled.
  EXPECT_EQ(Once, Lf({"%!PS", "%%Pages: 2", "%%Trailer"}));
  struct stat Before {};
  ASSERT_EQ(stat(C("work/image.eps").c_str(), &Before), 0);
  // The switch stands before the name this time; both orders have to work.
  RunResult R = Vokt({"/s", "image"});
  EXPECT_EQ(R.Out, Banner() + NothingToMove(Image));
  EXPECT_EQ(R.Status, 0);
  struct stat After {};
  ASSERT_EQ(stat(C("work/image.eps").c_str(), &After), 0);
  // Replacing the file by a renamed temporary one would give it another inode even if every byte
  // were equal.
  EXPECT_EQ(After.st_ino, Before.st_ino);
  // A rewrite in place would keep the inode but move the modification time, hence the check down
  // to nanoseconds.
  EXPECT_EQ(After.st_mtim.tv_sec, Before.st_mtim.tv_sec);
  EXPECT_EQ(After.st_mtim.tv_nsec, Before.st_mtim.tv_nsec);
  // The change time also moves when a program sets the modification time back, so it catches a
  // write that the two checks above would miss.
  EXPECT_EQ(After.st_ctim.tv_nsec, Before.st_ctim.tv_nsec);
  EXPECT_EQ(Get(C("work/image.eps")), Once);
  EXPECT_EQ(Listing(C("work")), std::set<std::string>{"image.eps"});
}

TEST_F(MoveE2E, TwentyDeferredCommentsAndNoMore) {
  std::string Twenty = "%!PS\n";
  // Makes the distinct keywords K0: to K19:, exactly as many deferred lines as are accepted.
  for (int I = 0; I < 20; ++I)
    Twenty += "%%K" + std::to_string(I) + ": (atend)\n";
  // Only K3 gets a value; the other nineteen stay deferred and must not make the run fail.
  Put(C("work/image.eps"), Twenty + "%%Trailer\n%%K3: 3\n");
  RunResult R = Vokt({"image", "/s"});
  EXPECT_EQ(R.Err, "");
  // Looking for K4's line right behind K3's proves that the header line was filled in place. The
  // trailer's own "%%K3: 3" could not match, as no K4 line follows it.
  EXPECT_NE(Get(C("work/image.eps")).find("%%K3: 3\n%%K4: (atend)\n"), std::string::npos);

  // The same file with a 21st deferred line. K3 could still be filled, so an unchanged file shows
  // that the whole run is refused, not just the extra comment.
  const std::string TwentyOne = Twenty + "%%Pages: (atend)\n%%Trailer\n%%K3: 3\n";
  Put(C("work/image.eps"), TwentyOne);
  R = Vokt({"image", "/s"});
  // "Reading" without "Rewriting": the limit is met in the first pass, before any result is
  // written.
  EXPECT_EQ(R.Out, Banner() + "Reading " + Image + "\r\n");
  EXPECT_EQ(R.Err, "VOKT: " + Image + ": too many \"(atend)\"\r\n");
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(Get(C("work/image.eps")), TwentyOne);
  EXPECT_EQ(Listing(C("work")), std::set<std::string>{"image.eps"});
}

TEST_F(MoveE2E, FilesThatAreNotPurePostScriptStayAsTheyAre) {
  // One message serves every case, whether the file is too short, binary or plain text. The "%!"
  // must be the very first bytes: a single blank or a byte-order mark before it is enough for a
  // refusal.
  const std::string MustBe =
      "VOKT: C:\\WORK\\IMAGE.EPS: input file must be an EPS without binary part\r\n";
  struct Case {
    const char* What;
    std::string Bytes;
  } const Cases[] = {
      {"empty", ""},
      {"one character", "%"},
      {"binary header", EpsHeader(30, 6, 0, 0, 0, 0) + "%!PS\r\n"},
      {"byte-order mark", "\xEF\xBB\xBF%!PS\n%%Pages: (atend)\n%%Pages: 1\n"},
      {"leading blank", " %!PS\n"},
      {"text", "hello\n"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    Put(C("work/image.eps"), K.Bytes);
    RunResult R = Vokt({"image", "/s"});
    // Not even "Reading" appears, so the check on the first bytes comes before the file is
    // announced.
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, MustBe);
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(Get(C("work/image.eps")), K.Bytes);
    EXPECT_EQ(Listing(C("work")), std::set<std::string>{"image.eps"});
  }
}

TEST_F(MoveE2E, FilesThatCannotBeRewritten) {
  // Has a value to move, so finding this text unchanged later means that the run was refused and
  // not that there was nothing to do.
  const std::string Text = Lf({"%!PS", "%%Pages: (atend)", "%%Trailer", "%%Pages: 1"});
  Put(C("work/ro.eps"), Text);
  // Replaces all permission bits, leaving the file readable but not writable. The expected refusal
  // comes at opening, before any reading.
  std::filesystem::permissions(C("work/ro.eps"), std::filesystem::perms::owner_read);
  std::filesystem::create_directories(C("work/dir.eps"));
  Put(C("work/keep.$$$"), Text);
  Put(C("work/busy.eps"), Text);
  // A directory occupies the temporary name, so that file cannot be created. This shows only in
  // the second pass, which is why "busy" alone in the table expects progress lines.
  std::filesystem::create_directories(C("work/busy.$$$"));
  struct Case {
    std::string Name, Out, Err;
  } const Cases[] = {
      {"missing", "", "VOKT: unable to open C:\\WORK\\MISSING.EPS\r\n"},
      {"ro", "", "VOKT: unable to open C:\\WORK\\RO.EPS\r\n"},
      {"dir", "", "VOKT: unable to open C:\\WORK\\DIR.EPS\r\n"},
      {"keep.$$$", "",
       "VOKT: cannot rewrite C:\\WORK\\KEEP.$$$: the extension $$$ is kept for the temporary "
       "file\r\n"},
      {"busy", Progress("C:\\WORK\\BUSY.EPS"), "VOKT: unable to create C:\\WORK\\BUSY.$$$\r\n"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    RunResult R = Vokt({K.Name, "/s"});
    EXPECT_EQ(R.Out, Banner() + K.Out);
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
  }
  EXPECT_EQ(Get(C("work/ro.eps")), Text);
  EXPECT_EQ(Get(C("work/keep.$$$")), Text);
  EXPECT_EQ(Get(C("work/busy.eps")), Text);
  // The directory BUSY.$$$ is still there, so a failed run does not clear away what it did not
  // make, and no MISSING.EPS has appeared.
  EXPECT_EQ(Listing(C("work")),
            (std::set<std::string>{"busy.$$$", "busy.eps", "dir.eps", "keep.$$$", "ro.eps"}));
}

TEST_F(MoveE2E, TheResultKeepsTheInputsHostName) {
  // The program prints the name in upper case, but the replaced file must keep the host's mixed
  // case. A result stored as "image.eps" or "IMAGE.EPS" would change the listing below.
  Put(C("work/Image.Eps"), Lf({"%!PS", "%%Pages: (atend)", "%%Trailer", "%%Pages: 1"}));
  RunResult R = Vokt({"image", "/s"});
  EXPECT_EQ(R.Out, Banner() + Progress(Image));
  EXPECT_EQ(Listing(C("work")), std::set<std::string>{"Image.Eps"});
  EXPECT_EQ(Get(C("work/Image.Eps")), Lf({"%!PS", "%%Pages: 1", "%%Trailer"}));
}

TEST_F(MoveE2E, ADotInTheDirectoryPutsTheTemporaryFileInItsParent) {
  // NoExt cuts the name at the directory's dot: the temporary file is C:\WORK\A.$$$.
  Put(C("work/a.b/img.eps"), Lf({"%!PS", "%%Pages: (atend)", "%%Trailer", "%%Pages: 1"}));
  RunResult R = Vokt({"a.b\\img.eps", "/s"});
  EXPECT_EQ(R.Out, Banner() + Progress("C:\\WORK\\A.B\\IMG.EPS"));
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(Get(C("work/a.b/img.eps")), Lf({"%!PS", "%%Pages: 1", "%%Trailer"}));
  // The temporary file was made in this folder and its content ended up in A.B, so nothing but the
  // directory may remain here.
  EXPECT_EQ(Listing(C("work")), std::set<std::string>{"a.b"});
  EXPECT_EQ(Listing(C("work/a.b")), std::set<std::string>{"img.eps"});
}

TEST_F(MoveE2E, WildCardsRewriteEveryMatch) {
  // A.EPS and B.EPS supply different values, 1 and 2, so a value carried over from one file of the
  // batch to the next would show.
  Put(C("work/a.eps"), Lf({"%!PS", "%%Pages: (atend)", "%%Trailer", "%%Pages: 1"}));
  Put(C("work/b.eps"), Lf({"%!PS", "%%Pages: (atend)", "%%Trailer", "%%Pages: 2"}));
  Put(C("work/c.$$$"), "%!PS\n");
  // "*.*" takes files of any extension, and this one begins with "%!", so it is read like an EPS
  // file and found to have nothing to move.
  Put(C("work/d.txt"), "%!PS\n");
  RunResult R = Vokt({"*.*", "/s"});
  // Six matches: ".", "..", A.EPS, B.EPS, C.$$$, D.TXT.
  EXPECT_NE(R.Out.find(Progress("C:\\WORK\\A.EPS", " (3 of 6)")), std::string::npos);
  EXPECT_NE(R.Out.find(Progress("C:\\WORK\\B.EPS", " (4 of 6)")), std::string::npos);
  EXPECT_NE(R.Out.find(NothingToMove("C:\\WORK\\D.TXT", " (6 of 6)")), std::string::npos);
  // "*.*" hands the directory entries "." and ".." to the worker as well.
  EXPECT_EQ(R.Err, "VOKT: unable to open C:\\WORK\\.\r\n"
                   "VOKT: unable to open C:\\WORK\\..\r\n"
                   "VOKT: cannot rewrite C:\\WORK\\C.$$$: the extension $$$ is kept for the "
                   "temporary file\r\n");
  // Both are rewritten although "." and ".." failed before them: an error on one match does not
  // end the batch. D.TXT, reached after the refusal of C.$$$, shows the same.
  EXPECT_EQ(Get(C("work/a.eps")), Lf({"%!PS", "%%Pages: 1", "%%Trailer"}));
  EXPECT_EQ(Get(C("work/b.eps")), Lf({"%!PS", "%%Pages: 2", "%%Trailer"}));
  EXPECT_EQ(Get(C("work/c.$$$")), "%!PS\n");
  EXPECT_EQ(Get(C("work/d.txt")), "%!PS\n");
  EXPECT_EQ(Listing(C("work")), (std::set<std::string>{"a.eps", "b.eps", "c.$$$", "d.txt"}));
}

TEST_F(MoveE2E, ANameTooLongForATemporaryNameIsRefused) {
  // A 58-character directory and an 8.3 name: the name cut to 64 characters has no room
  // for ".$$$", and would name another file.
  const std::string Dir(49, 'd');
  // "C:\WORK\" has 8 characters, the directory 49 and the backslash 1, which makes 58. With
  // ABCDEFGH that is 66, and cutting it to 64 leaves ABCDEF.
  Put(C("work/" + Dir + "/abcdefgh.eps"), "%!PS\n");
  // Stands exactly under the cut name, so a mover that used that name for its temporary file would
  // destroy this one.
  Put(C("work/" + Dir + "/abcdef"), "another file\n");
  const std::string DosDir = "C:\\WORK\\" + std::string(49, 'D') + "\\";
  // A bare "*" matches only the .EPS file here: unlike with "*.*", the expected messages mention
  // neither ABCDEF nor "." and "..".
  RunResult R = Vokt({Dir + "\\*", "/s"});
  EXPECT_EQ(R.Out, Banner());
  EXPECT_EQ(R.Err,
            "VOKT: name too long to make a temporary file for " + DosDir + "ABCDEFGH.EPS\r\n");
  EXPECT_EQ(Get(C("work/" + Dir + "/abcdef")), "another file\n");
  EXPECT_EQ(Get(C("work/" + Dir + "/abcdefgh.eps")), "%!PS\n");
}

TEST_F(MoveE2E, ATemporaryNameThatLeadsToTheInputIsRefused) {
  const std::string Text = Lf({"%!PS", "%%Pages: (atend)", "%%Trailer", "%%Pages: 1"});
  Put(C("work/image.eps"), Text);
  // The relative target is resolved from the link's own folder, so it points to the input. Opening
  // the temporary file for writing would follow the link and empty the input while it is still
  // needed.
  std::filesystem::create_symlink("image.eps", C("work/image.$$$"));
  RunResult R = Vokt({"image", "/s"});
  // The refusal comes before "Reading", so the clash of names is found before the first pass.
  EXPECT_EQ(R.Out, Banner());
  EXPECT_EQ(R.Err, "VOKT: temporary file C:\\WORK\\IMAGE.$$$ would overwrite " + Image + "\r\n");
  EXPECT_EQ(Get(C("work/image.eps")), Text);
}

TEST_F(MoveE2E, MissingNameIsReported) {
  // With the switch alone there is no file to work on, so only the banner and the error are
  // printed.
  RunResult R = Vokt({"/s"});
  EXPECT_EQ(R.Out, Banner());
  EXPECT_EQ(R.Err, "VOKT: you must specify the name of an EPS file\r\n");
}

} // namespace
