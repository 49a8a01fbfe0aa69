// One reading of a file: every action takes the box from the same reading of the comments,
// so the JSON report (/j), the check (/v), the exact box (/a), the rendered preview (/b /r),
// the DCS builder (a plate's box) and the mover (/s) agree on each file; and what that reading
// changed for DCS 2 single files (only the main document is rendered) and for files that give the
// box in header and trailer alike (/a rewrites both, and other programs read the new box).

#include "tests/e2e/render_support.h"

#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;

class OneReading : public E2E {
protected:
  void SetUp() override {
    E2E::SetUp();
    if (!MissingToolsOf({"gs", "epstool"}).empty())
      SKIP_TEST("missing: gs or epstool");
  }
};

// A drawing well inside the box 10 10 110 60, so that the check names the box it read.
const std::string Drawing =
    "20 20 moveto 100 20 lineto 100 50 lineto 20 50 lineto closepath fill\n";
const std::string First = "%!PS-Adobe-3.0 EPSF-3.0\n";

// The box that epstool reads from a file.
std::string EpstoolBox(const std::string& Host) {
  const RunResult R = RunProgram(ToolPath("epstool"), {"--dump", Host}, "/", {{"HOME", "/"}});
  std::smatch M;
  return std::regex_search(R.Out, M, std::regex("\nboundingbox ([^\n]*)\n")) ? M[1].str() : "";
}

std::string Match(const std::string& Text, const std::string& Pattern) {
  std::smatch M;
  return std::regex_search(Text, M, std::regex(Pattern)) ? M[1].str() : "";
}

// "[10,10,110,60]" as "10 10 110 60".
std::string Spaced(std::string Json) {
  for (char& C : Json)
    C = C == ',' ? ' ' : C;
  return Json.size() > 2 && Json[0] == '[' ? Json.substr(1, Json.size() - 2) : Json;
}

