// How a file runs in gs: the operators an EPS must not use counted however the file reaches
// them, marks measured wherever they lie, the file's own page operators doing nothing, and
// results that no file can forge, for /A, /V and /B /R alike.

#include "tests/e2e/render_support.h"
#include "tests/e2e/tools.h"

#include <filesystem>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The operators that an EPS must not use, as the check names them.
constexpr std::size_t ProhibitedOperatorCount = 17;

const std::string Head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n";

class GsFraming : public E2E {
protected:
  void SetUp() override {
    E2E::SetUp();
    if (!MissingToolsOf({"gs"}).empty())
      SKIP_TEST("missing: gs");
  }

  // The findings of /V on one file, between its "Checking" line and the count.
  std::string Findings(const std::string& Source, int& Status) {
    Put(C("work/fig.eps"), Source);
    const RunResult R = Vokt({"fig", "/v"});
    Status = R.Status;
    const std::string From = "Checking C:\\WORK\\FIG.EPS\r\n";
    const std::size_t At = R.Out.find(From);
    const std::size_t End = R.Out.find("1 file checked");
    if (At == std::string::npos || End == std::string::npos)
      return "(no report) " + R.Out + R.Err;
    return R.Out.substr(At + From.size(), End - At - From.size());
  }

  // The exact box that /A writes, or what it said instead.
  std::string ExactOf(const std::string& Source) {
    Put(C("work/fig.eps"), Source);
    const RunResult R = Vokt({"fig", "/a"});
    const std::string Out = Get(C("work/fig.eps"));
    const std::string Key = "%%HiResBoundingBox: ";
    const std::size_t At = Out.find(Key);
    if (!R.Err.empty() || At == std::string::npos)
      return R.Err;
    return Out.substr(At + Key.size(), Out.find('\n', At) - At - Key.size());
  }
};

// Every prohibited operator counts, however the file finds it: by name, through systemdict,
// load, get or bind, on a dictionary stack of systemdict, and inside a save that the file
// undoes itself (the common EPSsave wrapper among them).
TEST_F(GsFraming, TheCheckCountsEveryCallHoweverItIsReached) {
  const char* const Ways[] = {
      "%s",
      "systemdict /%s get exec",
      "/%s load exec",
      "{%s} bind exec",
      "systemdict begin %s end",
      "save /S exch def %s S restore",
      "/EPSsave save def %s EPSsave restore",
      "userdict /%s undef %s",
  };
  // Every operator, with what it takes before it and what it leaves after it.
  struct Op {
    const char* Name;
    const char* Before;
    const char* After;
  } const Ops[] = {
      {"banddevice", "0 0 0 0 ", ""},
      {"clear", "", ""},
      {"cleardictstack", "", ""},
      {"copypage", "", ""},
      {"erasepage", "", ""},
      {"exitserver", "0 ", ""},
      {"framedevice", "0 0 0 0 ", ""},
      {"grestoreall", "", ""},
      {"initclip", "", ""},
      {"initgraphics", "", ""},
      {"initmatrix", "", ""},
      {"quit", "", ""},
      {"renderbands", "{} ", ""},
      // Left global, so that neither is a pair that restores the mode.
      {"setglobal", "true ", ""},
      {"setpagedevice", "<< >> ", ""},
      {"setshared", "true ", ""},
      {"startjob", "true () ", " pop"},
  };
  static_assert(std::size(Ops) == ProhibitedOperatorCount);
  for (const char* Way : Ways) {
    SCOPED_TRACE(Way);
    std::string Body, Want;
    for (const Op& O : Ops) {
      std::string Call = Way;
      for (std::size_t At; (At = Call.find("%s")) != std::string::npos;)
        Call.replace(At, 2, O.Name);
      // cleardictstack ends the dictionary that the way began itself.
      if (Call == "systemdict begin cleardictstack end")
        Call = "systemdict begin cleardictstack";
      Body += O.Before + Call + O.After + "\n";
      // A restore of the file's own takes the allocation mode back: a warning only.
      const std::string Mode = O.Name;
      if ((Mode == "setglobal" || Mode == "setshared") &&
          std::string_view(Way).find("restore") != std::string_view::npos)
        Want += "  warning: " + Mode + " called 1 time, in pairs that restore the old value\r\n";
      else
        Want += "  error: prohibited operator " + Mode + " called 1 time\r\n";
    }
    int Status = 0;
    EXPECT_EQ(Findings(Head + Body + "0 0 100 100 rectfill\n", Status), Want);
    EXPECT_EQ(Status, 1);
  }
  // gs's own procedures in systemdict hold the operators too: the file cannot read them out.
  const std::string Dig =
      "/found null def systemdict {exch pop dup type dup /arraytype eq exch /packedarraytype eq "
      "or {dup rcheck {{dup type /operatortype eq {dup 40 string cvs (setpagedevice) eq {/found "
      "exch def} {pop} ifelse} {pop} ifelse} forall} {pop} ifelse} {pop} ifelse} forall "
      "found null ne {200 200 10 10 rectfill << >> found exec} if\n";
  {
    int Status = 0;
    EXPECT_EQ(Findings(Head + Dig + "0 0 100 100 rectfill\n", Status), "");
    EXPECT_EQ(Status, 0);
  }
  // A call made many times, and one in a procedure that the file runs after a restore.
  int Status = 0;
  EXPECT_EQ(Findings(Head + "/p {initmatrix} def save 5 {p} repeat restore save p restore\n"
                            "0 0 100 100 rectfill\n",
                     Status),
            "  error: prohibited operator initmatrix called 6 times\r\n");
}

