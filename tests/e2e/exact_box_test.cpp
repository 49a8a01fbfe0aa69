// /A: the box lines set to what gs's bbox device measures on an offset canvas, every other
// byte kept; the refusals that leave a file as it was; EPS files with binary part and DCS 2
// files; and /V, the EPS check.

#include "tests/e2e/tools.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The reference: the offset canvas run as a user would type it, the result less 3600 and
// rounded to three decimals, away from zero, from gs's six.
struct RefBox {
  // Both strings stay empty when gs printed no exact box; callers test Box before relying on the
  // rest. V holds the same four numbers as HiRes, in the order left, bottom, right, top.
  std::string Box, HiRes;
  double V[4] = {0, 0, 0, 0};
};

// Works in whole numbers, so no binary fraction can tip a rounding. "3609.990000" becomes
// 3609990000000 billionths; less the offset that is 9990000000, which rounds to 9990 thousandths
// and prints as "9.990".
std::string Thousandths(const std::string& Word) {
  // Billionths, exactly, then the offset off and the rounding.
  long long Whole = 0, Frac = 0;
  int Digits = 0;
  bool Neg = false, Point = false;
  for (char C : Word) {
    if (C == '-')
      Neg = true;
    else if (C == '.')
      Point = true;
    else if (!Point)
      Whole = Whole * 10 + (C - '0');
    else if (Digits < 9) {
      Frac = Frac * 10 + (C - '0');
      ++Digits;
    }
  }
  // Pads the fraction to nine digits: "99" and "990000" must both come to 990000000. Digits past
  // the ninth were dropped in the loop above.
  for (; Digits < 9; ++Digits)
    Frac *= 10;
  long long N = (Neg ? -1 : 1) * (Whole * 1000000000LL + Frac) - 3600LL * 1000000000LL;
  // Rounding works on the magnitude, which sends halves away from zero on both sides: -30.5095
  // becomes 30510 thousandths and, with its sign put back, "-30.510".
  long long M = ((N < 0 ? -N : N) + 500000) / 1000000;
  char Buf[40];
  // The sign is dropped when nothing is left after rounding, so -0.0004 prints as "0.000" and not
  // as "-0.000".
  std::snprintf(Buf, sizeof Buf, "%s%lld.%03lld", N < 0 && M != 0 ? "-" : "", M / 1000, M % 1000);
  return Buf;
}

// The canvas reaches 3600 points left of and below the origin and 7800 - 3600 = 4200 points right
// of and above it, so marks at negative coordinates still land on it. -dFIXEDMEDIA keeps a
// setpagedevice in the drawing from changing the page size. The bbox device reports on standard
// error, which is why R.Err is searched.
RefBox OffsetBbox(const std::string& HostFile) {
  RunResult R = RunProgram(
      ToolPath("gs"),
      {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dFIXEDMEDIA", "-sstdout=%stderr", "-sDEVICE=bbox",
       "-c", "<</PageSize [7800 7800] /PageOffset [3600 3600]>> setpagedevice", "-f", HostFile},
      "/", {});
  RefBox B;
  std::smatch M;
  const std::regex Hi("%%HiResBoundingBox: (\\S+) (\\S+) (\\S+) (\\S+)");
  if (!std::regex_search(R.Err, M, Hi))
    return B;
  // M[0] is the whole match, so the four numbers are M[1] to M[4].
  for (std::size_t I = 0; I < 4; ++I) {
    const std::string T = Thousandths(M[I + 1]);
    B.HiRes += (I ? " " : "") + T;
    B.V[I] = std::stod(T);
    // Left and bottom are rounded down, right and top up, so the whole-point box encloses the
    // exact one: 9.990 19.998 300.009 400.014 gives 9 19 301 401. The rounding starts from the
    // thousandths, not from gs's six digits.
    const double Whole = I < 2 ? std::floor(B.V[I]) : std::ceil(B.V[I]);
    B.Box += (I ? " " : "") + std::to_string(static_cast<long long>(Whole));
  }
  return B;
}

// Text with "\n" as the line end replaced by End.
std::string WithEnds(std::string Text, const std::string& End) {
  std::string Out;
  for (char C : Text)
    Out += C == '\n' ? End : std::string(1, C);
  return Out;
}

// Puts the reference's numbers in place of every {BOX} and {HIRES}. The search starts over after
// each replacement and ends because the numbers contain neither key.
std::string Filled(std::string Text, const RefBox& B) {
  for (auto [Key, Value] : {std::pair{std::string("{BOX}"), B.Box}, {"{HIRES}", B.HiRes}})
    for (std::size_t At; (At = Text.find(Key)) != std::string::npos;)
      Text.replace(At, Key.size(), Value);
  return Text;
}

// Ends with a line end, so a trailer or further operators can be appended directly.
const std::string Rect = "10 20 moveto 300 20 lineto 300 400 lineto 10 400 lineto closepath fill\n";
// Reaches left of and below the origin, which needs the offset canvas to be measured in full.
const std::string Negative =
    "-50 -30.5 moveto 200 -30.5 lineto 200 100 lineto -50 100 lineto closepath fill\n";

