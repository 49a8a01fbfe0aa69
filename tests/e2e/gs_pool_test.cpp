// A batch's pool of gs workers: every file gets what a gs of its own gives it, whatever the
// files before it did to their worker, and a worker killed mid-batch takes no file with it.

#include "tests/e2e/render_support.h"
#include "tests/e2e/tools.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A batch's output less the place of each file in the batch ("(3 of 20)"), which a run on
// one file does not write.
std::string WithoutPlaces(const std::string& Out) {
  static const std::regex Place(" \\([0-9]+ of [0-9]+\\)\r\n");
  return std::regex_replace(Out, Place, "\r\n");
}

// The command line of an action on Name: "/a" and "/v" on the file, a build's switches ("/r",
// "/r4 /p100") into C:\WORK\OUT\ from it.
std::vector<std::string> ActionArgs(const std::string& Action, const std::string& Name) {
  if (Action == "/a" || Action == "/v")
    return {Name, Action};
  std::vector<std::string> Args = {"out\\", "/b", "/e" + Name};
  std::istringstream Words(Action);
  for (std::string W; Words >> W;)
    Args.push_back(W);
  return Args;
}

// The files that differ between Got and Want, by name, with the bytes of none.
void ExpectSameFiles(const std::map<std::string, std::string>& Got,
                     const std::map<std::string, std::string>& Want) {
  std::string Differ;
  for (const auto& [Name, Bytes] : Want)
    if (Got.count(Name) == 0 || Got.at(Name) != Bytes)
      Differ += " " + Name;
  for (const auto& [Name, Bytes] : Got)
    if (Want.count(Name) == 0)
      Differ += " " + Name + " (not made alone)";
  EXPECT_EQ(Differ, "");
}

class GsPool : public E2E {
protected:
  // The files of Folder (host names) put in a fresh C:\WORK, with an empty C:\WORK\OUT.
  void Fill(const std::map<std::string, std::string>& Files) {
    fs::remove_all(C("work"));
    fs::create_directories(C("work/out"));
    for (const auto& [Name, Bytes] : Files)
      Put(C("work/" + Name), Bytes);
  }
  // Every file under C:\WORK, by its path there.
  std::map<std::string, std::string> Work() {
    std::map<std::string, std::string> Files;
    for (const auto& E : fs::recursive_directory_iterator(C("work")))
      if (E.is_regular_file())
        Files[fs::relative(E.path(), C("work")).string()] = Get(E.path().string());
    return Files;
  }
  // What each file alone gives (a gs of its own), put together as a batch writes it: the
  // standard output and error of every run one after another, one banner, and for /V the
  // batch's count. The files as those runs leave them go to Result.
  RunResult Alone(const std::map<std::string, std::string>& Files, const std::string& Action,
                  std::map<std::string, std::string>& Result) {
    RunResult All;
    All.Out = Banner();
    int Failing = 0;
    bool Failed = false;
    Result.clear();
    for (const auto& [Name, Bytes] : Files) {
      Fill({{Name, Bytes}});
      RunResult R = Vokt(ActionArgs(Action, Name));
      Failed = Failed || R.Status == 2;
      std::string Out = R.Out.substr(Banner().size());
      if (Action == "/v") {
        Out = Out.substr(0, Out.rfind("1 file checked"));
        Failing += R.Status == 1 ? 1 : 0;
      }
      All.Out += Out;
      All.Err += R.Err;
      for (auto& [Made, MadeBytes] : Work())
        Result[Made] = std::move(MadeBytes);
    }
    if (Action == "/v")
      All.Out += std::to_string(Files.size()) + " files checked, " + std::to_string(Failing) +
                 " do not conform\r\n";
    All.Status = Failed ? 2 : Action == "/v" && Failing > 0 ? 1 : 0;
    return All;
  }
  // Each file alone and the batch of them all, with Jobs workers, give the same bytes for
  // each of Actions.
  void ExpectSameAsAlone(const std::map<std::string, std::string>& Files,
                         const std::vector<std::string>& Jobs,
                         const std::vector<std::string>& Actions = {"/a", "/v", "/r"}) {
    for (const std::string& Action : Actions) {
      std::map<std::string, std::string> Expected;
      const RunResult One = Alone(Files, Action, Expected);
      for (const std::string& N : Jobs) {
        SCOPED_TRACE(Action + " with " + N + " workers");
        Fill(Files);
        Env["VOKT_JOBS"] = N;
        const RunResult R = Vokt(ActionArgs(Action, "*.eps"));
        Env.erase("VOKT_JOBS");
        EXPECT_EQ(WithoutPlaces(R.Out), One.Out);
        EXPECT_EQ(R.Err, One.Err);
        EXPECT_EQ(R.Status, One.Status);
        ExpectSameFiles(Work(), Expected);
      }
    }
  }
};

