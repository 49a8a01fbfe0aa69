// The drive table, DOS names resolved to host files, error codes of opening, and the
// directory search.

#include "dos/drives.h"
#include "dos/runtime.h"
#include "tests/unit/dos/runtime_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {

class DrivesTest : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    StartServices();
  }
};

// Opens Name for reading and returns its first bytes, or "error N".
std::string Open(const char* Name) {
  // With checks off, a failing read leaves its code pending instead of ending the test program.
  IOCheckOff Off;
  File F;
  Assign(F, Name);
  Reset(F, Access::ReadOnly);
  // IOResult also clears the pending code; left in place, it would turn the calls below into
  // no-ops.
  if (int Code = IOResult())
    return "error " + std::to_string(Code);
  char Buf[16];
  std::int32_t Got = 0;
  // Passing Got makes a short read normal; without it, fewer bytes than asked for would be error
  // 100. The contents written by these tests all fit the 16 bytes.
  BlockRead(F, Buf, sizeof Buf, Got);
  Close(F);
  return std::string(Buf, static_cast<std::size_t>(Got));
}

TEST_F(DrivesTest, CurrentDriveIsTheLongestMappedFolderHoldingTheWorkingDirectory) {
  EXPECT_EQ(FExpand(""), "C:\\WORK\\");
  // E: now maps a folder inside C:, so both drives hold the new working directory. The longer
  // mapping wins, and the path is given relative to it: work/sub/deeper becomes E:\SUB\DEEPER\.
  setenv("VOKT_DRIVE_E", C("work").c_str(), 1);
  ChangeTo(C("work/sub/deeper"));
  EXPECT_EQ(FExpand(""), "E:\\SUB\\DEEPER\\");
  EXPECT_EQ(FExpand("c:"), "C:\\"); // the other drive is at its root
  ChangeTo(C("work"));
  EXPECT_EQ(FExpand(""), "E:\\");
}

TEST_F(DrivesTest, WorkingDirectoryOutsideEveryDriveGivesTheRootOfC) {
  MapDrive('Z', ""); // Z: elsewhere than the host root, which holds every folder
  ChangeTo(Root + "/elsewhere");
  EXPECT_EQ(FExpand(""), "C:\\");
}

// The host path of a folder in DOS form, as it reads on a drive mapped to the host root.
std::string AsDos(const std::string& HostFolder) {
  // Symbolic links are resolved because the system reports the working directory without them. The
  // added slash becomes the closing backslash, so the result equals what FExpand gives for a
  // folder and callers can append a name directly.
  std::string Dos = UpperCase(std::filesystem::canonical(HostFolder).string() + "/");
  std::replace(Dos.begin(), Dos.end(), '/', '\\');
  return Dos;
}

TEST_F(DrivesTest, WithVoktDriveCSetAFolderOutsideItLiesOnZ) {
  ChangeTo(Root + "/elsewhere");
  EXPECT_EQ(FExpand(""), "Z:" + AsDos(Root + "/elsewhere"));
}