TEST_F(OneReading, EveryActionReadsTheSameBox) {
  const std::string Given = "10 10 110 60";
  std::string Section = First + "%%BoundingBox: 10 10 110 60\n%%EndComments\n" + Drawing;
  const std::string Dos = EpsHeader(30, static_cast<int>(Section.size()), 0, 0, 0, 0) + Section;
  struct Case {
    const char* What;
    std::string Bytes;
    std::string Box;   // what every action reads, empty for none
    std::string Old;   // the box line's value as /a shows it
    std::string Plate; // the DCS builder's box for the file as a plate
  } const Cases[] = {
      {"a %Produced line before the box",
       First + "%Produced by hand\n%%BoundingBox: 10 10 110 60\n%%EndComments\n" + Drawing, Given,
       Given, Given},
      {"an included document after the trailer's box",
       First + "%%BoundingBox: (atend)\n%%EndComments\n" + Drawing +
           "%%Trailer\n%%BoundingBox: 10 10 110 60\n%%BeginDocument: inner.eps\n"
           "%%BoundingBox: 0 0 5 5\n%%EndDocument\n%%EOF\n",
       Given, Given, Given},
      {"tabs between the values",
       First + "%%BoundingBox:\t10\t10\t110\t60\n%%EndComments\n" + Drawing, Given,
       "10\t10\t110\t60", Given},
      {"a blank line in the header ends it",
       First + "\n%%BoundingBox: 10 10 110 60\n%%EndComments\n" + Drawing, "", "(none)",
       "0 0 72 72"},
      {"two boxes in the trailer: the last",
       First + "%%BoundingBox: (atend)\n%%EndComments\n" + Drawing +
           "%%Trailer\n%%BoundingBox: 0 0 400 300\n%%BoundingBox: 10 10 110 60\n%%EOF\n",
       Given, Given, Given},
      {"a stray box before the last trailer is none",
       First + "%%BoundingBox: (atend)\n%%EndComments\n" + Drawing +
           "%%BoundingBox: 0 766 148 791\n%%Trailer\n%%EOF\n",
       "", "(atend)", ""},
      {"a DOS EPS", Dos, Given, Given, Given},
      // Exactly four numbers, or no box.
      {"a fifth word is no box",
       First + "%%BoundingBox: 10 10 110 60 xxx\n%%EndComments\n" + Drawing, "", "(none)", ""},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    fs::remove_all(C("work"));
    Put(C("work/fig.eps"), K.Bytes);

    const RunResult J = Vokt({"fig", "/j"});
    EXPECT_EQ(Spaced(Match(J.Out, "\"bounding_box\":(null|\\[[^\\]]*\\])")),
              K.Box.empty() ? "null" : K.Box);

    const RunResult V = Vokt({"fig", "/v"});
    if (K.Box.empty())
      EXPECT_NE(V.Out.find("  error: "), std::string::npos) << V.Out;
    else
      EXPECT_EQ(Match(V.Out, "the bounding box ([-0-9 ]+) is more than 1 pt larger"), K.Box)
          << V.Out;

    const RunResult R = Vokt({"out", "/b", "/efig", "/r", "/p72"});
    if (K.Box.empty()) {
      EXPECT_EQ(R.Err, "VOKT: C:\\WORK\\FIG.EPS has no bounding box: nothing to render\r\n");
    } else {
      EXPECT_EQ(R.Err, "");
      EXPECT_NE(R.Out.find("(6P, 100 x 50 at 72 dpi)"), std::string::npos) << R.Out;
    }

    const RunResult D = Vokt({"main", "/dcs", "/cfig"});
    EXPECT_EQ(Match(Get(C("work/main.eps")), "%%BoundingBox: ([^\r]*)\r"), K.Plate) << D.Err;

    // /s moves a deferred box into the header, and the file still says the same box; it
    // refuses a DOS EPS.
    Put(C("work/moved.eps"), K.Bytes);
    const RunResult S = Vokt({"moved", "/s"});
    if (K.Bytes.substr(0, 2) != "%!") {
      EXPECT_EQ(S.Err,
                "VOKT: C:\\WORK\\MOVED.EPS: input file must be an EPS without binary part\r\n");
    } else {
      EXPECT_EQ(S.Err, "");
      EXPECT_EQ(Spaced(Match(Vokt({"moved", "/j"}).Out, "\"bounding_box\":(null|\\[[^\\]]*\\])")),
                K.Box.empty() ? "null" : K.Box);
      const std::string Moved = Get(C("work/moved.eps"));
      if (!K.Box.empty()) {
        EXPECT_EQ(Moved.find("%%BoundingBox: (atend)"), std::string::npos) << Moved;
      }
    }

    const RunResult A = Vokt({"fig", "/a"});
    EXPECT_EQ(Match(A.Out, "  %%BoundingBox: (.*) becomes "), K.Old) << A.Out << A.Err;
    // What /a wrote is what every reader now reads, epstool included.
    const std::string New = Match(A.Out, " becomes ([-0-9 ]+)\r");
    ASSERT_FALSE(New.empty());
    EXPECT_EQ(Spaced(Match(Vokt({"fig", "/j"}).Out, "\"bounding_box\":(\\[[^\\]]*\\])")), New);
    EXPECT_EQ(EpstoolBox(C("work/fig.eps")), New);
  }
}

