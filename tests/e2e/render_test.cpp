// Previews rendered by Ghostscript (/R, /P): the pixels are gs's own for the box, the
// files are read by epstool, libtiff and libwmf, runs repeat to the byte, and every way that
// gs can fail or be abused ends the work on that file with nothing left behind: no
// destination, no temporary folder, no gs running.

#include "tests/e2e/render_support.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A figure with text, colours, a thin line and a grey ramp, which the anti-aliasing and
// the threshold both change.
const std::string Figure = R"(%!PS
/Times-Roman findfont 18 scalefont setfont
30 40 moveto (Preview 19) show
1 0 0 setrgbcolor 20 20 moveto 180 110 lineto 0.3 setlinewidth stroke
0 0.5 1 setrgbcolor 120 30 40 30 rectfill
0 1 9 { dup 0.1 mul setgray 10 mul 25 add 80 10 10 rectfill } for
showpage
)";

struct Kind {
  const char* Switch;
  const char* Name;
  bool Tiff;
  bool Rgb;
};
const Kind Kinds[] = {
    {"/r", "6P", true, true},
    {"/r6u", "6U", true, true},
    {"/r4", "4", true, false},
    {"/rw", "W", false, true},
};

class Render : public E2E {
protected:
  void SetUp() override {
    E2E::SetUp();
    Tmp = Root + "/tmp";
    fs::create_directory(Tmp);
    Env["TMPDIR"] = Tmp;
  }

  // The box of an EPS file's header, as four numbers.
  static std::array<long, 4> BoxOf(const std::string& Eps) {
    std::array<long, 4> B{};
    std::size_t At = Eps.find("%%BoundingBox:");
    if (At != std::string::npos)
      std::sscanf(Eps.c_str() + At + 14, "%ld %ld %ld %ld", &B[0], &B[1], &B[2], &B[3]);
    return B;
  }

  // Nothing of a run is left: no temporary folder, no gs.
  void ExpectNothingLeft() {
    EXPECT_TRUE(fs::is_empty(Tmp)) << "a temporary folder is left";
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(Env["VOKT_DRIVE_C"]).empty(); }, 5))
        << "gs is left running";
  }

  // A stand-in for gs: a shell script that answers --version and then does Body.
  std::string StandIn(const std::string& Name, const std::string& Body) {
    const std::string Path = Root + "/" + Name;
    WriteHostFile(Path, "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 10.00.0; exit 0; fi\n" +
                            Body + "\n");
    fs::permissions(Path, fs::perms::owner_all);
    return Path;
  }

  std::string Tmp;
};