// Without VOKT_DRIVE_C, C: is the working directory itself and current at its root, and
// Z: is the host root, whatever VOKT_CURDIR_C says.
TEST_F(DrivesTest, DriveCIsTheWorkingDirectoryAndZTheHostRootUnlessMapped) {
  unsetenv("VOKT_DRIVE_C");
  setenv("VOKT_CURDIR_C", "\\ELSEWHERE", 1);
  // The same name lies one level above the root of C: with other content, so a ".." that climbed
  // out of the drive would read "above" instead of "here".
  WriteHostFile(C("here.eps"), "above");
  WriteHostFile(C("work/here.eps"), "here");
  WriteHostFile(C("work/sub/deep.eps"), "deep");
  ChangeTo(C("work"));
  EXPECT_EQ(FExpand(""), "C:\\");
  // Surplus ".." steps stop at the root of the drive.
  EXPECT_EQ(FExpand("..\\..\\x"), "C:\\X");
  EXPECT_EQ(FExpand("sub/../here.eps"), "C:\\HERE.EPS");
  EXPECT_EQ(FExpand("z:x"), "Z:\\X");
  EXPECT_EQ(Open("C:\\HERE.EPS"), "here");
  EXPECT_EQ(Open("..\\here.eps"), "here");
  EXPECT_EQ(Open("C:\\SUB\\DEEP.EPS"), "deep");
  // The file above the working directory is out of reach on C: but not on Z:, here named by its
  // host path with forward slashes and its own case.
  EXPECT_EQ(Open(("z:" + C("here.eps")).c_str()), "above");
  EXPECT_EQ(Open(("Z:" + AsDos(C("work")) + "SUB\\DEEP.EPS").c_str()), "deep");

  setenv("VOKT_DRIVE_Z", C("work/sub").c_str(), 1);
  RestartServices();
  EXPECT_EQ(Open("Z:\\DEEP.EPS"), "deep");
  setenv("VOKT_DRIVE_Z", "", 1);
  RestartServices();
  // 152 is the code of a drive letter without a folder, as for q: in OpeningErrorCodes.
  EXPECT_EQ(Open("Z:\\DEEP.EPS"), "error 152");
}

// The working directory is found by its own host path; a sibling that differs from it
// only in case is never taken for it, by full name or relative name.
TEST_F(DrivesTest, WorkingDirectoryWinsOverItsCaseTwin) {
  WriteHostFile(C("case/WORK/image.eps"), "twin");
  WriteHostFile(C("case/work/image.eps"), "own");
  WriteHostFile(C("case/work/sub/deep.eps"), "own deep");
  WriteHostFile(C("case/WORK/sub/deep.eps"), "twin deep");
  ChangeTo(C("case/work"));
  EXPECT_EQ(FExpand(""), "C:\\CASE\\WORK\\");
  // By the usual order the exact spelling WORK would win over work; the working directory's own
  // path has to be tried before that order.
  EXPECT_EQ(Open("C:\\CASE\\WORK\\IMAGE.EPS"), "own");
  EXPECT_EQ(Open("image.eps"), "own");
  EXPECT_EQ(Open("C:\\CASE\\WORK\\SUB\\DEEP.EPS"), "own deep");
  // On Z:, the host root, and on a drive mapped below C:, the same folder is the same.
  const std::string OnZ = "Z:" + AsDos(C("case/work"));
  EXPECT_EQ(Open((OnZ + "IMAGE.EPS").c_str()), "own");
  EXPECT_EQ(Open((OnZ + "SUB\\DEEP.EPS").c_str()), "own deep");
  setenv("VOKT_DRIVE_D", C("case").c_str(), 1);
  RestartServices();
  EXPECT_EQ(Open("D:\\WORK\\IMAGE.EPS"), "own");
  // The roles are swapped with the same files in place: now the upper-case folder must win on all
  // three drives, which shows that the choice follows the working directory and not a preferred
  // spelling.
  ChangeTo(C("case/WORK"));
  EXPECT_EQ(Open("C:\\CASE\\WORK\\IMAGE.EPS"), "twin");
  EXPECT_EQ(Open("D:\\WORK\\IMAGE.EPS"), "twin");
  EXPECT_EQ(Open((OnZ + "IMAGE.EPS").c_str()), "twin");
  // WORKS.EPS begins like the working directory but is no part of it, so the comparison must end
  // at a component boundary.
  EXPECT_EQ(Open("C:\\CASE\\WORKS.EPS"), "error 2");
}

TEST_F(DrivesTest, CurDirVariableAcceptsEitherSeparator) {
  // The slashes come back as backslashes, the letters in upper case, and the closing slash does
  // not double the separator before X.
  MapDrive('D', "/one/Two/");
  EXPECT_EQ(FExpand("d:x"), "D:\\ONE\\TWO\\X");
}

