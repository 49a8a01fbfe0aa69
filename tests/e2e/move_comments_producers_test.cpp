// The move-comments command on files that real programs write, made at test time:
// Ghostscript's eps2write and ImageMagick's eps2:/eps3: with raster images (counted and
// binary data), graphviz (which defers its bounding box), groff with an included figure,
// and a sample with lines longer than 255 characters. Each renders the same after /s, to
// the byte; a file with nothing to move stays byte for byte; the same file with its box
// deferred gets only that line back.

#include "tests/e2e/tools.h"

#include <vector>

namespace {

// Each page at 72 dpi in colour, cropped to the file's bounding box.
std::string RenderPng(const std::string& HostFile) {
  RunResult R = RunProgram(ToolPath("gs"),
                           {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m",
                            "-r72", "-sOutputFile=-", HostFile},
                           "/", {});
  return R.Status == 0 && !R.Out.empty() ? R.Out : "gs failed: " + R.Err;
}

// The file with its first "%%BoundingBox:" line deferred and that line added at the end,
// and what the mover makes of it: the file as it was, but for later box lines, which have
// then supplied the value and go.
struct Deferred {
  std::string In, Out;
};
Deferred DeferTheBox(const std::string& Bytes) {
  Deferred D;
  std::string Box;
  for (const std::string& L : Lines(Bytes)) {
    const bool IsBox = WithoutLineEnd(L).rfind("%%BoundingBox:", 0) == 0;
    if (IsBox && Box.empty()) {
      Box = WithoutLineEnd(L);
      D.In += "%%BoundingBox: (atend)" + L.substr(Box.size());
      D.Out += L;
    } else {
      D.In += L;
      if (!IsBox || Box.empty())
        D.Out += L;
    }
  }
  D.In += Box + "\n";
  return D;
}

class MoveProducers : public E2E {
protected:
  // Runs the producer in C:\WORK; its file, or a failure.
  std::string Produce(const std::string& Tool, const std::vector<std::string>& Args,
                      const std::string& File, const std::string& Stdin = "") {
    RunResult R = RunProgram(ToolPath(Tool.c_str()), Args, C("work"), {}, Stdin);
    EXPECT_EQ(R.Status, 0) << Tool << ": " << R.Err;
    return File.empty() ? R.Out : Get(C("work/" + File));
  }
  // /s on Bytes as C:\WORK\IMAGE.EPS: the result, checked to render as Bytes does.
  std::string Moved(const std::string& Bytes) {
    const std::string Host = C("work/image.eps");
    Put(Host, Bytes);
    const std::string Before = RenderPng(Host);
    EXPECT_EQ(Before.rfind("gs failed", 0), std::string::npos) << Before;
    RunResult R = Vokt({"image", "/s"});
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
    EXPECT_TRUE(RenderPng(Host) == Before) << "renders differently after /s";
    return Get(Host);
  }
  // A file with nothing to move stays as it is; with its box deferred, it gets that line back.
  void ExpectOnlyTheBoxMoves(const std::string& Bytes) {
    ASSERT_NE(Bytes.find("%%BoundingBox:"), std::string::npos);
    ASSERT_EQ(Bytes.find("(atend)"), std::string::npos);
    EXPECT_TRUE(Moved(Bytes) == Bytes) << "a file with nothing to move changed";
    const Deferred D = DeferTheBox(Bytes);
    EXPECT_TRUE(Moved(D.In) == D.Out) << "more than the deferred box changed";
  }
};

// An image with data behind its operator, so that a shifted byte breaks the page.
const std::string ImagePage =
    "%!PS\n/Times-Roman findfont 24 scalefont setfont 72 600 moveto (Hello) show\n"
    "72 400 translate 200 150 scale\n8 6 8 [8 0 0 -6 0 6]\n"
    "{<00204060 80a0c0e0 ff102030 40506070 8090a0b0 c0d0e0f0 0f1f2f3f 4f5f6f7f 8f9fafbf\n"
    "cfdfefff 11223344 55667788>} false 3 colorimage\nshowpage\n";

TEST_F(MoveProducers, GhostscriptEps2write) {
  NEED_TOOLS("gs");
  Put(C("work/in.ps"), ImagePage);
  ExpectOnlyTheBoxMoves(Produce("gs",
                                {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=eps2write",
                                 "-sOutputFile=a.eps", "in.ps"},
                                "a.eps"));
}

TEST_F(MoveProducers, ImageMagickEps2AndEps3WithARasterImage) {
  NEED_TOOLS("gs", "convert");
  for (const char* Format : {"eps2:", "eps3:"}) {
    SCOPED_TRACE(Format);
    ExpectOnlyTheBoxMoves(
        Produce("convert",
                {"-size", "64x48", "-seed", "3", "plasma:fractal", std::string(Format) + "im.eps"},
                "im.eps"));
  }
}

TEST_F(MoveProducers, GraphvizDefersItsBoundingBox) {
  NEED_TOOLS("gs", "dot");
  const std::string Graph =
      Produce("dot", {"-Tps"}, "", "digraph G { a -> b -> c; a -> c [label=\"edge\"]; }");
  ASSERT_NE(Graph.find("%%BoundingBox: (atend)"), std::string::npos);
  const std::string Result = Moved(Graph);
  // The header carries the trailer's values; the trailer lines that gave them are gone.
  std::vector<std::string> Header, Trailer;
  bool InTrailer = false;
  for (const std::string& L : Lines(Graph)) {
    InTrailer = InTrailer || WithoutLineEnd(L) == "%%Trailer";
    if (InTrailer && (WithoutLineEnd(L).rfind("%%BoundingBox:", 0) == 0 ||
                      WithoutLineEnd(L).rfind("%%Pages:", 0) == 0))
      Trailer.push_back(WithoutLineEnd(L));
  }
  ASSERT_EQ(Trailer.size(), 2u);
  std::string Want;
  for (const std::string& L : Lines(Graph)) {
    const std::string T = WithoutLineEnd(L);
    if (T == "%%Pages: (atend)" || T == "%%BoundingBox: (atend)")
      Want += (T[2] == 'P' ? Trailer[0] : Trailer[1]) + L.substr(T.size());
    else if (T != Trailer[0] && T != Trailer[1])
      Want += L;
  }
  EXPECT_TRUE(Result == Want) << Result.substr(0, 400);
}

// groff includes the figures whole, between %%BeginDocument and %%EndDocument: graphviz's
// with its deferred comments, and Ghostscript's with its image. Their comments are theirs.
TEST_F(MoveProducers, GroffWithIncludedFigures) {
  NEED_TOOLS("gs", "dot", "groff");
  Put(C("work/g.ps"), Produce("dot", {"-Tps"}, "", "digraph G { a -> b; }"));
  Put(C("work/in.ps"), ImagePage);
  Produce("gs",
          {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=eps2write", "-sOutputFile=a.eps",
           "in.ps"},
          "a.eps");
  Put(C("work/doc.ms"), ".PSPIC g.ps\n.LP\nA graph.\n.PSPIC a.eps\n.LP\nAn image.\n");
  const std::string Doc = Produce("groff", {"-ms", "-Tps", "doc.ms"}, "");
  ASSERT_NE(Doc.find("%%BeginDocument: g.ps"), std::string::npos);
  ASSERT_NE(Doc.find("%%Pages: (atend)"), std::string::npos);
  EXPECT_TRUE(Moved(Doc) == Doc) << "an included figure or the outer header changed";
}

// Real files with lines longer than 255 characters: none is cut.
TEST_F(MoveProducers, LinesLongerThan255Characters) {
  NEED_TOOLS("gs");
  std::vector<std::string> Files = {MadeSamples() + "/imagemagick-rose-eps2.eps"};
  if (!SharedSamples().empty())
    for (const char* File : {"dcs1plate-tiger_K.eps", "dcs1plate-tiger_C.eps"})
      Files.push_back(SharedSamples() + "/" + File);
  for (const std::string& File : Files) {
    SCOPED_TRACE(File);
    const std::string Bytes = ReadHostFile(File);
    std::size_t Longest = 0;
    for (const std::string& L : Lines(Bytes))
      Longest = std::max(Longest, WithoutLineEnd(L).size());
    ASSERT_GT(Longest, 255u);
    ExpectOnlyTheBoxMoves(Bytes);
  }
}

} // namespace