TEST_F(Render, EveryKindIsGhostscriptsOwnRenderOfTheBox) {
  NEED_TOOLS("gs", "epstool", "tiffinfo", "wmf2svg", "dot");
  const std::string Made = Eps2Write(Root, Figure);
  ASSERT_FALSE(Made.empty());
  const RunResult Dot = RunProgram(ToolPath("dot"), {"-Teps"}, Root, {},
                                   "digraph { rankdir=LR; a -> b -> c; a -> c [color=red] }");
  ASSERT_EQ(Dot.Status, 0);
  // The eps2write figure once more with its box deferred to the trailer.
  std::string AtEnd = Made;
  const std::array<long, 4> MadeBox = BoxOf(Made);
  const std::string BoxLine = "%%BoundingBox: " + std::to_string(MadeBox[0]) + " " +
                              std::to_string(MadeBox[1]) + " " + std::to_string(MadeBox[2]) + " " +
                              std::to_string(MadeBox[3]);
  AtEnd.replace(AtEnd.find(BoxLine), BoxLine.size(), "%%BoundingBox: (atend)");
  AtEnd += "%%Trailer\n" + BoxLine + "\n%%EOF\n";
  struct Source {
    const char* What;
    std::string Bytes;
    std::array<long, 4> Box;
  } const Sources[] = {
      {"eps2write", Made, MadeBox},
      {"graphviz", Dot.Out, BoxOf(Dot.Out)},
      {"eps2write, box at the end", AtEnd, MadeBox},
  };
  for (const Source& S : Sources) {
    Put(C("work/fig.eps"), S.Bytes);
    for (const Kind& K : Kinds) {
      for (int Dpi : {72, 300}) {
        SCOPED_TRACE(std::string(S.What) + " " + K.Switch + " " + std::to_string(Dpi));
        const long W = ((S.Box[2] - S.Box[0]) * Dpi + 71) / 72;
        const long H = ((S.Box[3] - S.Box[1]) * Dpi + 71) / 72;
        const RunResult R = Vokt({"out", "/b", "/efig", K.Switch, "/p" + std::to_string(Dpi)});
        EXPECT_EQ(R.Status, 0);
        EXPECT_EQ(R.Err, "");
        const std::string Out = Get(C("work/out.eps"));
        const std::string PS = SectionOf(Out, 4);
        const std::string Preview = SectionOf(Out, K.Tiff ? 20 : 12);
        EXPECT_EQ(PS, S.Bytes);
        EXPECT_EQ(SectionOf(Out, K.Tiff ? 12 : 20), "");
        EXPECT_EQ(R.Out, Banner() +
                             "Building C:\\WORK\\OUT.EPS\r\n"
                             "Reading PostScript section from C:\\WORK\\FIG.EPS\r\n" +
                             Stars(S.Bytes.size()) + "Rendering " + (K.Tiff ? "TIFF" : "WMF") +
                             " section from C:\\WORK\\FIG.EPS (" + K.Name + ", " +
                             std::to_string(W) + " x " + std::to_string(H) + " at " +
                             std::to_string(Dpi) + " dpi)\r\n" + Stars(Preview.size()));

        const Raster Want = GsRender(C("work/fig.eps"), K.Rgb, Dpi, W, H, S.Box[0], S.Box[1]);
        ASSERT_EQ(Want.Error, "");
        Raster Got;
        if (K.Tiff) {
          const TiffFacts T = ReadTiff(Root, Preview);
          Got = T.Image;
          EXPECT_EQ(T.Compression, K.Name == std::string("6P") ? 32773u : 1u);
          EXPECT_EQ(T.Photometric, K.Rgb ? 2u : 0u); // RGB, or WhiteIsZero
          EXPECT_EQ(T.BitsPerSample, K.Rgb ? 8u : 1u);
          EXPECT_EQ(T.XResolution, static_cast<float>(Dpi));
          EXPECT_EQ(T.YResolution, static_cast<float>(Dpi));
          EXPECT_EQ(T.ResolutionUnit, 2u); // inch
          EXPECT_FALSE(T.HasDateTime);
          EXPECT_FALSE(T.HasSoftware);
          const RunResult Info = RunProgram(ToolPath("tiffinfo"), {Root + "/read.tif"}, Root, {});
          EXPECT_EQ(Info.Status, 0) << Info.Err;
          EXPECT_EQ(Info.Err, "");
        } else {
          const WmfFacts F = ReadWmf(Preview);
          Got = F.Image;
          EXPECT_EQ(F.Inch, static_cast<unsigned>(Dpi));
          EXPECT_LE(F.LargestRecord, 65536u);
          WriteHostFile(Root + "/read.wmf", Preview);
          const RunResult Svg = RunProgram(
              ToolPath("wmf2svg"), {"-o", Root + "/read.svg", Root + "/read.wmf"}, Root, {});
          EXPECT_EQ(Svg.Status, 0) << Svg.Err;
          EXPECT_NE(Get(Root + "/read.svg").find("<image"), std::string::npos);
        }
        EXPECT_EQ(Got.Error, "");
        EXPECT_EQ(Got.Width, W);
        EXPECT_EQ(Got.Height, H);
        EXPECT_TRUE(Got.Rows == Want.Rows) << "the pixels differ from gs's own";

        const RunResult Dump =
            RunProgram(ToolPath("epstool"), {"--dump", C("work/out.eps")}, Root, {});
        EXPECT_EQ(Dump.Status, 0) << Dump.Err;
        EXPECT_NE(Dump.Out.find(K.Tiff ? "preview type TIFF" : "preview type Windows MetaFile"),
                  std::string::npos)
            << Dump.Out;

        // Run after run, the same bytes.
        EXPECT_EQ(Vokt({"again", "/b", "/efig", K.Switch, "/p" + std::to_string(Dpi)}).Status, 0);
        EXPECT_TRUE(Get(C("work/again.eps")) == Out);
      }
    }
  }
  ExpectNothingLeft();
}