// What the tests here expect is measured or rendered with gs, so without it there is nothing to
// compare and the whole fixture is skipped.
class ExactBox : public E2E {
protected:
  void SetUp() override {
    E2E::SetUp();
    if (!MissingToolsOf({"gs"}).empty())
      SKIP_TEST("missing: gs");
  }
};

TEST_F(ExactBox, OnlyTheBoxLinesChange) {
  struct Case {
    const char* What;
    std::string In;   // with "\n" for the line end under test
    std::string Want; // {BOX} and {HIRES} stand for the reference's values
    std::string Old;  // the old box as the standard output shows it
  } const Cases[] = {
      {"a box without HiRes line",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 40 220 308 532\n%%EndComments\n" + Rect,
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: {BOX}\n%%HiResBoundingBox: {HIRES}\n"
       "%%EndComments\n" +
           Rect,
       "40 220 308 532"},
      {"both lines, HiRes first, and a %Produced line in the header",
       "%!PS-Adobe-3.0 EPSF-3.0\n%Produced by hand\n%%HiResBoundingBox: 1 2 3 4\n"
       "%%BoundingBox: 1 2 3 4\n\n" +
           Rect,
       "%!PS-Adobe-3.0 EPSF-3.0\n%Produced by hand\n%%HiResBoundingBox: {HIRES}\n"
       "%%BoundingBox: {BOX}\n\n" +
           Rect,
       "1 2 3 4"},
      {"no box at all", "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: test\n%%EndComments\n" + Rect,
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: {BOX}\n%%HiResBoundingBox: {HIRES}\n"
       "%%Creator: test\n%%EndComments\n" +
           Rect,
       "(none)"},
      {"a box after the header is not the header's",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n%%BoundingBox: 0 0 1 1\n" + Rect,
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: {BOX}\n%%HiResBoundingBox: {HIRES}\n"
       "%%EndComments\n%%BoundingBox: 0 0 1 1\n" +
           Rect,
       "(none)"},
      {"(atend): the trailer's lines, never those of an included document",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%HiResBoundingBox: (atend)\n"
       "%%EndComments\n%%BeginDocument: inner.eps\n%!PS-Adobe-3.0 EPSF-3.0\n"
       "%%BoundingBox: 5 5 6 6\n%%Trailer\n%%BoundingBox: 7 7 8 8\n%%EndDocument\n" +
           Rect + "%%Trailer\n%%BoundingBox: 0 0 612 792\n%%HiResBoundingBox: 0 0 612 792\n%%EOF\n",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%HiResBoundingBox: (atend)\n"
       "%%EndComments\n%%BeginDocument: inner.eps\n%!PS-Adobe-3.0 EPSF-3.0\n"
       "%%BoundingBox: 5 5 6 6\n%%Trailer\n%%BoundingBox: 7 7 8 8\n%%EndDocument\n" +
           Rect + "%%Trailer\n%%BoundingBox: {BOX}\n%%HiResBoundingBox: {HIRES}\n%%EOF\n",
       "0 0 612 792"},
      {"(atend) without HiRes: it follows the trailer's box line",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n" + Rect +
           "%%Trailer\n%%BoundingBox: 0 0 612 792\n%%EOF",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n" + Rect +
           "%%Trailer\n%%BoundingBox: {BOX}\n%%HiResBoundingBox: {HIRES}\n%%EOF",
       "0 0 612 792"},
      {"(atend) never given: the box goes into the header; the trailer's exact box is rewritten",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n" + Rect +
           "%%Trailer\n%%HiResBoundingBox: 0 0 612 792\n%%EOF\n",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: {BOX}\n%%EndComments\n" + Rect +
           "%%Trailer\n%%HiResBoundingBox: {HIRES}\n%%EOF\n",
       "(atend)"},
      {"the box in header and trailer alike: every line is rewritten",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: -0 -0 64 64\n%%HiResBoundingBox: 0 0 64 64\n"
       "%%EndComments\n" +
           Rect + "%%Trailer\n%%BoundingBox: -0 -0 64 64\n%%HiResBoundingBox: 0 0 64 64\n%%EOF\n",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: {BOX}\n%%HiResBoundingBox: {HIRES}\n"
       "%%EndComments\n" +
           Rect + "%%Trailer\n%%BoundingBox: {BOX}\n%%HiResBoundingBox: {HIRES}\n%%EOF\n",
       "-0 -0 64 64"},
      {"two box lines in the trailer: both are rewritten",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n" + Rect +
           "%%Trailer\n%%BoundingBox: 0 0 400 300\n%%BoundingBox: 0 0 460 352\n%%EOF\n",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n" + Rect +
           "%%Trailer\n%%BoundingBox: {BOX}\n%%BoundingBox: {BOX}\n%%HiResBoundingBox: {HIRES}\n"
           "%%EOF\n",
       "0 0 460 352"},
      {"a box line before the last trailer is neither the header's nor the trailer's",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n" + Rect +
           "%%BoundingBox: 0 766 148 791\n%%Trailer\n%%EOF\n",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: {BOX}\n%%HiResBoundingBox: {HIRES}\n"
       "%%EndComments\n" +
           Rect + "%%BoundingBox: 0 766 148 791\n%%Trailer\n%%EOF\n",
       "(atend)"},
      {"a trailer's box line longer than a read",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n" + Rect +
           "%%Trailer\n%%BoundingBox: 0 0 612 792" + std::string(5000, ' ') + "\n%%EOF\n",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n" + Rect +
           "%%Trailer\n%%BoundingBox: {BOX}\n%%HiResBoundingBox: {HIRES}\n%%EOF\n",
       "0 0 612 792"},
      {"negative coordinates",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n%%EndComments\n" + Negative,
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: {BOX}\n%%HiResBoundingBox: {HIRES}\n"
       "%%EndComments\n" +
           Negative,
       "0 0 200 100"},
      {"initgraphics and setpagedevice do not reset the canvas",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n%%EndComments\n"
       "<< /PageSize [50 50] >> setpagedevice initgraphics\n" +
           Negative + "showpage\n",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: {BOX}\n%%HiResBoundingBox: {HIRES}\n"
       "%%EndComments\n<< /PageSize [50 50] >> setpagedevice initgraphics\n" +
           Negative + "showpage\n",
       "0 0 1 1"},
  };
  for (const Case& K : Cases)
    for (const std::string End : {"\n", "\r\n", "\r"}) {
      SCOPED_TRACE(std::string(K.What) + (End == "\n" ? ", LF" : End == "\r" ? ", CR" : ", CR LF"));
      const std::string In = WithEnds(K.In, End);
      Put(C("work/src.ps"), In);
      const RefBox B = OffsetBbox(C("work/src.ps"));
      ASSERT_FALSE(B.Box.empty());
      Put(C("work/fig.eps"), In);
      RunResult R = Vokt({"fig", "/a"});
      EXPECT_EQ(R.Err, "");
      EXPECT_EQ(R.Out, Banner() + "Rewriting C:\\WORK\\FIG.EPS\r\n  %%BoundingBox: " + K.Old +
                           " becomes " + B.Box + "\r\n");
      EXPECT_EQ(Get(C("work/fig.eps")), WithEnds(Filled(K.Want, B), End));
      // Once exact, a second run leaves it alone.
      const std::string Done = Get(C("work/fig.eps"));
      R = Vokt({"fig", "/a"});
      EXPECT_EQ(R.Out, Banner() + "C:\\WORK\\FIG.EPS: the bounding box is already exact\r\n");
      EXPECT_EQ(Get(C("work/fig.eps")), Done);
      EXPECT_EQ(GhostscriptPages(C("work/fig.eps")), GhostscriptPages(C("work/src.ps")));
    }
}