// gs's own font and resource operators call setglobal as they load a font for the file:
// those calls are gs's, not the file's. The file's text is measured as gs measures it alone.
TEST_F(GsFraming, WhatGsDoesForTheFileIsNotCounted) {
  const char* const Valid[] = {
      "/Helvetica findfont 24 scalefont setfont 12 20 moveto (Hello) show",
      "/Times-Roman 12 selectfont 10 10 moveto (Times) show /Courier-Bold 12 selectfont (C) "
      "show /Symbol findfont 10 scalefont setfont (abc) show",
      "/NewCenturySchlbk-Italic /Font findresource 14 scalefont setfont 5 50 moveto (N) show "
      "/Palatino-Bold /Font resourcestatus {pop pop} if",
      // A base font re-encoded and defined, as an application's prologue does.
      "/Helvetica findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} "
      "forall /Encoding ISOLatin1Encoding def currentdict end /Helvetica-ISO exch definefont "
      "pop /Helvetica-ISO 12 selectfont 10 30 moveto (\351t\351) show",
      "/MyF /Courier findfont dup length dict copy dup /FID undef /Font defineresource pop /MyF "
      "10 selectfont 10 60 moveto (x) show /MyF /Font undefineresource",
      // A CID-keyed font and a composite font made of a CMap and base fonts.
      "/ArtifexBullet /CIDFont findresource pop /AB /Identity-H [/ArtifexBullet /CIDFont "
      "findresource] composefont pop /AB 20 selectfont 10 10 moveto <0001> show",
      "/C0 /Identity-H [/Bookman-Light] composefont pop /C0 10 selectfont 20 70 moveto <0024> "
      "show /Helvetica 10 selectfont (ok) show /Identity-V /CMap findresource pop /CIDInit "
      "/ProcSet findresource pop "
      "/StandardEncoding /Encoding findresource pop",
  };
  for (const char* Body : Valid) {
    SCOPED_TRACE(Body);
    const std::string Text = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
                             "%%EndComments\n" +
                             std::string(Body) + "\n";
    int Status = 1;
    EXPECT_EQ(Findings(Text + "0 0 100 100 rectfill\n", Status), "");
    EXPECT_EQ(Status, 0);
    // /A measures the text as gs alone does.
    Put(C("work/alone.eps"), Text);
    const std::string Gs = GhostscriptBox(C("work/alone.eps"));
    const std::size_t At = Gs.find("%%HiResBoundingBox: ");
    ASSERT_NE(At, std::string::npos) << Gs;
    std::istringstream In(Gs.substr(At + 20));
    std::ostringstream Want;
    Want << std::fixed << std::setprecision(3);
    for (int I = 0; I < 4; ++I) {
      double V = 0;
      In >> V;
      Want << (I == 0 ? "" : " ") << V;
    }
    EXPECT_EQ(ExactOf(Text), Want.str());
  }
}