// A page wider than one bitmap record can hold goes in tiles of columns; each record stays
// under 64 KiB and the tiles together are gs's raster.
TEST_F(Render, AWideWmfPreviewGoesInTilesOfRecordsUnder64KiB) {
  NEED_TOOLS("gs");
  Put(C("work/wide.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 5000 6\n%%EndComments\n"
                          "1 0 0 setrgbcolor 0 0 moveto 5000 6 lineto stroke\n"
                          "0 0 1 setrgbcolor 2400 0 200 6 rectfill\n");
  const RunResult R = Vokt({"out", "/b", "/ewide", "/rw", "/p300"});
  EXPECT_EQ(R.Err, "");
  const WmfFacts F = ReadWmf(SectionOf(Get(C("work/out.eps")), 12));
  EXPECT_EQ(F.Image.Error, "");
  EXPECT_EQ(F.Image.Width, 20834);
  EXPECT_LE(F.LargestRecord, 65536u);
  const Raster Want = GsRender(C("work/wide.eps"), true, 300, 20834, 25, 0, 0);
  ASSERT_EQ(Want.Error, "");
  EXPECT_TRUE(F.Image.Rows == Want.Rows);
}

TEST_F(Render, ADosEpsSourceGivesItsPostScriptAndLosesItsOldPreviews) {
  NEED_TOOLS("gs", "epstool");
  const std::string Old = ReadHostFile(MadeSamples() + "/epstool-drawing-tiff6p.eps");
  Put(C("work/old.eps"), Old);
  const RunResult R = Vokt({"new", "/b", "/eold", "/rw"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Err, "");
  EXPECT_NE(R.Out.find("Taking the PostScript section of C:\\WORK\\OLD.EPS\r\n"),
            std::string::npos);
  const std::string New = Get(C("work/new.eps"));
  EXPECT_TRUE(SectionOf(New, 4) == SectionOf(Old, 4));
  EXPECT_EQ(SectionOf(New, 20), ""); // the old TIFF is not copied
  EXPECT_EQ(ReadWmf(SectionOf(New, 12)).Image.Error, "");
  EXPECT_EQ(RunProgram(ToolPath("epstool"), {"--dump", C("work/new.eps")}, Root, {}).Status, 0);
}

TEST_F(Render, ARenderedPreviewGoesBesideTheUsersOwnAndNotInstead) {
  NEED_TOOLS("gs");
  Put(C("work/fig.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n%%EndComments\n"
                         "0 0 10 10 rectfill\n");
  Put(C("work/logo.wmf"), Pattern(5000, 'w'));
  Put(C("work/logo.tif"), Pattern(50, 't'));
  const RunResult R = Vokt({"out", "/b", "/efig", "/r", "/wlogo"});
  EXPECT_EQ(R.Err, "");
  const std::string Out = Get(C("work/out.eps"));
  EXPECT_EQ(SectionOf(Out, 12), Pattern(5000, 'w'));
  EXPECT_EQ(ReadTiff(Root, SectionOf(Out, 20)).Image.Width, 20);
  const RunResult Wmf = Vokt({"out2", "/b", "/efig", "/rw", "/tlogo"});
  EXPECT_EQ(SectionOf(Get(C("work/out2.eps")), 20), Pattern(50, 't'));
  EXPECT_EQ(ReadWmf(SectionOf(Get(C("work/out2.eps")), 12)).Image.Width, 20);

  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  } const Both[] = {
      {{"x", "/b", "/efig", "/r", "/tlogo"},
       "VOKT: the TIFF section comes from /T or /R, not both\r\n"},
      {{"x", "/b", "/efig", "/r4", "/t"},
       "VOKT: the TIFF section comes from /T or /R, not both\r\n"},
      {{"x", "/b", "/efig", "/rw", "/wlogo"},
       "VOKT: the WMF section comes from /W or /R, not both\r\n"},
  };
  for (const Case& K : Both) {
    SCOPED_TRACE(K.Args[3]);
    const RunResult B = Vokt(K.Args);
    EXPECT_EQ(B.Out, Banner());
    EXPECT_EQ(B.Err, K.Err);
    EXPECT_FALSE(HostFileExists(C("work/x.eps")));
  }
}

// A rendered build onto its own source, or onto any file that exists, rewrites it as /s
// does: mode kept, and a failed render leaves it as it was.
TEST_F(Render, ABuildOntoAnExistingFileRewritesItInPlace) {
  NEED_TOOLS("gs");
  const std::string Good =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 30 20\n%%EndComments\n0 0 10 10 rectfill\n";
  Put(C("work/fig.eps"), Good);
  fs::permissions(C("work/fig.eps"), fs::perms::owner_read | fs::perms::owner_write);
  const RunResult R = Vokt({"fig", "/b", "/efig", "/r"});
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(R.Out.substr(Banner().size()),
            "Building C:\\WORK\\FIG.EPS\r\n"
            "Reading PostScript section from C:\\WORK\\FIG.EPS\r\n*\r\n"
            "Rendering TIFF section from C:\\WORK\\FIG.EPS "
            "(6P, 30 x 20 at 72 dpi)\r\n*\r\n");
  const std::string Built = Get(C("work/fig.eps"));
  EXPECT_EQ(SectionOf(Built, 4), Good);
  EXPECT_EQ(ReadTiff(Root, SectionOf(Built, 20)).Image.Width, 30);
  EXPECT_EQ(fs::status(C("work/fig.eps")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Once more, now from its own binary part, with the other preview: the TIFF goes.
  const RunResult Again = Vokt({"fig", "/b", "/efig", "/rw"});
  EXPECT_NE(Again.Out.find("Taking the PostScript section of C:\\WORK\\FIG.EPS"),
            std::string::npos);
  const std::string Rebuilt = Get(C("work/fig.eps"));
  EXPECT_EQ(SectionOf(Rebuilt, 4), Good);
  EXPECT_EQ(SectionOf(Rebuilt, 20), "");
  EXPECT_EQ(ReadWmf(SectionOf(Rebuilt, 12)).Image.Width, 30);

  // A failed render, onto the source or onto another file that exists: both stay.
  const std::string Bad = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 30 20\nfoo\n";
  Put(C("work/bad.eps"), Bad);
  Put(C("work/other.eps"), "the other file");
  for (const char* Dest : {"bad", "other"}) {
    SCOPED_TRACE(Dest);
    const RunResult F = Vokt({Dest, "/b", "/ebad", "/r"});
    EXPECT_EQ(F.Err, "VOKT: Ghostscript error in C:\\WORK\\BAD.EPS: /undefined in foo\r\n");
    EXPECT_EQ(Get(C("work/bad.eps")), Bad);
    EXPECT_EQ(Get(C("work/other.eps")), "the other file");
    EXPECT_FALSE(HostFileExists(C("work/bad.$$$")));
    EXPECT_FALSE(HostFileExists(C("work/other.$$$")));
  }
  ExpectNothingLeft();
}

TEST_F(Render, WhatGhostscriptCannotRenderLeavesNothingBehind) {
  NEED_TOOLS("gs");
  const std::string Head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n";
  // The stand-ins run confined as gs does: their shell executes nothing else, so they use
  // its built-in commands alone. This one reads its input to the end.
  const std::string Drain = "while read -r L; do :; done; ";
  // Input that fills gs's pipe many times, for the stand-in that never reads it.
  std::string Large = Head;
  while (Large.size() < 1000000)
    Large += "% a comment line that gs would skip, many times over, to fill its pipe\n";
  struct Case {
    const char* What;
    std::string Source;
    std::string Gs; // a stand-in's body, or empty for the real gs
    std::string Timeout;
    std::string Err; // after "VOKT: "
    const char* Dpi = "/p72";
  } const Cases[] = {
      {"no box", "%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n0 0 moveto\n", "", "",
       "C:\\WORK\\FIG.EPS has no bounding box: nothing to render"},
      {"a box deferred and never given", "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%EndComments\n",
       "", "", "C:\\WORK\\FIG.EPS has no bounding box: nothing to render"},
      {"an empty box", "%!PS-Adobe-3.0\n%%BoundingBox: 10 10 10 50\n", "", "",
       "C:\\WORK\\FIG.EPS has no bounding box: nothing to render"},
      {"too many pixels", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n", "", "",
       "C:\\WORK\\FIG.EPS: a preview of 20400 x 26400 pixels is too large (at most 100 million)",
       "/p2400"},
      {"a PostScript error", Head + "foo\n", "", "",
       "Ghostscript error in C:\\WORK\\FIG.EPS: /undefined in foo"},
      {"a loop for ever", Head + "{ } loop\n", "", "2",
       "Ghostscript stopped after 2 seconds on C:\\WORK\\FIG.EPS"},
      {"a crash", Head, Drain + "kill -SEGV $$", "",
       "Ghostscript ended by signal 11 on C:\\WORK\\FIG.EPS"},
      {"a short raster", Head, Drain + "printf 'P6\\n# x\\n10 10\\n255\\n%0299d' 0", "",
       "Ghostscript gave a short raster for C:\\WORK\\FIG.EPS"},
      {"a garbled raster", Head, Drain + "printf 'P6\\n12 10\\n255\\n%0360d' 0", "",
       "Ghostscript gave an unreadable raster for C:\\WORK\\FIG.EPS"},
      {"bytes past the raster", Head, Drain + "printf 'P6\\n10 10\\n255\\n%0301d' 0", "",
       "Ghostscript gave an unreadable raster for C:\\WORK\\FIG.EPS"},
      {"never reading its input", Large, "while :; do :; done", "2",
       "Ghostscript stopped after 2 seconds on C:\\WORK\\FIG.EPS"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    Put(C("work/fig.eps"), K.Source);
    Env.erase("VOKT_GS");
    Env.erase("VOKT_GS_TIMEOUT");
    if (!K.Gs.empty())
      Env["VOKT_GS"] = StandIn("gs", K.Gs);
    if (!K.Timeout.empty())
      Env["VOKT_GS_TIMEOUT"] = K.Timeout;
    const RunResult R = Vokt({"out", "/b", "/efig", "/r", K.Dpi});
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err, "VOKT: " + K.Err + "\r\n");
    EXPECT_FALSE(HostFileExists(C("work/out.eps")));
    ExpectNothingLeft();
  }
}

TEST_F(Render, WithoutAUsableGhostscriptNothingIsTouched) {
  Put(C("work/fig.eps"), "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n");
  Put(C("work/out.eps"), "kept");
  const std::string NotFound = "VOKT: Ghostscript not found: install it or name it in VOKT_GS\r\n";
  // A stand-in that answers --version with Answer; its name has a blank, which is kept.
  // Run for any other work, it keeps what it is given in Fed.
  const std::string Fed = Root + "/fed";
  // Slow, it answers only once a batch's works have long started.
  auto Answering = [&](const std::string& Name, const std::string& Answer, bool Slow = false) {
    const std::string Path = Root + "/" + Name;
    WriteHostFile(Path, "#!/bin/sh\nif [ \"$1\" != --version ]; then cat >> '" + Fed + "'; fi\n" +
                            (Slow ? "sleep 0.5\n" : "") + "echo '" + Answer + "'\n");
    fs::permissions(Path, fs::perms::owner_all);
    return Path;
  };
  struct Case {
    const char* What;
    std::string Gs; // VOKT_GS; empty: none, with a PATH that holds no gs
    std::string Err;
  } const Cases[] = {
      {"a name that leads nowhere", Root + "/no such gs", NotFound},
      {"no gs on the PATH", "", NotFound},
      {"9.26", Answering("old gs", "9.26"),
       "VOKT: Ghostscript 9.26 is too old: 9.50 or later is needed\r\n"},
      {"9.26, slow to answer", Answering("slow gs", "9.26", true),
       "VOKT: Ghostscript 9.26 is too old: 9.50 or later is needed\r\n"},
      {"9.9", Answering("older gs", "9.09"),
       "VOKT: Ghostscript 9.09 is too old: 9.50 or later is needed\r\n"},
      {"no version", Answering("odd gs", "GPL Ghostscript"), NotFound},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    Env.erase("VOKT_GS");
    Env["PATH"] = Root + "/empty:/usr/local/bin:/usr/bin:/bin";
    if (K.Gs.empty())
      Env["PATH"] = Root + "/empty";
    else
      Env["VOKT_GS"] = K.Gs;
    const RunResult R = Vokt({"out", "/b", "/efig", "/r"});
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(Get(C("work/out.eps")), "kept");
    // One file's gs starts up while gs is checked: a gs that fails the check is given
    // nothing, and nothing is written.
    EXPECT_EQ(Get(Fed), "");
    // A batch's works start while gs is checked, and wait for the verdict before they give
    // gs anything: it is said once, and no file changes.
    Put(C("work/fig2.eps"), "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n");
    Env["VOKT_JOBS"] = "4";
    for (const char* Name : {"fig", "fig*"}) {
      for (const char* Action : {"/a", "/v"}) {
        SCOPED_TRACE(std::string(Name) + " " + Action);
        const RunResult A = Vokt({Name, Action});
        EXPECT_EQ(A.Status, 2);
        EXPECT_EQ(A.Out.find("Rewriting"), std::string::npos) << A.Out;
        EXPECT_EQ(A.Out.find("checked"), std::string::npos) << A.Out;
        EXPECT_EQ(A.Err, K.Err);
        EXPECT_EQ(Get(C("work/fig.eps")), "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n");
        EXPECT_EQ(Get(C("work/fig2.eps")), "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n");
        EXPECT_EQ(Get(Fed), "");
      }
    }
    const RunResult Batch = Vokt({"built\\", "/b", "/efig*", "/r"});
    EXPECT_EQ(Batch.Status, 2);
    EXPECT_EQ(Batch.Err, K.Err);
    EXPECT_FALSE(HostFileExists(C("work/built/fig.eps")));
    EXPECT_EQ(Get(Fed), "");
    Env.erase("VOKT_JOBS");
    std::remove(C("work/fig2.eps").c_str());
    ExpectNothingLeft();
  }
}

// One file's gs is judged by the revision that it says on its framing's first marked line,
// before it is given the file; `gs --version` is asked only when it says no revision (within
// its time, or before it ends). Each stand-in reads one line of its input and then ends
// quietly, so that a gs that was fed gives no box, and one that was not is refused.
TEST_F(Render, OneFilesGsIsJudgedByTheRevisionItSays) {
  const std::string Source = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n%%EndComments\n"
                             "10 10 20 20 rectfill\n";
  const std::string TooOld = "Ghostscript 9.26 is too old: 9.50 or later is needed";
  const std::string NoBox = "Ghostscript gave no bounding box for C:\\WORK\\FIG.EPS";
  // Says Revision (none when empty) as the framing does, marked with the run's token, which
  // it takes from its command line; answers --version with Answer.
  auto StandIn = [&](const std::string& Revision, const std::string& Answer) {
    const std::string Path = Root + "/gs " + Revision + " " + Answer;
    std::string Say;
    if (!Revision.empty())
      Say = "for A; do case $A in *'%%VOKT '*' revision '*) T=${A#*%%VOKT }; T=${T%% *};; "
            "esac; done\nprintf '\\n%%%%VOKT %s revision %s\\n' \"$T\" '" +
            Revision + "' >&2\n";
    WriteHostFile(Path, "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '" + Answer +
                            "'; exit 0; fi\n" + Say + "read -r L\n");
    fs::permissions(Path, fs::perms::owner_all);
    return Path;
  };
  struct Case {
    const char* What;
    std::string Gs;
    std::string Err; // after "VOKT: ", for /a
    bool Refused;    // the same for /v, else a finding of its own
  } const Cases[] = {
      {"9.26 by its word, 10.00.0 when asked", StandIn("926", "10.00.0"), TooOld, true},
      {"9.49 by its word", StandIn("949", "10.00.0"),
       "Ghostscript 9.49 is too old: 9.50 or later is needed", true},
      {"10.00.0 by its word, 9.26 when asked", StandIn("10000", "9.26"),
       NoBox + ": bounding box not changed", false},
      {"9.50 by its word", StandIn("950", "9.26"), NoBox + ": bounding box not changed", false},
      {"no revision in its line", StandIn("GPL", "9.26"), TooOld, true},
      {"silent, 9.26 when asked", StandIn("", "9.26"), TooOld, true},
      {"silent, no version when asked", StandIn("", "GPL Ghostscript"),
       "Ghostscript not found: install it or name it in VOKT_GS", true},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    Env["VOKT_GS"] = K.Gs;
    Put(C("work/fig.eps"), Source);
    const RunResult A = Vokt({"fig", "/a"});
    EXPECT_EQ(A.Status, 2);
    EXPECT_EQ(A.Err, "VOKT: " + K.Err + "\r\n");
    EXPECT_EQ(Get(C("work/fig.eps")), Source);
    const RunResult V = Vokt({"fig", "/v"});
    if (K.Refused) {
      EXPECT_EQ(V.Status, 2);
      EXPECT_EQ(V.Err, "VOKT: " + K.Err + "\r\n");
      EXPECT_EQ(V.Out, Banner() + "Checking C:\\WORK\\FIG.EPS\r\n");
    } else {
      EXPECT_NE(V.Out.find(NoBox), std::string::npos) << V.Out;
    }
    ExpectNothingLeft();
  }
}

// Where the host gives no user namespaces, gs still runs confined (Landlock, seccomp,
// limits), in a host folder that is removed afterwards.
TEST_F(Render, WithoutNamespacesGsRunsInAFolderRemovedAfterwards) {
  NEED_TOOLS("gs", "unshare");
  Put(C("work/fig.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n%%EndComments\n"
                         "10 10 20 20 rectfill\n");
  // A user namespace of the test's own in which no further one may be made: the keeper's
  // unshare fails there.
  Launch L = VoktLaunch({"fig", "/a"});
  L.Args.insert(L.Args.begin(), L.Binary);
  L.Args.insert(L.Args.begin(),
                {"-U", "-r", "sh", "-c",
                 "echo 0 > /proc/sys/user/max_user_namespaces && exec \"$0\" \"$@\""});
  L.Binary = "/usr/bin/unshare";
  Process P(L);
  const RunResult R = P.Finish();
  if (R.Status != 0 && R.Err.find("unshare") != std::string::npos)
    SKIP_TEST("no user namespace for the test here: " + R.Err);
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Err, "");
  EXPECT_NE(R.Out.find("becomes 9 9 31 31"), std::string::npos) << R.Out;
  ExpectNothingLeft();
}

TEST_F(Render, AFileReachesNothingOutsideItsOwnFolder) {
  NEED_TOOLS("gs");
  const std::string Outside = Root + "/outside";
  const std::string Secret = Root + "/secret.txt";
  WriteHostFile(Secret, "the secret");
  const std::string Head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n";
  struct Case {
    const char* What;
    std::string Body;
    bool Fails;
  } const Cases[] = {
      {"writes a file outside", "(" + Outside + ") (w) file (x) writestring\n", true},
      {"writes into /tmp", "(/tmp/vokt-escape-" + std::to_string(getpid()) + ") (w) file pop\n",
       true},
      {"reads a file outside", "(" + Secret + ") (r) file 100 string readstring pop print\n", true},
      {"writes in gs's own temporary folder", "null (w) .tempfile closefile pop\n", false},
      {"deletes a file", "(" + Secret + ") deletefile\n", true},
      {"renames a file", "(" + Secret + ") (" + Outside + ") renamefile\n", true},
  };
  for (const char* Options : {"", "-dNOSAFER"}) {
    for (const Case& K : Cases) {
      SCOPED_TRACE(std::string(K.What) + " " + Options);
      if (*Options != '\0')
        Env["GS_OPTIONS"] = Options;
      Put(C("work/fig.eps"), Head + K.Body);
      const RunResult R = Vokt({"out", "/b", "/efig", "/r"});
      EXPECT_EQ(R.Status, K.Fails ? 2 : 0);
      if (K.Fails)
        EXPECT_EQ(R.Err.rfind("VOKT: Ghostscript error in C:\\WORK\\FIG.EPS: /", 0), 0u) << R.Err;
      else
        EXPECT_EQ(R.Err, "");
      EXPECT_FALSE(HostFileExists(Outside));
      EXPECT_FALSE(HostFileExists("/tmp/vokt-escape-" + std::to_string(getpid())));
      EXPECT_EQ(Get(Secret), "the secret");
      EXPECT_EQ(R.Out.find("the secret"), std::string::npos);
      ExpectNothingLeft();
    }
  }
  // Names that a shell would split or expand are only names: gs never sees them.
  const std::string Odd = "a b'c\"d$HOME;e";
  Put(C("work/" + Odd + ".eps"), Head + "0 0 5 5 rectfill\n");
  const RunResult R = Vokt({"o u t", "/b", "/e" + Odd, "/r"});
  EXPECT_EQ(R.Err, "");
  EXPECT_NE(SectionOf(Get(C("work/o u t.eps")), 20), "");
  ExpectNothingLeft();
}

TEST_F(Render, TheInterruptKeyEndsARenderAndLeavesNothing) {
  NEED_TOOLS("gs");
  Put(C("work/fig.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{ } loop\n");
  Put(C("work/fig2.eps"), Get(C("work/fig.eps")));
  const std::string Source = Get(C("work/fig.eps"));
  Env["VOKT_JOBS"] = "2";
  // A build onto a new file and in place onto the source itself; the exact box of one file
  // and of a batch, whose works run in processes of their own.
  const std::vector<std::vector<std::string>> Lines = {
      {"out", "/b", "/efig", "/r"}, {"fig", "/b", "/efig", "/r"}, {"fig", "/a"}, {"fig*", "/a"}};
  for (const std::vector<std::string>& Line : Lines) {
    for (int Signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(Line[0] + " " + Line[1] + " " + std::to_string(Signal));
      Process P(VoktLaunch(Line));
      // gs started ahead of its input waits in its folder too: wait for it to be busy.
      ASSERT_TRUE(WaitUntil(
          [&] {
            for (pid_t Gs : ProcessesOf(Env["VOKT_DRIVE_C"]))
              if (DescendsFrom(Gs, P.Pid()) && CpuTicks(Gs) > 20)
                return true;
            return false;
          },
          20));
      kill(P.Pid(), Signal); // once
      // gs is stopped with the run, long before its own time limit.
      EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(Env["VOKT_DRIVE_C"]).empty(); }, 10))
          << "gs runs on";
      const RunResult R = P.Finish();
      EXPECT_EQ(R.Status, 255);
      EXPECT_FALSE(HostFileExists(C("work/out.eps")));
      EXPECT_FALSE(HostFileExists(C("work/fig.$$$")));
      EXPECT_FALSE(HostFileExists(C("work/fig2.$$$")));
      EXPECT_EQ(Get(C("work/fig.eps")), Source);
      EXPECT_EQ(Get(C("work/fig2.eps")), Source);
      ExpectNothingLeft();
    }
  }
}

} // namespace

namespace {

// A batch renders side by side, one gs per processor or VOKT_JOBS at once; what it writes
// and the files it makes are those of one file after another.
TEST_F(Render, ABatchGivesTheSameOutputWithOneJobOrEight) {
  NEED_TOOLS("gs");
  fs::create_directories(C("work/src"));
  for (int I = 1; I <= 24; ++I)
    Put(C("work/src/f" + std::to_string(100 + I) + ".eps"),
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + std::to_string(10 * I) +
            " 40\n%%EndComments\n0 0 1 setrgbcolor 0 0 moveto " + std::to_string(10 * I) +
            " 40 lineto stroke\n/ArialMT findfont 9 scalefont setfont 2 2 moveto (x) show\n");
  // Failures in between keep their places.
  Put(C("work/src/f110.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nfoo\n");
  Put(C("work/src/f120.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n");
  std::map<std::string, std::string> Logs;
  std::map<std::string, std::map<std::string, std::string>> Files;
  for (const char* Jobs : {"1", "8"}) {
    SCOPED_TRACE(Jobs);
    const std::string Dest = std::string("o") + Jobs;
    fs::create_directories(C("work/" + Dest));
    Env["VOKT_JOBS"] = Jobs;
    // Both channels into one file, as a log takes them: the order of every line counts.
    const std::string LogFile = Root + "/log" + Jobs;
    const int Log =
        open(LogFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(Log, 0);
    Launch L = VoktLaunch({Dest + "\\", "/b", "/esrc\\*.eps", "/r"});
    L.OutFd = L.ErrFd = Log;
    Process P(L);
    close(Log);
    EXPECT_EQ(P.Wait(), 2); // the batch went on past its failures
    Logs[Jobs] = Get(LogFile);
    for (const fs::directory_entry& E : fs::directory_iterator(C("work/" + Dest)))
      Files[Jobs][E.path().filename()] = Get(E.path());
  }
  auto Named = [](std::string S, const std::string& From) {
    for (std::size_t At; (At = S.find(From)) != std::string::npos;)
      S.replace(At, From.size(), "OX");
    return S;
  };
  EXPECT_EQ(Named(Logs["1"], "O1"), Named(Logs["8"], "O8"));
  EXPECT_NE(Logs["1"].find("VOKT: Ghostscript error in C:\\WORK\\SRC\\F110.EPS"),
            std::string::npos);
  EXPECT_NE(Logs["1"].find("font ArialMT is not embedded"), std::string::npos);
  EXPECT_EQ(Files["1"].size(), 22u);
  EXPECT_TRUE(Files["1"] == Files["8"]);
  ExpectNothingLeft();
}

TEST_F(Render, TheInterruptKeyEndsABatchOfJobs) {
  NEED_TOOLS("gs");
  fs::create_directories(C("work/src"));
  fs::create_directories(C("work/out"));
  for (int I = 0; I < 6; ++I)
    Put(C("work/src/l" + std::to_string(I) + ".eps"),
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{ } loop\n");
  Env["VOKT_JOBS"] = "3";
  Process P(VoktLaunch({"out\\", "/b", "/esrc\\*.eps", "/r"}));
  ASSERT_TRUE(WaitUntil([&] { return ProcessesOf(Env["VOKT_DRIVE_C"]).size() >= 3; }, 20));
  kill(P.Pid(), SIGTERM); // once, to VOKT alone
  EXPECT_EQ(P.Finish().Status, 255);
  EXPECT_TRUE(fs::is_empty(C("work/out")));
  ExpectNothingLeft();
}

} // namespace