// A file that sets its matrix back to the page's default finds the canvas's, as on a page moved
// by an offset (the reference): alone, on a batch's worker after other files, and in the check,
// where initmatrix and initgraphics still count.
TEST_F(ExactBox, TheDefaultMatrixIsTheCanvas) {
  const std::string Head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 9 19 301 401\n%%EndComments\n";
  const std::string Im = "  error: prohibited operator initmatrix called 1 time\r\n";
  struct Case {
    const char* Name;
    std::string Body;
    std::string Box;      // the box lines /a writes; empty: the reference's
    std::string Findings; // the check's
  } const Cases[] = {
      {"plain", Rect, "", ""},
      {"im", "2 2 scale initmatrix\n" + Rect, "", Im},
      {"ig", "2 2 scale initgraphics\n" + Rect, "",
       "  error: prohibited operator initgraphics called 1 time\r\n"},
      {"dm", "2 2 scale matrix defaultmatrix setmatrix\n" + Rect, "", ""},
      {"far", "2 2 scale initmatrix 8000 -9000 translate\n" + Rect,
       "%%BoundingBox: 8009 -8980 8301 -8600\n"
       "%%HiResBoundingBox: 8009.992 -8980.000 8300.008 -8600.000\n",
       Im + "  error: marks outside the bounding box 9 19 301 401: the drawing covers 8009.992 "
            "-8980.000 8300.008 -8600.000\r\n"},
  };
  std::map<std::string, std::string> Want;
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    const std::string In = Head + K.Body;
    std::string Box = K.Box;
    if (Box.empty()) {
      Put(C("work/src.ps"), In);
      const RefBox B = OffsetBbox(C("work/src.ps"));
      Box = "%%BoundingBox: " + B.Box + "\n%%HiResBoundingBox: " + B.HiRes + "\n";
    }
    Want[K.Name] = "%!PS-Adobe-3.0 EPSF-3.0\n" + Box + "%%EndComments\n" + K.Body;
    Put(C("work/fig.eps"), In);
    RunResult R = Vokt({"fig", "/v"});
    EXPECT_EQ(R.Out, Banner() + "Checking C:\\WORK\\FIG.EPS\r\n" + K.Findings + "1 file checked, " +
                         (K.Findings.empty() ? "0" : "1") + " do not conform\r\n");
    R = Vokt({"fig", "/a"});
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(Get(C("work/fig.eps")), Want[K.Name]);
  }
  // One worker takes the files one after another, each twice.
  fs::remove(C("work/fig.eps"));
  fs::remove(C("work/src.ps"));
  for (const Case& K : Cases)
    for (const char* N : {"1", "2"})
      Put(C("work/" + std::string(K.Name) + N + ".eps"), Head + K.Body);
  Env["VOKT_JOBS"] = "1";
  RunResult R = Vokt({"*.eps", "/a"});
  Env.erase("VOKT_JOBS");
  EXPECT_EQ(R.Err, "");
  for (const Case& K : Cases)
    for (const char* N : {"1", "2"}) {
      SCOPED_TRACE(std::string(K.Name) + N);
      EXPECT_EQ(Get(C("work/" + std::string(K.Name) + N + ".eps")), Want[K.Name]);
    }
}