TEST_F(DrivesTest, NamesResolveByExactThenLowerThenFirstCaseInsensitiveMatch) {
  WriteHostFile(C("work/lower.eps"), "lower");
  WriteHostFile(C("work/Mixed.Eps"), "mixed");
  // BOTH.EPS finds itself exactly. Both.eps has no exact match, so the lower-case both.eps is
  // taken before the upper-case file is considered.
  WriteHostFile(C("work/BOTH.EPS"), "upper");
  WriteHostFile(C("work/both.eps"), "lower both");
  // AB.EPS matches neither exactly nor as ab.eps, which leaves the first of the two mixed
  // spellings. First means byte order, where Ab.eps precedes aB.eps, and not order of creation,
  // which is the reverse here.
  WriteHostFile(C("work/aB.eps"), "aB");
  WriteHostFile(C("work/Ab.eps"), "Ab");
  WriteHostFile(C("work/Sub Dir/Deep/f.txt"), "deep");
  WriteHostFile(C("work/long file name.postscript"), "long");
  const std::pair<const char*, const char*> Cases[] = {
      {"LOWER.EPS", "lower"},
      {"lower.eps", "lower"},
      {"MIXED.EPS", "mixed"},
      {"BOTH.EPS", "upper"},
      {"Both.eps", "lower both"},
      {"AB.EPS", "Ab"},
      {"aB.eps", "aB"},
      {"SUB DIR\\DEEP\\F.TXT", "deep"},
      {"sub dir/deep/F.txt", "deep"},
      {"C:\\WORK\\LONG FILE NAME.POSTSCRIPT", "long"},
  };
  for (const auto& [Name, Content] : Cases) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(Open(Name), Content);
  }
}

TEST_F(DrivesTest, CreatedFilesGetALowerCaseLastComponent) {
  std::filesystem::create_directories(C("work/Out"));
  WriteHostFile(C("work/Keep.TXT"), "old");
  // For out\Image.WMF the folder resolves to the existing Out and keeps its case; only the new
  // last component is lowered. KEEP.TXT resolves to an existing file, so nothing is lowered and
  // its old content is replaced.
  for (const char* Name : {"NEW.TIF", "out\\Image.WMF", "KEEP.TXT"}) {
    File F;
    Assign(F, Name);
    Rewrite(F);
    ASSERT_EQ(IOResult(), 0) << Name;
    BlockWrite(F, "new", 3);
    Close(F);
  }
  EXPECT_EQ(ReadHostFile(C("work/new.tif")), "new");
  EXPECT_EQ(ReadHostFile(C("work/Out/image.wmf")), "new");
  EXPECT_EQ(ReadHostFile(C("work/Keep.TXT")), "new"); // an existing file keeps its name
  EXPECT_FALSE(std::filesystem::exists(C("work/keep.txt")));
}

TEST_F(DrivesTest, OpeningErrorCodes) {
  WriteHostFile(C("work/image.eps"), "x");
  WriteHostFile(C("work/locked.eps"), "x");
  chmod(C("work/locked.eps").c_str(), 0444);
  std::filesystem::create_directories(C("work/dir"));
  struct Case {
    const char* Name;
    int Read;      // Reset(ReadOnly)
    int ReadWrite; // Reset(ReadWrite)
    int Create;    // Rewrite
  };
  // 2 means that the folder exists but the file does not, 3 that a folder on the way is missing or
  // is a plain file, 5 that the target is a folder or is write-protected, and 152 that the drive
  // is not mapped.
  const Case Cases[] = {
      {"image.eps", 0, 0, 0},    {"missing.eps", 2, 2, 0},         {"nodir\\image.eps", 3, 3, 3},
      {"image.eps\\x", 3, 3, 3}, {"q:\\image.eps", 152, 152, 152}, {"dir", 5, 5, 5},
      {"C:\\WORK\\", 5, 5, 5},   {"locked.eps", 0, 5, 5},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    File F;
    Assign(F, C.Name);
    Reset(F, Access::ReadOnly);
    EXPECT_EQ(IOResult(), C.Read);
    // The file may still be open from the read-only Reset; a second Reset reopens it without a
    // Close between.
    Reset(F, Access::ReadWrite);
    EXPECT_EQ(IOResult(), C.ReadWrite);
  }
  // Creating has a loop of its own because Rewrite makes missing.eps exist, and no case should
  // read a folder that an earlier case has changed.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    File F;
    Assign(F, C.Name);
    Rewrite(F);
    EXPECT_EQ(IOResult(), C.Create);
  }
}