// The file's own code never runs uncounted inside gs's operators: not as an error handler of
// its own, nor as a category that it defines, nor as a procedure that gs calls back; a stop
// out of them closes them; and once the file has called setglobal nothing of theirs is gs's.
TEST_F(GsFraming, TheFilesCodeInsideGsOperatorsStillCounts) {
  const std::string Im = "  error: prohibited operator initmatrix called 1 time\r\n";
  struct Case {
    const char* What;
    const char* Body;
    std::string Findings;
  } const Cases[] = {
      {"an error handler of the file's, inside definefont",
       "errordict /typecheck {initmatrix stop} put {/Foo 1 definefont} stopped pop", Im},
      {"a Font category of the file's, run by findfont",
       "true setglobal /Font << /FindResource {pop initmatrix 1} /ResourceStatus {pop false} "
       "/DefineResource {pop} /UndefineResource {pop} /ResourceForAll {pop pop pop} /Category "
       "/Font /InstanceType /dicttype >> /Category defineresource pop false setglobal "
       "/Times-Italic findfont pop",
       Im + "  warning: setglobal called 2 times, in pairs that restore the old value\r\n"},
      {"a procedure that resourceforall calls",
       "(StandardEncoding) {pop initmatrix} 100 string /Encoding resourceforall", Im},
      {"after a stop out of definefont", "{/Foo << >> definefont} stopped pop initmatrix", Im},
      {"a font loaded in global mode", "true setglobal /Times-Roman findfont pop false setglobal",
       "  warning: setglobal called 4 times, in pairs that restore the old value\r\n"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    int Status = 0;
    EXPECT_EQ(Findings(Head + K.Body + "\n0 0 100 100 rectfill\n", Status), K.Findings);
  }
}

// What an EPS must not be: more than one page is an error, and so is a box of real numbers,
// whose marks are still checked against it; statusdict is device-dependent, a warning.
TEST_F(GsFraming, TheCheckSaysWhatAnEpsMustNotBe) {
  const std::string Marks = "10 20 30 40 rectfill\n";
  struct Case {
    const char* What;
    std::string In;
    std::string Findings;
    int Status;
  } const Cases[] = {
      {"two pages", Head + "%%Page: 1 1\n" + Marks + "%%Page: 2 2\n" + Marks,
       "  error: 2 %%Page: comments: an EPS is one page\r\n", 1},
      {"one page, and one of an included document",
       Head + "%%Page: 1 1\n%%BeginDocument: x.eps\n%%Page: 1 1\n%%EndDocument\n" + Marks, "", 0},
      {"a box of real numbers",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 9.5 19 40.5 60.25\n%%EndComments\n" + Marks,
       "  error: %%BoundingBox takes integers; see %%HiResBoundingBox\r\n", 1},
      {"a box of real numbers that the marks overflow",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10.5 19 40.5 60.25\n%%EndComments\n" + Marks,
       "  error: %%BoundingBox takes integers; see %%HiResBoundingBox\r\n  error: marks outside "
       "the bounding box 10.500 19.000 40.500 60.250: the drawing covers 9.990 19.998 40.014 "
       "60.012\r\n",
       1},
      {"statusdict", Head + "statusdict begin end /statusdict load /product get pop\n" + Marks,
       "  warning: statusdict named 2 times (device-dependent)\r\n", 0},
      {"statusdict in a comment and a longer name only",
       Head + "% statusdict\n/mystatusdict 1 def /statusdicts 2 def\n" + Marks, "", 0},
      {"exitserver in serverdict", Head + "serverdict begin 0 exitserver end\n" + Marks,
       "  error: prohibited operator exitserver called 1 time\r\n", 1},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    int Status = 0;
    std::string Got = Findings(K.In, Status);
    // The larger declared box's warning is not what this table is about.
    if (const std::size_t At = Got.find("  warning: the bounding box 0 0 100 100");
        At != std::string::npos)
      Got.erase(At, Got.find('\n', At) + 1 - At);
    EXPECT_EQ(Got, K.Findings);
    EXPECT_EQ(Status, K.Status);
  }
}

// Marks far from the origin are measured, exactly to 130000 pt or so; a fill of the clip path
// is a page painted whole on every canvas, and marks beyond the reach are said to be.
TEST_F(GsFraming, MarksFarFromTheOriginAreMeasured) {
  struct Case {
    const char* What;
    std::string Marks;
    std::string Want; // the HiRes box, or the message
  } const Cases[] = {
      {"at +5000", "5000 5000 10 10 rectfill", "5000.000 5000.000 5010.000 5010.000"},
      {"at -5000", "-5000 -5010 10 10 rectfill", "-5000.000 -5010.000 -4990.000 -5000.000"},
      {"at +-50000", "50000 -50000 10.25 10 rectfill -50000 50000 10 10.5 rectfill",
       "-50000.000 -50000.000 50010.250 50010.500"},
      {"at +100000", "100000 99990 10 10 rectfill", "100000.000 99990.000 100010.000 100000.000"},
      {"at -100000", "-100000 -100000 10 10 rectfill",
       "-100000.000 -100000.000 -99990.000 -99990.000"},
      {"a banner of 6000 x 3000", "0 0 6000 3000 rectfill", "0.000 0.000 6000.000 3000.000"},
      {"a small mark beside a far one", "0 0 10 10 rectfill 4300 0 10 10 rectfill",
       "0.000 0.000 4310.000 10.000"},
      {"nothing at all", "", "VOKT: C:\\WORK\\FIG.EPS draws nothing: bounding box not changed\r\n"},
      {"the clip path filled", "clippath fill",
       "VOKT: C:\\WORK\\FIG.EPS paints the whole page: bounding box not changed\r\n"},
      {"the clip path filled, translated", "-90000 -90000 translate clippath fill",
       "VOKT: C:\\WORK\\FIG.EPS paints the whole page: bounding box not changed\r\n"},
      {"at +500000", "500000 0 10 10 rectfill", "500000.000 0.000 500010.000 10.000"},
      {"beyond the reach", "0 0 2000000 10 rectfill",
       "VOKT: C:\\WORK\\FIG.EPS draws beyond 1000000 pt of the origin: bounding box not "
       "changed\r\n"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    EXPECT_EQ(ExactOf(Head + K.Marks + "\n"), K.Want);
  }
  // The banner with its own box conforms; a mark at 4300 pt is outside a box of 0 0 10 10.
  int Status = 0;
  EXPECT_EQ(Findings("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 6000 3000\n%%EndComments\n"
                     "0 0 6000 3000 rectfill\n",
                     Status),
            "");
  EXPECT_EQ(Status, 0);
  EXPECT_EQ(Findings("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n"
                     "0 0 10 10 rectfill 4300 0 10 10 rectfill\n",
                     Status),
            "  error: marks outside the bounding box 0 0 10 10: the drawing covers 0.000 0.000 "
            "4310.000 10.000\r\n");
  EXPECT_EQ(Status, 1);
}

// The file's copypage and erasepage do nothing, as its showpage: the box covers the marks
// before and after them, and the preview shows them all.
TEST_F(GsFraming, TheFilesOwnPageOperatorsDoNothing) {
  NEED_TOOLS("tiffinfo");
  const std::string Marks = "0 0 10 10 rectfill %s 50 50 10 10 rectfill %t 20 30 10 10 rectfill\n";
  auto With = [&](const std::string& A, const std::string& B) {
    std::string S = Marks;
    S.replace(S.find("%s"), 2, A);
    S.replace(S.find("%t"), 2, B);
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 60 60\n%%EndComments\n" + S;
  };
  for (auto [A, B] : {std::pair{"copypage", "erasepage"},
                      {"showpage", "copypage"},
                      {"systemdict /erasepage get exec", "/copypage load exec"}}) {
    SCOPED_TRACE(std::string(A) + " " + B);
    EXPECT_EQ(ExactOf(With(A, B)).substr(0, 16), "0.000 0.000 60.0");
    Put(C("work/fig.eps"), With(A, B));
    const RunResult R = Vokt({"out", "/b", "/efig", "/r", "/p72"});
    EXPECT_EQ(R.Err, "");
    const TiffFacts T = ReadTiff(Root, SectionOf(Get(C("work/out.eps")), 20));
    ASSERT_EQ(T.Image.Error, "");
    Put(C("work/plain.eps"), With("", ""));
    const Raster Want = GsRender(C("work/plain.eps"), true, 72, 60, 60, 0, 0);
    ASSERT_EQ(Want.Error, "");
    EXPECT_EQ(T.Image.Rows, Want.Rows);
  }
}

// Files that write box lines of their own on every channel, before and after their marks,
// and read their standard input to its end, get the box of their marks or a refusal.
TEST_F(GsFraming, NoFileForgesItsResult) {
  NEED_TOOLS("tiffinfo");
  const std::string Lines = "(%%BoundingBox: 1 2 3 4\\n%%HiResBoundingBox: 1 2 3 4\\n)";
  const std::string Forge = "/L " + Lines +
                            " def L print flush (%stderr) (w) file dup L writestring flushfile "
                            "(%stdout) (w) file dup L writestring flushfile "
                            "/F (%stderr) (w) file /NullEncode filter def F L writestring ";
  const std::string Marks = "10 20 30 40 rectfill\n";
  const std::string Sources[] = {
      Head + Forge + "\n" + Marks,
      Head + Marks + Forge + "\n",
      Head + Marks + Forge + " showpage " + Forge + "\n",
      Head + Marks + Forge + " {currentfile 1000 string readstring not {pop exit} if pop} loop\n" +
          Lines + " print\n%%HiResBoundingBox: 5 6 7 8\n",
      Head + Marks + Forge + " (%stdin) (r) file dup 100000 string readstring pop pop closefile\n",
  };
  const std::string Exact = ExactOf(Head + Marks);
  ASSERT_EQ(Exact.substr(0, 6), "9.990 ");
  int Status = 0;
  const std::string Found = Findings(Head + Marks, Status);
  ASSERT_NE(Found.find("warning: the bounding box 0 0 100 100 is more than 1 pt"),
            std::string::npos);
  for (const std::string& S : Sources) {
    SCOPED_TRACE(S);
    EXPECT_EQ(ExactOf(S), Exact);
    EXPECT_EQ(Findings(S, Status), Found);
    EXPECT_EQ(Status, 0);
    Put(C("work/fig.eps"), S);
    const RunResult R = Vokt({"out", "/b", "/efig", "/r", "/p72"});
    EXPECT_EQ(R.Err, "");
    const TiffFacts T = ReadTiff(Root, SectionOf(Get(C("work/out.eps")), 20));
    ASSERT_EQ(T.Image.Error, "");
    Put(C("work/plain.eps"), Head + Marks);
    const Raster Want = GsRender(C("work/plain.eps"), true, 72, 100, 100, 0, 0);
    EXPECT_EQ(T.Image.Rows, Want.Rows);
  }
}

// What became of gs reads the same in every action that runs it: /A and /B /A add what they
// leave as it was, /V makes it a finding, /B /R says it alone.
TEST_F(GsFraming, EveryActionTellsWhatBecameOfGsInTheSameWords) {
  // A stand-in for gs that answers --version, reads its input to the end, then does Body.
  auto StandIn = [&](const std::string& Body) {
    std::string Path = Root + "/gs-stand-in";
    WriteHostFile(Path, "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 10.00.0; exit 0; fi\n"
                        "while read -r L; do :; done\n" +
                            Body + "\n");
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all);
    return Path;
  };
  struct Case {
    const char* What;
    std::string Marks;
    std::string Gs; // a stand-in's body, or empty for the real gs
    std::string Timeout;
    std::string Told;   // what the measuring actions say
    std::string Render; // what /B /R says, or empty when it renders
  } const Cases[] = {
      {"a PostScript error", "foo", "", "",
       "Ghostscript error in C:\\WORK\\FIG.EPS: /undefined in foo",
       "Ghostscript error in C:\\WORK\\FIG.EPS: /undefined in foo"},
      {"a crash", "", "kill -SEGV $$", "", "Ghostscript ended by signal 11 on C:\\WORK\\FIG.EPS",
       "Ghostscript ended by signal 11 on C:\\WORK\\FIG.EPS"},
      {"a time-out", "{} loop", "", "1", "Ghostscript stopped after 1 seconds on C:\\WORK\\FIG.EPS",
       "Ghostscript stopped after 1 seconds on C:\\WORK\\FIG.EPS"},
      {"gs that says nothing", "", "exit 0", "",
       "Ghostscript gave no bounding box for C:\\WORK\\FIG.EPS",
       "Ghostscript gave a short raster for C:\\WORK\\FIG.EPS"},
      {"the clip path filled", "clippath fill", "", "", "C:\\WORK\\FIG.EPS paints the whole page",
       ""},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    const std::string In = Head + K.Marks + "\n";
    Env.erase("VOKT_GS");
    Env.erase("VOKT_GS_TIMEOUT");
    if (!K.Gs.empty())
      Env["VOKT_GS"] = StandIn(K.Gs);
    if (!K.Timeout.empty())
      Env["VOKT_GS_TIMEOUT"] = K.Timeout;
    Put(C("work/fig.eps"), In);
    EXPECT_EQ(Vokt({"fig", "/a"}).Err, "VOKT: " + K.Told + ": bounding box not changed\r\n");
    EXPECT_EQ(Get(C("work/fig.eps")), In);
    EXPECT_EQ(Vokt({"out", "/b", "/efig", "/a", "/r"}).Err,
              "VOKT: " + K.Told + ": nothing built\r\n");
    const RunResult V = Vokt({"fig", "/v"});
    EXPECT_NE(V.Out.find("\r\n  error: " + K.Told + "\r\n"), std::string::npos) << V.Out;
    EXPECT_EQ(V.Status, 1);
    const RunResult R = Vokt({"out", "/b", "/efig", "/r"});
    EXPECT_EQ(R.Err, K.Render.empty() ? "" : "VOKT: " + K.Render + "\r\n");
    EXPECT_EQ(HostFileExists(C("work/out.eps")), K.Render.empty());
    std::filesystem::remove(C("work/out.eps"));
  }
}

} // namespace