// For drawings at non-negative coordinates, plain gs -sDEVICE=bbox agrees to 0.001 pt.
TEST_F(ExactBox, AgreesWithPlainBboxOnRealFiles) {
  Put(C("work/rect.eps"),
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n%%EndComments\n" + Rect);
  std::vector<std::string> Files = {"rect"};
  std::vector<std::pair<std::string, const char*>> Samples = {
      {MadeSamples(), "gs-eps2write-drawing"},
      {MadeSamples(), "imagemagick-rose-eps2"},
      {MadeSamples(), "epstool-drawing-tiff6u"}};
  if (!SharedSamples().empty())
    for (const char* S :
         {"gs-golfer", "pillow-1", "exiv2-flat_coreldraw-x5-lev2", "imagemagick-rose-ept"})
      Samples.emplace_back(SharedSamples(), S);
  for (const auto& [Dir, S] : Samples) {
    fs::copy_file(Dir + "/" + S + ".eps", C("work/") + S + ".eps");
    fs::permissions(C("work/") + S + ".eps", fs::perms::owner_write, fs::perm_options::add);
    Files.push_back(S);
  }
  if (!MissingToolsOf({"dot"}).empty())
    SKIP_TEST("missing: dot");
  Put(C("work/g.dot"), "digraph { a -> b -> c; a -> c }");
  RunProgram(ToolPath("dot"), {"-Teps", "-o", "graph.eps", "g.dot"}, C("work"), {});
  Files.push_back("graph");
  RunProgram(ToolPath("gs"),
             {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=eps2write", "-sOutputFile=e2w.eps",
              "rect.eps"},
             C("work"), {});
  Files.push_back("e2w");
  for (const std::string& F : Files) {
    SCOPED_TRACE(F);
    const std::string Host = C("work/" + F + ".eps");
    const std::string Before = Get(Host);
    ASSERT_FALSE(Before.empty());
    const std::string Plain = GhostscriptBox(Host);
    RunResult R = Vokt({F, "/a"});
    EXPECT_EQ(R.Status, 0);
    std::smatch M, P;
    const std::string After = Get(Host);
    const std::regex Hi("%%HiResBoundingBox: (\\S+) (\\S+) (\\S+) (\\S+)");
    ASSERT_TRUE(std::regex_search(After, M, Hi)) << R.Err;
    ASSERT_TRUE(std::regex_search(Plain, P, Hi)) << Plain;
    for (std::size_t I = 1; I <= 4; ++I)
      EXPECT_NEAR(std::stod(M[I]), std::stod(P[I]), 0.0011);
    // In a pure PostScript file, nothing but the box lines differ.
    if (Before.rfind("%!", 0) == 0) {
      auto Others = [](const std::string& Text) {
        std::string Kept;
        for (const std::string& L : Lines(Text))
          if (L.rfind("%%BoundingBox:", 0) != 0 && L.rfind("%%HiResBoundingBox:", 0) != 0)
            Kept += L;
        return Kept;
      };
      EXPECT_EQ(Others(After), Others(Before));
    }
    EXPECT_EQ(GhostscriptPages(Host), [&] {
      Put(C("work/before.ps"), Before);
      return GhostscriptPages(C("work/before.ps"));
    }());
  }
}

TEST_F(ExactBox, RefusalsLeaveTheFileAsItWas) {
  const std::string Head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n";
  struct Case {
    const char* What;
    std::string Body;
    std::string Err;
    std::map<std::string, std::string> Env;
  } const Cases[] = {
      {"nothing drawn",
       "0 0 moveto\n",
       "VOKT: C:\\WORK\\FIG.EPS draws nothing: bounding box not changed\r\n",
       {}},
      {"the whole page",
       "clippath fill\n",
       "VOKT: C:\\WORK\\FIG.EPS paints the whole page: bounding box not changed\r\n",
       {}},
      {"a PostScript error",
       Rect + "nosuchoperator\n",
       "VOKT: Ghostscript error in C:\\WORK\\FIG.EPS: /undefined in nosuchoperator: bounding box "
       "not changed\r\n",
       {}},
      {"a time-out",
       "{} loop\n",
       "VOKT: Ghostscript stopped after 1 seconds on C:\\WORK\\FIG.EPS: bounding box not "
       "changed\r\n",
       {{"VOKT_GS_TIMEOUT", "1"}}},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    Put(C("work/fig.eps"), Head + K.Body);
    for (auto& [Name, Value] : K.Env)
      Env[Name] = Value;
    RunResult R = Vokt({"fig", "/a"});
    for (auto& [Name, Value] : K.Env)
      Env.erase(Name);
    EXPECT_EQ(R.Err, K.Err);
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Status, K.Err.empty() ? 0 : 2);
    EXPECT_EQ(Get(C("work/fig.eps")), Head + K.Body);
    EXPECT_FALSE(HostFileExists(C("work/fig.$$$")));
  }
}