// Every sample, made at set-up or real: one file of each name.
std::map<std::string, std::string> Samples() {
  std::map<std::string, std::string> Files;
  for (const std::string& Folder : SampleFolders())
    for (const auto& E : fs::directory_iterator(Folder))
      if (E.path().extension() == ".eps")
        Files.emplace(E.path().filename().string(), ReadHostFile(E.path().string()));
  return Files;
}

TEST_F(GsPool, EverySampleAsAlone) {
  NEED_TOOLS("gs");
  ExpectSameAsAlone(Samples(), {"1", "8"});
}

// A plain file that draws a mark of its own for every trace of a file before it that it
// finds, inside its box so that its preview shows it too: a name left in userdict,
// globaldict or a font directory, operators redefined, an allocation mode, parameters, a
// save level, an open page, what global VM holds of gs's own (an entry of a dictionary,
// added or replaced, one made literal, an array's element, a string's bytes, systemdict).
const std::string Probe =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
    "10 10 20 20 rectfill\n"
    "userdict /leak known {40 0 1 1 rectfill} if\n"
    "globaldict /leak known {0 40 1 1 rectfill} if\n"
    "FontDirectory /Leak known GlobalFontDirectory /Leak known or {50 0 1 1 rectfill} if\n"
    "currentglobal {0 50 1 1 rectfill} if\n"
    "vmstatus pop pop 3 gt {60 0 1 1 rectfill} if\n"
    "currentuserparams /MaxOpStack get 1000 eq {0 60 1 1 rectfill} if\n"
    "/showpage load type /operatortype ne /showpage load type /arraytype ne and "
    "{70 0 1 1 rectfill} if\n"
    "/Helvetica findfont /FontName get /Helvetica ne {0 70 1 1 rectfill} if\n"
    "currentpagedevice /PageSize get 0 get 100 lt {80 0 1 1 rectfill} if\n"
    "level2dict /leak known {0 80 1 1 rectfill} if\n"
    "buildfontdict 3 get /leak eq {90 0 1 1 rectfill} if\n"
    "buildfontdict 1 get xcheck not {0 90 1 1 rectfill} if\n"
    "EncodingDirectory /.GS_extended_SymbolEncoding get 0 get /leak eq {90 90 1 1 rectfill} if\n"
    ".rfnstring 8000 4 getinterval (leak) eq {80 80 1 1 rectfill} if\n"
    "32 /FontType resourcestatus {pop pop} {70 70 1 1 rectfill} ifelse\n";

std::string Eps(const std::string& Body) {
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n5 5 10 10 rectfill\n" + Body + "\n";
}

