// Full names, name splitting, wild-card matching, device names and the command words.

#include "dos/drives.h"
#include "dos/runtime.h"
#include "tests/unit/dos/runtime_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct ExpandCase {
  const char* Name;
  const char* Full;
};

class FExpandTest : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    StartServices();
  }
};

TEST_F(FExpandTest, FromWork) {
  // D: gets \WORK as its current directory and A: gets none, so "d:sub" becomes D:\WORK\SUB but
  // "a:img" becomes A:\IMG. X: is not mapped, yet a name on it still expands.
  MapDrive('D', "\\WORK");
  MapDrive('A');
  const ExpandCase Cases[] = {
      {"image", "C:\\WORK\\IMAGE"},
      {"image.ps", "C:\\WORK\\IMAGE.PS"},
      {"Sub\\Image.Eps", "C:\\WORK\\SUB\\IMAGE.EPS"},
      {"sub/image.eps", "C:\\WORK\\SUB\\IMAGE.EPS"},
      {"/tmp/x", "C:\\TMP\\X"},
      {"\\pics\\image.eps", "C:\\PICS\\IMAGE.EPS"},
      {"", "C:\\WORK\\"},
      {".", "C:\\WORK"},
      {".\\", "C:\\WORK\\"},
      {"..", "C:\\"},
      {"..\\..\\..\\x", "C:\\X"},
      {"c:\\work\\.", "C:\\WORK"},
      {"c:\\..", "C:\\"},
      {"sub\\..\\", "C:\\WORK\\"},
      {"a\\\\b", "C:\\WORK\\A\\B"},
      {"*.eps", "C:\\WORK\\*.EPS"},
      {"d:", "D:\\WORK\\"},
      {"d:sub", "D:\\WORK\\SUB"},
      {"d:\\out\\", "D:\\OUT\\"},
      {"a:", "A:\\"},
      {"a:img", "A:\\IMG"},
      {"x:foo", "X:\\FOO"},
      {"c:", "C:\\WORK\\"},
  };
  for (const ExpandCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(FExpand(Case.Name), Case.Full);
  }
}

TEST_F(FExpandTest, ParentFromSubdirectory) {
  ChangeTo(C("work/sub"));
  EXPECT_EQ(FExpand("..\\image"), "C:\\WORK\\IMAGE");
  EXPECT_EQ(FExpand("../image"), "C:\\WORK\\IMAGE");
}

TEST_F(FExpandTest, CurrentDirectoryIsUpperCased) {
  ChangeTo(C("V1.0/Mixed Case"));
  EXPECT_EQ(FExpand("image"), "C:\\V1.0\\MIXED CASE\\IMAGE");
  // With true as its second argument ExpandName keeps the case of both the host directory and the
  // given name.
  EXPECT_EQ(ExpandName("image", true), "C:\\V1.0\\Mixed Case\\image");
}

TEST(FSplitTest, Table) {
  struct Case {
    const char* Name;
    const char* Dir;
    const char* Base;
    const char* Ext;
  };
  // The extension starts at the first dot after the last separator, so the dot in V1.0 stays in
  // the directory. The name is cut to 8 characters and the extension to 4 with its dot: "A.B.CDE"
  // gives "A" and ".B.C".
  const Case Cases[] = {
      {"C:\\WORK\\IMAGE.EPS", "C:\\WORK\\", "IMAGE", ".EPS"},
      {"C:\\V1.0\\IMAGE", "C:\\V1.0\\", "IMAGE", ""},
      {"C:IMAGE.TIF", "C:", "IMAGE", ".TIF"},
      {"D:\\WORK\\.EPS", "D:\\WORK\\", "", ".EPS"},
      {"VERYLONGNAME.POSTSCRIPT", "", "VERYLONG", ".POS"},
      {"A.B.C", "", "A", ".B.C"},
      {"A.B.CDE", "", "A", ".B.C"},
      {"C:\\WORK\\", "C:\\WORK\\", "", ""},
      {"", "", "", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SplitName S = FSplit(C.Name);
    EXPECT_EQ(S.Dir, C.Dir);
    EXPECT_EQ(S.Name, C.Base);
    EXPECT_EQ(S.Ext, C.Ext);
  }
  std::string Long = "C:\\" + std::string(70, 'D') + "\\X.EPS";
  // The directory has 3 + 70 + 1 = 74 characters and is cut to its first 67, so it loses its
  // closing backslash too.
  EXPECT_EQ(FSplit(Long).Dir, Long.substr(0, 67));
}

TEST(MatchesPatternTest, Table) {
  struct Case {
    const char* Name;
    const char* Pattern;
    bool Matches;
  };
  // A name is divided at its last dot here, not at the first as in FSplit: "A.B.EPS" has the
  // fields "A.B" and "EPS", so "A.*" fails and "A.B.*" matches. "IMAG?" fails on IMA for want of
  // the G, and on IMAGE1 because the 1 is left over.
  const Case Cases[] = {
      {"IMAGE.EPS", "*.EPS", true},
      {"image.eps", "*.EPS", true},
      {"IMAGE.EPS", "*.eps", true},
      {"IMAGE.EPSF", "*.EPS", false},
      {"IMAGE.EP", "*.EPS", false},
      {"IMAGE", "*.EPS", false},
      {"IMAGE", "*", true},
      {"IMAGE", "*.", true},
      {"IMAGE.EPS", "*", false},
      {"IMAGE.EPS", "*.*", true},
      {"IMAGE", "*.*", true},
      {"A.B.EPS", "*.EPS", true},
      {"A.B.EPS", "A.*", false},
      {"A.B.EPS", "A.B.*", true},
      {"LONG FILE NAME.EPS", "LONG*.EPS", true},
      {"IMAGE.EPS", "IM*GE.EPS", true}, // "*" takes the rest of its field
      {"IMX.EPS", "IM*GE.EPS", true},
      {"IMAGE.EPS", "IMAG?.EPS", true},
      {"IMAG.EPS", "IMAG?.EPS", true}, // "?" matches the end of a field
      {"IMA.EPS", "IMAG?.EPS", false},
      {"IMAGE1.EPS", "IMAG?.EPS", false},
      {"A.E", "A.E??", true},
      {"A", "A.???", true},
      {"A", "????????.???", true},
      {"ABC", "A?", false},
      {".", "*.*", true},
      {"..", "*.*", true},
      {".", "*", true},
      {"..", "*.EPS", false},
      {"\xe9T\xc9.EPS", "\xe9t\xc9.EPS", true},
      {"\xe9T.EPS", "\xc9T.EPS", false}, // only a to z have a case
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + " ~ " + C.Pattern);
    EXPECT_EQ(MatchesPattern(C.Name, C.Pattern), C.Matches);
  }
}