TEST_F(ExactBox, InPlaceAsSlashS) {
  const std::string In = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n" + Rect +
                         "%%Trailer\n%%BoundingBox: 0 0 612 792\n%%EOF\n";
  // Mode 600 is kept.
  Put(C("work/fig.eps"), In);
  chmod(C("work/fig.eps").c_str(), 0600);
  EXPECT_EQ(Vokt({"fig", "/a"}).Err, "");
  struct stat St;
  ASSERT_EQ(stat(C("work/fig.eps").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0600u);
  // A FIFO is refused and left as it is.
  ASSERT_EQ(mkfifo(C("work/pipe.eps").c_str(), 0644), 0);
  RunResult R = Vokt({"pipe", "/a"});
  EXPECT_EQ(R.Err, "VOKT: cannot rewrite C:\\WORK\\PIPE.EPS: it is not a regular file\r\n");
  // Two runs of /A at once, and /A beside /S, on one file: no temporary file is left, and
  // the file ends as it was or as one of the runs, or both in either order, leave it.
  auto Sequence = [this, &In](std::vector<std::string> Switches) {
    Put(C("work/seq.eps"), In);
    for (const std::string& S : Switches)
      Vokt({"seq", S});
    return Get(C("work/seq.eps"));
  };
  for (const std::string Other : {"/a", "/s"}) {
    SCOPED_TRACE(Other);
    const std::set<std::string> Whole = {In, Sequence({"/a"}), Sequence({Other}),
                                         Sequence({"/a", Other}), Sequence({Other, "/a"})};
    Put(C("work/fig.eps"), In);
    Process A(VoktLaunch({"fig", "/a"}));
    Process B(VoktLaunch({"fig", Other}));
    RunResult RA = A.Finish(), RB = B.Finish();
    EXPECT_EQ(Whole.count(Get(C("work/fig.eps"))), 1u) << RA.Err << RB.Err;
    EXPECT_FALSE(HostFileExists(C("work/fig.$$$")));
    // A run that found the file held or changed by the other says so, with status 2.
    EXPECT_EQ(RA.Status, RA.Err.empty() ? 0 : 2) << RA.Err;
    EXPECT_EQ(RB.Status, RB.Err.empty() ? 0 : 2) << RB.Err;
  }
}

// The previews of a DOS EPS are copied byte for byte; the header is written anew.
TEST_F(ExactBox, AnEpsWithBinaryPart) {
  NEED_TOOLS("epstool");
  // A file that epstool wrote, the old box, the new one and its exact values.
  struct Case {
    std::string Host, Old, New, HiRes;
  };
  std::vector<Case> Cases = {{MadeSamples() + "/epstool-loose-tiff4.eps", "0 0 300 200",
                              "49 39 251 161", "49.986 39.996 250.009 160.002"}};
  if (!SharedSamples().empty())
    Cases.push_back({SharedSamples() + "/epstool-golfer-tiff4.eps", "7 31 577 726", "14 38 570 719",
                     "14.292 38.484 569.504 718.326"});
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Host);
    const std::string Sample = ReadHostFile(K.Host);
    Put(C("work/dos.eps"), Sample);
    RunResult R = Vokt({"dos", "/a"});
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Out, Banner() + "Rewriting C:\\WORK\\DOS.EPS\r\n  %%BoundingBox: " + K.Old +
                         " becomes " + K.New +
                         "\r\nC:\\WORK\\DOS.EPS: the previews still show the old box; "
                         "rebuild them with /B /R\r\n");
    const std::string Out = Get(C("work/dos.eps"));
    auto Field = [](const std::string& F, std::size_t At) {
      return static_cast<std::size_t>(static_cast<unsigned char>(F[At]) |
                                      static_cast<unsigned char>(F[At + 1]) << 8 |
                                      static_cast<unsigned char>(F[At + 2]) << 16 |
                                      static_cast<unsigned char>(F[At + 3]) << 24);
    };
    ASSERT_GE(Out.size(), 30u);
    EXPECT_EQ(Out.substr(0, 4), Sample.substr(0, 4));
    EXPECT_EQ(Out.substr(28, 2), "\xFF\xFF");
    EXPECT_EQ(Field(Out, 4), 30);
    EXPECT_EQ(Out.substr(Field(Out, 20), Field(Out, 24)),
              Sample.substr(Field(Sample, 20), Field(Sample, 24)));
    EXPECT_EQ(Field(Out, 12), 0);
    const std::string PS = Out.substr(30, Field(Out, 8));
    EXPECT_NE(PS.find("%%BoundingBox: " + K.New), std::string::npos);
    EXPECT_NE(PS.find("%%HiResBoundingBox: " + K.HiRes), std::string::npos);
    RunResult Dump = RunProgram(ToolPath("epstool"), {"--dump", C("work/dos.eps")}, C("work"), {});
    EXPECT_EQ(Dump.Status, 0) << Dump.Err;
    EXPECT_NE(Dump.Out.find("boundingbox " + K.New), std::string::npos) << Dump.Out;
  }
}