TEST_F(GsPool, NoFileReachesTheNext) {
  NEED_TOOLS("gs");
  const std::vector<std::string> Hostile = {
      "/showpage {} def /setpagedevice {pop} def /leak 1 def",
      "systemdict /showpage {} put",
      "userdict /rectfill {pop pop pop pop} put /leak true def",
      "save save /leak 1 def",
      "true 0 startjob pop /leak 1 def",
      "serverdict begin 0 exitserver /leak 1 def",
      "<< /PageSize [20 20] /PageOffset [7 7] >> setpagedevice copypage erasepage /leak 1 def",
      "systemdict /setpagedevice get << /PageSize [20 20] >> exch exec initgraphics clear",
      "<< /MaxOpStack 1000 >> setuserparams",
      "<< /MaxFontCache 100000 >> setsystemparams",
      "true setglobal /leak 1 def globaldict /leak 1 put",
      "true setglobal /Leak << /FontType 3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] "
      "/Encoding StandardEncoding /BuildChar {pop pop} >> definefont pop false setglobal",
      "true setglobal /Helvetica << /FontType 3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] "
      "/Encoding StandardEncoding /BuildChar {pop pop} /FontName /Fake >> definefont pop",
      "quit",
      "systemdict /quit get exec",
      "/undefinedname",
      "stop",
      "exit",
      "{} loop",
      "currentfile closefile\n20\n{/leak 1 def}",
      "gsave 0 0 1000 1000 rectclip",
      // The page's device: its size through gs's own procedures, its halftone, a raster of
      // the file's own on standard output.
      "a4 11x17",
      "userdict /FIXEDMEDIA false put a4 letter",
      "<< /HalftoneType 3 /Width 1 /Height 1 /Thresholds <ff> >> sethalftone",
      "(P6\\n100 100\\n255\\n) print 30000 {(\\377) print} repeat flush",
      "(/dev/stdout) (w) file (P6\\n100 100\\n255\\n) writestring",
      // What global VM holds, which no restore undoes.
      "level2dict /leak 1 put",
      "buildfontdict 3 /leak put",
      "buildfontdict 1 2 copy get cvlit put",
      "EncodingDirectory /.GS_extended_SymbolEncoding get 0 /leak put",
      ".rfnstring 8000 (leak) putinterval",
      // gs's own procedures change systemdict for a printer driver's output.
      "%%Creator: PScript5.dll Version 5.2.2",
  };
  std::map<std::string, std::string> Files;
  for (std::size_t I = 0; I < Hostile.size(); ++I) {
    const std::string N = std::to_string(10 + I);
    Files["a" + N + "h.eps"] = Eps(Hostile[I]);
    Files["a" + N + "p.eps"] = Probe;
  }
  Env["VOKT_GS_TIMEOUT"] = "1";
  ExpectSameAsAlone(Files, {"1", "3"});
  // A file that forges the lines of a result gets its marks' box; one that reads what follows
  // it on standard input is refused; neither reaches the file after it.
  Fill({{"a1h.eps", Eps("(%%HiResBoundingBox: 1 2 3 4\\n) print (%%BoundingBox: 1 2 3 4\\n) "
                        "print flush (%stderr) (w) file (%%HiResBoundingBox: 1 2 3 4\\n) "
                        "writestring")},
        {"a1p.eps", Probe},
        {"a2h.eps", Eps("(%stdin) (r) file dup 100 string readstring pop pop closefile")},
        {"a2p.eps", Probe}});
  Env["VOKT_JOBS"] = "1";
  const RunResult R = Vokt({"*.eps", "/a"});
  Env.erase("VOKT_JOBS");
  Env.erase("VOKT_GS_TIMEOUT");
  const std::string Probed = "  %%BoundingBox: 0 0 100 100 becomes 9 9 31 31\r\n";
  EXPECT_EQ(WithoutPlaces(R.Out), Banner() +
                                      "Rewriting C:\\WORK\\A1H.EPS\r\n"
                                      "  %%BoundingBox: 0 0 50 50 becomes 4 4 16 16\r\n"
                                      "Rewriting C:\\WORK\\A1P.EPS\r\n" +
                                      Probed + "Rewriting C:\\WORK\\A2P.EPS\r\n" + Probed);
  EXPECT_EQ(Lines(R.Err).size(), 1u) << R.Err;
  EXPECT_NE(R.Err.find("C:\\WORK\\A2H.EPS: bounding box not changed\r\n"), std::string::npos)
      << R.Err;
}

// Files that use fonts, base fonts that the workers load ahead among them, give what they
// give alone, /V's findings included, whatever ran on their worker before them.
TEST_F(GsPool, FilesWithFontsAsAlone) {
  NEED_TOOLS("gs");
  const std::string ReEncoded =
      "/Helvetica findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} "
      "forall /Encoding ISOLatin1Encoding def currentdict end /H-ISO exch definefont pop /H-ISO "
      "12 selectfont 10 30 moveto (x) show";
  const std::vector<std::string> Fonts = {
      "/Helvetica findfont 24 scalefont setfont 12 20 moveto (Hello) show",
      "/Times-Roman 12 selectfont 10 10 moveto (T) show /Courier-Bold 12 selectfont (C) show",
      ReEncoded,
      "/C0 /Identity-H [/Helvetica] composefont pop /Symbol /Font findresource pop",
      "/ArialMT findfont 10 scalefont setfont 10 10 moveto (A) show",
      "true setglobal /Times-Bold findfont pop false setglobal",
      "errordict /typecheck {initmatrix stop} put {/F 1 definefont} stopped pop /Symbol findfont",
      "errordict /typecheck {stop} put /Palatino-Italic 10 selectfont 10 10 moveto (P) show",
  };
  std::map<std::string, std::string> Files;
  for (std::size_t I = 0; I < Fonts.size(); ++I)
    for (const char* Copy : {"a", "b"})
      Files[Copy + std::to_string(10 + I) + ".eps"] = Eps(Fonts[I]);
  ExpectSameAsAlone(Files, {"1", "3"});
}