TEST_F(DrivesTest, EraseAndRename) {
  WriteHostFile(C("work/a.$$$"), "new");
  WriteHostFile(C("work/taken.eps"), "other");
  WriteHostFile(C("work/locked.eps"), "x");
  chmod(C("work/locked.eps").c_str(), 0444);
  File F;
  Assign(F, "A.$$$");
  {
    // Checks are off only for the renames meant to fail. After the block a failing Rename or Erase
    // would end the program.
    IOCheckOff Off;
    Rename(F, "TAKEN.EPS");
    // The system's own rename silently replaces an existing target, so the runtime has to refuse
    // this itself.
    EXPECT_EQ(IOResult(), 5); // a rename never replaces a file
    Rename(F, "nodir\\x.eps");
    EXPECT_EQ(IOResult(), 3);
  }
  // The failed renames have left F with its old name and file, so this one still starts from
  // A.$$$.
  Rename(F, "IMAGE.EPS");
  EXPECT_EQ(F.Name, "IMAGE.EPS");
  EXPECT_EQ(ReadHostFile(C("work/image.eps")), "new");
  Erase(F);
  EXPECT_FALSE(std::filesystem::exists(C("work/image.eps")));
  IOCheckOff Off;
  // F keeps its name after the erase, so a second one looks for the same file and reports it
  // missing.
  Erase(F);
  EXPECT_EQ(IOResult(), 2);
  Assign(F, "LOCKED.EPS");
  // On the host, deleting depends on the rights of the folder and not of the file, so the 5 must
  // come from a check of the file's own write permission.
  Erase(F);
  EXPECT_EQ(IOResult(), 5);
  Assign(F, "nodir\\x");
  Erase(F);
  EXPECT_EQ(IOResult(), 3);
}

TEST_F(DrivesTest, ReplaceTakesTheHostNameOfTheReplacedFile) {
  WriteHostFile(C("work/image.$$$"), "result");
  WriteHostFile(C("work/Image.Eps"), "input");
  WriteHostFile(C("work/locked.eps"), "x");
  chmod(C("work/locked.eps").c_str(), 0444);
  File F;
  Assign(F, "IMAGE.$$$");
  {
    IOCheckOff Off;
    // Replace is the counterpart of Rename: its target must exist and be writable. Either failure
    // leaves the source file in place for the next try.
    Replace(F, "MISSING.EPS");
    EXPECT_EQ(IOResult(), 2);
    Replace(F, "LOCKED.EPS");
    EXPECT_EQ(IOResult(), 5);
  }
  // F takes the name as given, while the file on the host keeps the spelling Image.Eps.
  Replace(F, "IMAGE.EPS");
  EXPECT_EQ(F.Name, "IMAGE.EPS");
  EXPECT_EQ(ReadHostFile(C("work/Image.Eps")), "result");
  EXPECT_FALSE(std::filesystem::exists(C("work/image.$$$")));
}

struct Found {
  std::string Name;
  std::uint8_t Attr;
  std::int32_t Size;
  bool operator==(const Found&) const = default;
};