// A box line that gives more than four numbers is no box, however long: /a shows none, and
// no more than a line's worth of anything it read.
TEST_F(ExactBox, ALongLineThatIsNoBox) {
  const std::string Junk = "%%BoundingBox: 0 0 10 10 " + std::string(300000, 'x');
  Put(C("work/fig.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n" + Junk + "\n%%EndComments\n" + Rect);
  RunResult R = Vokt({"fig", "/a"});
  EXPECT_EQ(R.Err, "");
  EXPECT_NE(R.Out.find("\r\n  %%BoundingBox: (none) becomes 9 19 301 401\r\n"), std::string::npos)
      << R.Out.substr(0, 400);
  EXPECT_LT(R.Out.size(), 400u);
  const std::string Out = Get(C("work/fig.eps"));
  EXPECT_EQ(Out.find(Junk), std::string::npos);
  EXPECT_EQ(Vokt({"fig", "/a"}).Out,
            Banner() + "C:\\WORK\\FIG.EPS: the bounding box is already exact\r\n");
  // A long box, its last number written with leading zeros: a line's worth of it.
  const std::string Long = "%%BoundingBox: 0 0 10 " + std::string(300000, '0') + "10";
  Put(C("work/fig.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n" + Long + "\n%%EndComments\n" + Rect);
  R = Vokt({"fig", "/a"});
  EXPECT_EQ(R.Err, "");
  EXPECT_NE(R.Out.find("\r\n  %%BoundingBox: 0 0 10 0000"), std::string::npos)
      << R.Out.substr(0, 400);
  EXPECT_LT(R.Out.size(), 500u);
}

// Every section fault of the samples: /a refuses and leaves the file byte for byte, or, where
// the sections are sound, rewrites it with its preview kept. A TIFF of length -1 ends inside
// the file, yet is no section: a rewrite dropped it.
TEST_F(ExactBox, TheSamplesSectionFaults) {
  const std::string Corrupted =
      "VOKT: C:\\WORK\\BAD.EPS: input file corrupted: bounding box not changed\r\n";
  struct Case {
    std::string Host, Err;
  };
  std::vector<Case> Cases;
  for (const char* Name :
       {"broken-header-only-30b", "broken-ps-offset-29", "broken-tiff-ends-past-eof-by-1",
        "broken-tiff-length-int-max", "broken-tiff-negative-length",
        "broken-tiff-offset-beyond-eof", "broken-truncated-in-tiff"})
    Cases.push_back({MadeSamples() + "/" + Name + ".eps", Corrupted});
  for (const char* Name : {"broken-bad-checksum", "broken-trailing-garbage"})
    Cases.push_back({MadeSamples() + "/" + Name + ".eps", ""});
  if (!SharedSamples().empty())
    Cases.push_back({SharedSamples() + "/broken-tiff-negative-length.eps", Corrupted});
  auto Field = [](const std::string& F, std::size_t At) {
    return static_cast<std::size_t>(
        static_cast<unsigned char>(F[At]) | static_cast<unsigned char>(F[At + 1]) << 8 |
        static_cast<unsigned char>(F[At + 2]) << 16 | static_cast<unsigned char>(F[At + 3]) << 24);
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Host);
    const std::string Sample = ReadHostFile(K.Host);
    ASSERT_GE(Sample.size(), 30u);
    Put(C("work/bad.eps"), Sample);
    RunResult R = Vokt({"bad", "/a"});
    EXPECT_EQ(R.Err, K.Err);
    const std::string Out = Get(C("work/bad.eps"));
    if (!K.Err.empty()) {
      EXPECT_EQ(R.Status, 2);
      EXPECT_EQ(R.Out, Banner());
      EXPECT_TRUE(Out == Sample);
      continue;
    }
    ASSERT_GE(Out.size(), 30u);
    EXPECT_EQ(Out.substr(Field(Out, 20), Field(Out, 24)),
              Sample.substr(Field(Sample, 20), Field(Sample, 24)));
    EXPECT_NE(R.Out.find("the previews still show the old box"), std::string::npos);
  }
  // With no preview, none is said to show the old box.
  const std::string Text = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 400 400\n" + Rect;
  std::string Header = "\xC5\xD0\xD3\xC6";
  for (std::size_t V : {std::size_t{30}, Text.size(), std::size_t{0}, std::size_t{0},
                        std::size_t{0}, std::size_t{0}})
    for (int I = 0; I < 4; ++I)
      Header += static_cast<char>(V >> (8 * I) & 0xFF);
  Put(C("work/bad.eps"), Header + "\xFF\xFF" + Text);
  RunResult R = Vokt({"bad", "/a"});
  EXPECT_EQ(R.Err, "");
  EXPECT_NE(R.Out.find("Rewriting C:\\WORK\\BAD.EPS"), std::string::npos) << R.Out;
  EXPECT_EQ(R.Out.find("previews"), std::string::npos) << R.Out;
}

// The plates of a DCS 2 file, found where the header says, byte for byte the same.
std::map<std::string, std::string> Plates(const std::string& F) {
  std::map<std::string, std::string> P;
  // Captures the colour, the offset and the length. The offset is written with leading zeros,
  // which std::stoul reads as decimal: 0000030839 is 30839.
  const std::regex Plate("%%PlateFile: \\((\\w+)\\) EPS #(\\d+) (\\d+)");
  // The search is limited to the start of the file, where the main header is, so that plate data
  // further on is not taken for more entries.
  const std::string Head = F.substr(0, 4000);
  for (std::sregex_iterator I(Head.begin(), Head.end(), Plate), E; I != E; ++I)
    P[(*I)[1]] = F.substr(std::stoul((*I)[2]), std::stoul((*I)[3]));
  return P;
}

// A DCS 2 single file that epstool wrote, with its main document's box and the box lines
// that /a gives it: made at test set-up, and the real one where it is there.
struct Dcs2 {
  std::string Host, Box, Exact;
};

std::vector<Dcs2> Dcs2Files() {
  std::vector<Dcs2> Files = {{MadeSamples() + "/epstool-dcs2-single-drawing.eps", "0 0 200 100",
                              "%%BoundingBox: 0 0 201 101\n"
                              "%%HiResBoundingBox: 0.000 0.000 200.016 100.008\n"}};
  if (!SharedSamples().empty())
    Files.push_back({SharedSamples() + "/epstool-dcs2-single.eps", "0 0 550 568",
                     "%%BoundingBox: 0 0 551 569\n"
                     "%%HiResBoundingBox: 0.000 0.000 550.008 568.008\n"});
  return Files;
}

// The file with every %%PlateFile offset moved by By, in its ten digits.
std::string ShiftPlates(std::string F, long By) {
  const std::regex Offset("%%PlateFile: \\(\\w+\\) EPS #(\\d{10})");
  const std::string Head = F.substr(0, 4000);
  std::vector<std::pair<std::size_t, long>> At;
  for (std::sregex_iterator I(Head.begin(), Head.end(), Offset), E; I != E; ++I)
    At.emplace_back(static_cast<std::size_t>(I->position(1)), std::stol((*I)[1]));
  for (const auto& [Pos, Old] : At) {
    std::string Digits = std::to_string(Old + By);
    F.replace(Pos, 10, std::string(10 - Digits.size(), '0') + Digits);
  }
  return F;
}

TEST_F(ExactBox, DcsPlatesStayWhereTheHeaderSays) {
  NEED_TOOLS("epstool");
  for (const Dcs2& D : Dcs2Files()) {
    SCOPED_TRACE(D.Host);
    const std::string Sample = ReadHostFile(D.Host);
    // The copy whose main header defers its box: 4 bytes shorter, its plates 4 bytes earlier.
    std::string AtEnd = Sample;
    const std::string Box = "%%BoundingBox: " + D.Box;
    AtEnd.replace(AtEnd.find(Box), Box.size(), "%%BoundingBox: (atend)");
    AtEnd = ShiftPlates(AtEnd, -4);
    ASSERT_EQ(Plates(AtEnd), Plates(Sample));
    for (const std::string& In : {Sample, AtEnd}) {
      Put(C("work/dcs.eps"), In);
      RunResult R = Vokt({"dcs", "/a"});
      EXPECT_EQ(R.Err, "");
      const std::string Out = Get(C("work/dcs.eps"));
      const auto Want = Plates(Sample);
      EXPECT_EQ(Want.size(), 4u);
      EXPECT_EQ(Plates(Out), Want);
      EXPECT_NE(Out.find(D.Exact), std::string::npos);
      RunResult Dump =
          RunProgram(ToolPath("epstool"), {"--dump", C("work/dcs.eps")}, C("work"), {});
      EXPECT_EQ(Dump.Status, 0);
      for (const char* Colour : {"Cyan", "Magenta", "Yellow", "Black"})
        EXPECT_NE(Dump.Out.find(Colour), std::string::npos);
    }
  }
}

// /s on a DCS 2 file whose main document defers its box to its own trailer: the value
// moves, the plates' own trailers are left alone, and the plates move with the offsets.
TEST_F(ExactBox, MovingCommentsKeepsTheDcsPlates) {
  NEED_TOOLS("epstool");
  for (const Dcs2& D : Dcs2Files()) {
    SCOPED_TRACE(D.Host);
    const std::string Sample = ReadHostFile(D.Host);
    std::string In = Sample;
    const std::string Box = "%%BoundingBox: " + D.Box + "\n";
    In.replace(In.find(Box), Box.size(), "%%BoundingBox: (atend)\n");
    // The main document's trailer: the last before the first plate.
    const std::size_t FirstPlate =
        std::stoul(In.substr(In.find("EPS #", In.find("%%PlateFile: ")) + 5, 10));
    In.insert(In.rfind("%%Trailer\n", FirstPlate) + 10, Box);
    // 4 bytes fewer in the header and a line more in the trailer.
    In = ShiftPlates(In, static_cast<long>(Box.size()) - 4);
    const auto Want = Plates(In);
    ASSERT_EQ(Want.size(), 4u);
    ASSERT_EQ(Want.begin()->second.substr(0, 4), "%!PS");
    Put(C("work/dcs.eps"), In);
    RunResult R = Vokt({"dcs", "/s"});
    EXPECT_EQ(R.Err, "");
    const std::string Out = Get(C("work/dcs.eps"));
    EXPECT_EQ(Plates(Out), Want);
    // The value back in the header and the plates at their old offsets: the sample itself.
    EXPECT_EQ(Out, Sample);
    RunResult Dump = RunProgram(ToolPath("epstool"), {"--dump", C("work/dcs.eps")}, C("work"), {});
    EXPECT_EQ(Dump.Status, 0);
  }
}

TEST_F(ExactBox, TheCheck) {
  const std::string Head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 9 19 301 401\n%%EndComments\n";
  struct Case {
    const char* What;
    std::string In;
    std::string Findings;
    int Status;
  } const Cases[] = {
      {"a conforming file", Head + Rect, "", 0},
      {"initgraphics", Head + "initgraphics\n" + Rect,
       "  error: prohibited operator initgraphics called 1 time\r\n", 1},
      {"quit", Head + Rect + "quit quit\n", "  error: prohibited operator quit called 2 times\r\n",
       1},
      {"marks outside the box",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 20 20 300 400\n%%EndComments\n" + Rect,
       "  error: marks outside the bounding box 20 20 300 400: the drawing covers 9.990 19.998 "
       "300.009 400.014\r\n",
       1},
      {"a box too large",
       "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 400 500\n%%EndComments\n" + Rect,
       "  warning: the bounding box 0 0 400 500 is more than 1 pt larger than the drawing 9.990 "
       "19.998 300.009 400.014\r\n",
       0},
      {"no EPSF first line and no box", "%!PS\n" + Rect,
       "  error: the first line is not %!PS-Adobe-x.y EPSF-x.y: %!PS\r\n  error: no "
       "%%BoundingBox\r\n",
       1},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    Put(C("work/fig.eps"), K.In);
    RunResult R = Vokt({"fig", "/v"});
    EXPECT_EQ(R.Out, Banner() + "Checking C:\\WORK\\FIG.EPS\r\n" + K.Findings + "1 file checked, " +
                         (K.Status ? "1" : "0") + " do not conform\r\n");
    EXPECT_EQ(R.Status, K.Status);
    EXPECT_EQ(Get(C("work/fig.eps")), K.In);
  }
  // eps2write's own setglobal pairs are a warning only.
  fs::remove(C("work/fig.eps"));
  Put(C("work/rect.eps"), Head + Rect);
  RunProgram(ToolPath("gs"),
             {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=eps2write", "-sOutputFile=e2w.eps",
              "rect.eps"},
             C("work"), {});
  RunResult R = Vokt({"*.eps", "/v"});
  EXPECT_NE(R.Out.find("Checking C:\\WORK\\E2W.EPS (1 of 2)\r\n  warning: setglobal called "),
            std::string::npos)
      << R.Out;
  EXPECT_EQ(R.Out.find("error"), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find("2 files checked, 0 do not conform\r\n"), std::string::npos) << R.Out;
  EXPECT_EQ(R.Status, 0);
  // Checked side by side or one at a time, the same report, the verdicts counted alike.
  Put(C("work/quit.eps"), Head + Rect + "quit\n");
  std::vector<RunResult> Runs;
  for (const char* Jobs : {"1", "8"}) {
    Env["VOKT_JOBS"] = Jobs;
    Runs.push_back(Vokt({"*.eps", "/v"}));
  }
  Env.erase("VOKT_JOBS");
  EXPECT_EQ(Runs[0].Out, Runs[1].Out);
  EXPECT_NE(Runs[0].Out.find("3 files checked, 1 do not conform\r\n"), std::string::npos)
      << Runs[0].Out;
  EXPECT_EQ(Runs[0].Status, 1);
  EXPECT_EQ(Runs[1].Status, 1);
}

} // namespace