// The preview of a DCS 2 single file is its main document, the composite, as gs renders it
// alone: the plates after it are not painted over it.
TEST_F(OneReading, ADcs2SingleFilesPreviewIsItsMainDocument) {
  struct Dcs2 {
    std::string Host;
    long Width, Height; // its main document's box, in points
  };
  std::vector<Dcs2> Files = {{MadeSamples() + "/epstool-dcs2-single-drawing.eps", 200, 100}};
  if (!SharedSamples().empty())
    Files.push_back({SharedSamples() + "/epstool-dcs2-single.eps", 550, 568});
  for (const Dcs2& F : Files) {
    SCOPED_TRACE(F.Host);
    const std::string Dcs = ReadHostFile(F.Host);
    Put(C("work/dcs.eps"), Dcs);
    // The first plate, as the header says.
    const std::size_t Cyan =
        std::stoul(Dcs.substr(Dcs.find("EPS #", Dcs.find("%%PlateFile: (Cyan)")) + 5, 10));
    ASSERT_EQ(Dcs.substr(Cyan, 2), "%!");
    Put(C("work/main.ps"), Dcs.substr(0, Cyan));
    const RunResult R = Vokt({"out", "/b", "/edcs", "/r", "/p36"});
    ASSERT_EQ(R.Err, "");
    const long W = (F.Width * 36 + 71) / 72, H = (F.Height * 36 + 71) / 72;
    const Raster Want = GsRender(C("work/main.ps"), true, 36, W, H, 0, 0);
    ASSERT_EQ(Want.Error, "");
    const TiffFacts Got = ReadTiff(Root, SectionOf(Get(C("work/out.eps")), 20));
    EXPECT_EQ(Got.Image.Width, W);
    EXPECT_EQ(Got.Image.Height, H);
    EXPECT_TRUE(Got.Image.Rows == Want.Rows) << "the preview is not the main document's render";
    // The whole file is the PostScript section, plates and all.
    EXPECT_EQ(SectionOf(Get(C("work/out.eps")), 4), Dcs);
    // The report gives the main document no exact box of a plate's.
    EXPECT_NE(Vokt({"dcs", "/j"}).Out.find("\"hires_bounding_box\":null"), std::string::npos);
  }
}

// A file that gives its box in header and trailer alike, as ImageMagick writes them: /a
// rewrites both, and epstool, which reads the trailer's, reads the new box.
TEST_F(OneReading, TheBoxInHeaderAndTrailerIsRewrittenInBoth) {
  struct Plate {
    // The box as ImageMagick writes it, as a number, and as the drawing covers it.
    std::string Host, Written, Box, Drawn;
  };
  std::vector<Plate> Plates = {
      {MadeSamples() + "/dcs1plate-drawing_C.eps", "-0 -0 200 100", "0 0 200 100", "0 0 200 101"}};
  if (!SharedSamples().empty())
    Plates.push_back({SharedSamples() + "/dcs1plate-tiger_C.eps", "-0 -0 550 568", "0 0 550 568",
                      "0 0 550 568"});
  for (const Plate& P : Plates) {
    SCOPED_TRACE(P.Host);
    std::string Plate = ReadHostFile(P.Host);
    // Both boxes made stale, as a file edited since.
    for (const std::string& Was :
         {"%%BoundingBox: " + P.Written + "\n", "%%HiResBoundingBox: " + P.Box + "\n"})
      for (std::size_t At; (At = Plate.find(Was)) != std::string::npos;)
        Plate.replace(At, Was.size(), Was.substr(0, Was.find(':') + 1) + " 0 0 64 64\n");
    const std::size_t Trailer = Plate.rfind("%%Trailer");
    ASSERT_NE(Plate.find("%%BoundingBox: 0 0 64 64\n%%HiResBoundingBox: 0 0 64 64\n", Trailer),
              std::string::npos);
    Put(C("work/plate.eps"), Plate);
    ASSERT_EQ(EpstoolBox(C("work/plate.eps")), "0 0 64 64");
    const RunResult A = Vokt({"plate", "/a"});
    ASSERT_EQ(A.Err, "") << A.Out;
    EXPECT_EQ(A.Out, Banner() +
                         "Rewriting C:\\WORK\\PLATE.EPS\r\n  %%BoundingBox: 0 0 64 64 becomes " +
                         P.Drawn + "\r\n");
    const std::string Out = Get(C("work/plate.eps"));
    EXPECT_EQ(Out.find("64 64"), std::string::npos);
    EXPECT_NE(Out.find("%%BoundingBox: " + P.Drawn + "\n", Out.rfind("%%Trailer")),
              std::string::npos);
    EXPECT_EQ(EpstoolBox(C("work/plate.eps")), P.Drawn);
  }
}

} // namespace