std::vector<Found> Search(const std::string& Pattern, std::uint8_t Attr = AnyFile) {
  std::vector<Found> All;
  SearchRec S;
  // Any nonzero DosError ends the loop, so a search that fails outright gives the same empty list
  // as one without matches. Tests that care about the code call FindFirst themselves.
  for (FindFirst(Pattern, Attr, S); DosError == 0; FindNext(S))
    All.push_back({S.Name, S.Attr, S.Size});
  return All;
}

std::vector<std::string> Names(const std::vector<Found>& All) {
  std::vector<std::string> N;
  for (const Found& F : All)
    N.push_back(F.Name);
  return N;
}

// For tests about which names are found; the order of the search itself is checked separately, on
// unsorted results.
std::vector<std::string> Sorted(std::vector<std::string> V) {
  std::sort(V.begin(), V.end());
  return V;
}

class SearchTest : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    StartServices();
    WriteHostFile(C("work/a.eps"), "12345");
    WriteHostFile(C("work/B.EPS"), "1");
    WriteHostFile(C("work/c.ps"), "");
    WriteHostFile(C("work/readme"), "12");
    // Host names with a leading dot are not listed: no expected result below contains this one.
    WriteHostFile(C("work/.hidden.eps"), "");
    WriteHostFile(C("work/long file name.eps"), "1234");
    // These two differ only in case and become the same upper-case name, which a search may list
    // just once.
    WriteHostFile(C("work/Twice.eps"), "");
    WriteHostFile(C("work/twice.EPS"), "");
    WriteHostFile(C("work/ro.eps"), "abc");
    chmod(C("work/ro.eps").c_str(), 0444);
    std::filesystem::create_directories(C("work/sub"));
  }
};

TEST_F(SearchTest, MatchesTwoFieldsAndListsEachNameOnce) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Sorted(Names(Search("*.eps"))),
            (V{"A.EPS", "B.EPS", "LONG FILE NAME.EPS", "RO.EPS", "TWICE.EPS"}));
  // Name and extension are matched separately, so a pattern without an extension takes only names
  // without one.
  EXPECT_EQ(Sorted(Names(Search("*"))), (V{".", "..", "README", "SUB"}));
  EXPECT_EQ(Sorted(Names(Search("C:\\WORK\\?.*"))),
            (V{".", "A.EPS", "B.EPS", "C.PS"})); // "." is one character, ".." two
  // Ten entries: the two dot entries, five EPS names, C.PS, README and SUB. Without the
  // directories ".", ".." and SUB, seven are left.
  EXPECT_EQ(Sorted(Names(Search("*.*"))).size(), 10u);
  EXPECT_EQ(Sorted(Names(Search("*.*", ReadOnly | Archive))).size(), 7u); // no directories
  EXPECT_EQ(Names(Search("sub/*.*")), (V{".", ".."}));
}

TEST_F(SearchTest, FillsAttributesAndSizes) {
  std::vector<Found> All = Search("*.*");
  auto Entry = [&All](const std::string& Name) {
    auto It = std::find_if(All.begin(), All.end(), [&](const Found& F) { return F.Name == Name; });
    // A name that was not found yields size -1, which no expectation uses, so the comparison fails
    // instead of reading past the end of the list.
    return It == All.end() ? Found{"", 0, -1} : *It;
  };
  EXPECT_EQ(Entry("A.EPS"), (Found{"A.EPS", Archive, 5}));
  EXPECT_EQ(Entry("RO.EPS"), (Found{"RO.EPS", Archive | ReadOnly, 3}));
  EXPECT_EQ(Entry("SUB"), (Found{"SUB", Directory, 0}));
  EXPECT_EQ(Entry(".."), (Found{"..", Directory, 0}));
}