namespace {

// /B /A: the built PostScript section is what /A makes of the source, and /R renders the
// preview over that box.
TEST_F(ExactBox, ABuildTakesTheExactBox) {
  const std::string Src = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 612 792\r\n"
                          "%%EndComments\r\n" +
                          WithEnds(Negative, "\r\n");
  Put(C("work/old.eps"), Src);
  Put(C("work/fixed.eps"), Src);
  ASSERT_EQ(Vokt({"fixed", "/a"}).Err, "");
  const std::string Fixed = Get(C("work/fixed.eps"));
  RunResult R = Vokt({"new", "/b", "/eold", "/a", "/r"});
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(R.Status, 0);
  // -50.009 -30.5 .. 200.016 100.005 (about): 252 x 132 points at 72 dpi.
  EXPECT_NE(R.Out.find("Writing the exact bounding box into the PostScript section of "
                       "C:\\WORK\\NEW.EPS\r\n"
                       "Rendering TIFF section from C:\\WORK\\OLD.EPS (6P, 252 x 132 at 72 dpi)"),
            std::string::npos)
      << R.Out;
  const std::string Out = Get(C("work/new.eps"));
  ASSERT_GT(Out.size(), 30u + Fixed.size());
  EXPECT_EQ(Out.substr(30, Fixed.size()), Fixed);
  EXPECT_EQ(Get(C("work/old.eps")), Src);
  // A source that cannot be measured builds nothing.
  Put(C("work/page.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\nclippath fill\n");
  R = Vokt({"new2", "/b", "/epage", "/a", "/r"});
  EXPECT_EQ(R.Err, "VOKT: C:\\WORK\\PAGE.EPS paints the whole page: nothing built\r\n");
  EXPECT_FALSE(HostFileExists(C("work/new2.eps")));
}

} // namespace