// Previews of every kind and at other resolutions, of boxes of every size and place (one
// raster too large for a worker to hold among them), are those of a gs of their own: each
// job's page, halftone and translation are its own, whatever the page before it was.
TEST_F(GsPool, PreviewsOfEveryKindAsAlone) {
  NEED_TOOLS("gs");
  const std::vector<std::string> Boxes = {"0 0 50 50",  "-30 -20 17 9", "100 200 433 211",
                                          "5 5 6 300",  "0 0 50 50",    "-700 -10 0 700",
                                          "12 34 56 78"};
  std::map<std::string, std::string> Files;
  for (std::size_t I = 0; I < Boxes.size(); ++I)
    Files["p" + std::to_string(10 + I) + ".eps"] =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " + Boxes[I] +
        "\n1 0 0 setrgbcolor -1000 -1000 moveto 1000 1000 lineto 3 setlinewidth stroke "
        "0.5 setgray -700 -20 690 40 rectfill 30 30 20 0 360 arc fill 0 0 1 setrgbcolor /Helvetica "
        "findfont 9 scalefont setfont 1 1 moveto (grey) show\n";
  ExpectSameAsAlone(Files, {"1", "3"}, {"/r4 /p100", "/rw /p37", "/r6u /p300"});
}

// A batch's files run on its workers, not in a gs each, but for its last files: a worker
// started for them would cost more than it saves. A batch too small to give each lane two
// files starts no worker at all.
TEST_F(GsPool, WorkersServeAllButTheLastFiles) {
  NEED_TOOLS("gs");
  const struct {
    int Files;
    std::size_t AtMost, AtLeast; // the gs processes seen, the check of its version among them
  } Cases[] = {{14, 1 + 2 + 4, 3}, {3, 1 + 3, 3}}; // the short check may end unseen
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Files);
    std::map<std::string, std::string> Files;
    for (int I = 10; I < 10 + Case.Files; ++I)
      Files["f" + std::to_string(I) + ".eps"] = Eps("0 1 1500000 {pop} for");
    Fill(Files);
    Env["VOKT_JOBS"] = "2";
    Process P(VoktLaunch({"*.eps", "/a"}));
    std::set<pid_t> Seen;
    (void)WaitUntil(
        [&] {
          for (pid_t Gs : ProcessesOf(Env["VOKT_DRIVE_C"]))
            Seen.insert(Gs);
          siginfo_t Info{};
          return waitid(P_PID, static_cast<id_t>(P.Pid()), &Info, WEXITED | WNOHANG | WNOWAIT) ==
                     0 &&
                 Info.si_pid != 0;
        },
        60, 5);
    const RunResult R = P.Finish();
    Env.erase("VOKT_JOBS");
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_LE(Seen.size(), Case.AtMost);
    EXPECT_GE(Seen.size(), Case.AtLeast);
  }
}

TEST_F(GsPool, AWorkerKilledTakesNoFileWithIt) {
  NEED_TOOLS("gs");
  // Files that keep their workers busy for a while, so that the kill finds one mid-file.
  std::map<std::string, std::string> Files;
  for (int I = 10; I < 22; ++I)
    Files["f" + std::to_string(I) + ".eps"] =
        Eps("0 1 2000000 {pop} for " + std::to_string(I) + " 0 1 1 rectfill");
  for (const std::string Action : {"/a", "/v", "/r"}) {
    SCOPED_TRACE(Action);
    std::map<std::string, std::string> Expected;
    const RunResult One = Alone(Files, Action, Expected);
    Fill(Files);
    Env["VOKT_JOBS"] = "3";
    Process P(VoktLaunch(ActionArgs(Action, "*.eps")));
    // The workers, busy: one that has used CPU time is in the middle of a file.
    pid_t Busy = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (pid_t W : ProcessesOf(Env["VOKT_DRIVE_C"]))
            if (CpuTicks(W) > 5)
              Busy = W;
          return Busy > 0;
        },
        30, 20));
    kill(Busy, SIGKILL);
    const RunResult R = P.Finish();
    Env.erase("VOKT_JOBS");
    EXPECT_EQ(WithoutPlaces(R.Out), One.Out);
    EXPECT_EQ(R.Err, One.Err);
    EXPECT_EQ(R.Status, One.Status);
    ExpectSameFiles(Work(), Expected);
    EXPECT_TRUE(ProcessesOf(Env["VOKT_DRIVE_C"]).empty());
  }
}

} // namespace