TEST_F(SearchTest, EntriesComeSortedByUpperCaseNameAfterTheDotEntries) {
  using V = std::vector<std::string>;
  // The system returns directory entries in no fixed order, so this order has to come from the
  // search.
  EXPECT_EQ(Names(Search("*.*")), (V{".", "..", "A.EPS", "B.EPS", "C.PS", "LONG FILE NAME.EPS",
                                     "README", "RO.EPS", "SUB", "TWICE.EPS"}));
}

// Joined to their directory, such names would name another file.
TEST_F(SearchTest, HostNamesWithABackslashOrAColonAreLeftOut) {
  // On the host this is a single file in work, as a backslash is an ordinary character there; read
  // as a DOS name it would lead through a folder x.
  WriteHostFile(C("work/x\\..\\y.eps"), "");
  WriteHostFile(C("work/d:z.eps"), "");
  using V = std::vector<std::string>;
  EXPECT_EQ(Names(Search("*.eps")),
            (V{"A.EPS", "B.EPS", "LONG FILE NAME.EPS", "RO.EPS", "TWICE.EPS"}));
}

// The worker opens the very file that the search found, even when a spelling that the
// name would resolve to first appears meanwhile; once the search is over, names resolve
// as always.
TEST_F(SearchTest, TheEntryFoundIsTheFileOpened) {
  WriteHostFile(C("work/Mixed.tif"), "found");
  SearchRec S;
  FindFirst("C:\\WORK\\*.TIF", AnyFile, S);
  ASSERT_EQ(DosError, 0);
  EXPECT_EQ(S.Name, "MIXED.TIF");
  // This is now the exact spelling, which by the usual order wins over Mixed.tif.
  WriteHostFile(C("work/MIXED.TIF"), "twin");
  EXPECT_EQ(Open("C:\\WORK\\MIXED.TIF"), "found");
  // Running into the end with 18 is what finishes the search and releases the name from the file
  // found.
  FindNext(S);
  EXPECT_EQ(DosError, 18);
  EXPECT_EQ(Open("C:\\WORK\\MIXED.TIF"), "twin");
}

TEST_F(SearchTest, TheRootOfADriveHasNoDotEntries) {
  MapDrive('D');
  WriteHostFile(Root + "/d/x.eps", "");
  EXPECT_EQ(Names(Search("D:\\*.*")), std::vector<std::string>{"X.EPS"});
}

TEST_F(SearchTest, ErrorCodes) {
  SearchRec S;
  // A pattern with wildcards that matches nothing gives 18, a plain name that is missing gives 2.
  // Wildcards in the folder part are not expanded: s?b would fit sub but counts as a missing path.
  const std::pair<const char*, int> Cases[] = {
      {"*.tif", 18},   {"none.eps", 2},  {"nodir\\*.*", 3}, {"a.eps\\*.*", 3},
      {"s?b\\*.*", 3}, {"q:\\*.*", 152}, {"a.eps", 0},      {"SUB", 0},
  };
  for (const auto& [Pattern, Code] : Cases) {
    SCOPED_TRACE(Pattern);
    FindFirst(Pattern, AnyFile, S);
    EXPECT_EQ(DosError, Code);
  }
  FindFirst("a.eps", AnyFile, S);
  FindNext(S);
  EXPECT_EQ(DosError, 18);
  // Asking again after the end repeats 18.
  FindNext(S);
  EXPECT_EQ(DosError, 18);
}

TEST_F(SearchTest, TheMatchesAreTakenWhenTheSearchStarts) {
  SearchRec S;
  FindFirst("*.eps", AnyFile, S);
  std::vector<std::string> Seen;
  // Each round creates another file that fits the pattern. A search that read the folder as it
  // went could return these too, and the count would exceed the five names present at the start.
  for (; DosError == 0; FindNext(S)) {
    Seen.push_back(S.Name);
    File F;
    Assign(F, "NEW" + std::to_string(Seen.size()) + ".EPS");
    Rewrite(F);
    ASSERT_EQ(IOResult(), 0);
  }
  EXPECT_EQ(Seen.size(), 5u);
}

} // namespace