TEST(DeviceOfTest, Table) {
  struct Case {
    const char* Name;
    DosDevice Device;
  };
  // Only the last part of the path counts, without its extension: nul.eps is the device, a file in
  // a directory called NUL is not. The whole word must fit, so NULL is an ordinary name.
  const Case Cases[] = {
      {"NUL", DosDevice::Nul},
      {"C:\\WORK\\nul.eps", DosDevice::Nul},
      {"con", DosDevice::Con},
      {"PRN", DosDevice::Prn},
      {"C:\\WORK\\LPT3.TXT", DosDevice::Prn},
      {"LPT4", DosDevice::None},
      {"NULL", DosDevice::None},
      {"C:\\NUL\\IMAGE.EPS", DosDevice::None},
      {"sub/con", DosDevice::Con},
      {"D:PRN", DosDevice::Prn},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(DeviceOf(C.Name), C.Device);
  }
}

TEST(CommandWords, HostArgumentsAreWordsAsTheyComeAndEmptyOnesAreSkipped) {
  // Writable arrays, because Argv holds plain char pointers, to which string literals do not
  // convert.
  char A0[] = "vokt", A1[] = "my image", A2[] = "", A3[] = "/t", A4[] = " ",
       A5[] = "caf\xc3\xa9\tx";
  char* Argv[] = {A0, A1, A2, A3, A4, A5, nullptr};
  InitRuntime(6, Argv);
  // Five arguments follow the program's name and the empty A2 drops out, so A3 moves up to place
  // 2. The single space in A4 is not empty and keeps a place.
  EXPECT_EQ(ParamCount(), 4);
  EXPECT_EQ(ParamStr(0), "vokt");
  EXPECT_EQ(ParamStr(1), "my image");
  EXPECT_EQ(ParamStr(2), "/t");
  EXPECT_EQ(ParamStr(3), " ");
  EXPECT_EQ(ParamStr(4), "caf\xc3\xa9\tx");
  // An index past the last word gives an empty string.
  EXPECT_EQ(ParamStr(5), "");
  RestartServices();
  EXPECT_EQ(ParamCount(), 0);
}

} // namespace

namespace {

class FollowLinksTest : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    std::filesystem::create_directories(C("work/sub"));
    StartServices();
  }
};

// What a name leads to through its last component's links, also when what they name is not
// there yet: the name a file made through them gets, in the host's spelling.
TEST_F(FollowLinksTest, ThroughLinksThatLeadToAFileOrToNone) {
  namespace fs = std::filesystem;
  std::ofstream(C("work/sub/file.eps")) << "x";
  fs::create_symlink("sub/file.eps", C("work/tofile.eps"));
  fs::create_symlink("sub/New.EPS", C("work/dangling.eps"));
  fs::create_symlink("dangling.eps", C("work/chain.eps"));
  fs::create_symlink(C("work/sub/Abs.eps"), C("work/absolute.eps"));
  fs::create_symlink("nodir/x.eps", C("work/nofolder.eps"));
  fs::create_symlink("loop2.eps", C("work/loop1.eps"));
  fs::create_symlink("loop1.eps", C("work/loop2.eps"));
  const struct {
    const char* Name;
    const char* Target; // empty: an error
  } Cases[] = {
      {"C:\\WORK\\PLAIN.EPS", "C:\\WORK\\PLAIN.EPS"},
      {"C:\\WORK\\TOFILE.EPS", "C:\\work\\sub\\file.eps"},
      {"C:\\WORK\\DANGLING.EPS", "C:\\work\\sub\\New.EPS"},
      {"C:\\WORK\\CHAIN.EPS", "C:\\work\\sub\\New.EPS"},
      {"C:\\WORK\\ABSOLUTE.EPS", "C:\\work\\sub\\Abs.eps"},
      {"C:\\WORK\\NOFOLDER.EPS", ""},
      {"C:\\WORK\\LOOP1.EPS", ""},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    IOCheckOff Unchecked;
    std::string Target;
    FollowLinks(K.Name, Target);
    const int Code = IOResult();
    if (*K.Target == '\0') {
      EXPECT_NE(Code, 0);
    } else {
      EXPECT_EQ(Code, 0);
      EXPECT_EQ(Target, K.Target);
    }
  }
}

} // namespace
