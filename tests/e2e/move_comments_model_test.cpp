// The move of deferred comments against a small model of its rules, worked out over the
// whole file in memory: random files, and files whose comment lines start near the edge of
// the program's read blocks, all through one /s batch each, must come out as the model
// says, byte for byte.

#include "tests/support/e2e.h"
#include "tests/support/move_model.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using move_model::IsEnd;

// ---- Files --------------------------------------------------------------------------------

const char* const Comments[] = {
    "%%BoundingBox: (atend)",
    "%%BoundingBox: 0 0 612 792",
    "%%BoundingBox: 5 5 6 6",
    "%%Pages: (atend)",
    "%%Pages: 2",
    "%%Pages:",
    "%%DocumentFonts: (atend)",
    "%%DocumentFonts: Times",
    "%%DocumentFonts:",
    "%%+ Helvetica",
    "%%+ Courier",
    "%%Trailer",
    "%%Page: 1 1",
    "%%PageTrailer",
    "%%PageBoundingBox: (atend)",
    "%%PageBoundingBox: 0 0 99 99",
    "%%BeginDocument: x.eps",
    "%%EndDocument",
    "%%BeginData: 3 Hex Lines",
    "%%BeginData: 20 Binary Bytes",
    "%%BeginData:",
    "%%EndData",
    "%%BeginBinary: 10",
    "%%EndBinary",
    "%%BeginBinary:99999999",
    "%%Title:(a b)",
    "%%Title: (atend)",
    "%%Title: x",
    "% just a comment",
    "0 0 moveto",
    "",
};

std::string LineEnd(std::mt19937& R) {
  static const char* const Ends[] = {"\n", "\r", "\r\n"};
  return Ends[R() % 3];
}

std::string RandomFile(std::mt19937& R) {
  std::string F = "%!PS-Adobe-3.0 EPSF-3.0" + LineEnd(R);
  const int Pieces = static_cast<int>(R() % 60);
  for (int I = 0; I < Pieces; ++I) {
    switch (R() % 10) {
    case 0: { // text up to just before 64 or 128 KiB, or a long stretch of it
      const std::size_t Edge = 65536 * (1 + R() % 2) - R() % 300;
      const std::string E = LineEnd(R);
      if (F.size() + E.size() < Edge && R() % 2 == 0)
        F += std::string(Edge - F.size() - E.size(), 'a') + E;
      else
        F += std::string(R() % 70000, 'a') + E;
      break;
    }
    case 1: // a line longer than the 255 characters a line is judged by
      F += std::string(Comments[R() % std::size(Comments)]) + std::string(200 + R() % 200, 'x') +
           LineEnd(R);
      break;
    case 2: { // bytes of any kind
      std::string B(R() % 40, ' ');
      for (char& C : B)
        C = "%\r\n\0ab("[R() % 7];
      F += B;
      break;
    }
    default:
      F += std::string(Comments[R() % std::size(Comments)]) + LineEnd(R);
    }
  }
  if (R() % 4 == 0 && !F.empty() && IsEnd(F.back()))
    F.pop_back(); // no final line end (or half of a CR LF)
  return F;
}

class MoveModel : public E2E {
protected:
  // Writes every file into C:\WORK\M, runs one /s batch and compares each with the model.
  void ExpectModel(const std::vector<std::string>& Files, const std::string& What) {
    fs::create_directories(C("work/m"));
    for (std::size_t I = 0; I < Files.size(); ++I)
      Put(Name(I), Files[I]);
    RunResult R = Vokt({"m\\*.eps", "/s"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    int Wrong = 0;
    for (std::size_t I = 0; I < Files.size(); ++I) {
      bool Moves = false;
      if (Get(Name(I)) != Model(Files[I], &Moves) && ++Wrong <= 3)
        ADD_FAILURE() << What << " file " << I
                      << " differs from the model; its tail: " << Tail(Files[I], 300);
      const std::string Unmoved = "C:\\WORK\\M\\F" + std::to_string(I) + ".EPS: nothing to move";
      if ((R.Out.find(Unmoved + "\r\n") != std::string::npos) == Moves && ++Wrong <= 3)
        ADD_FAILURE() << What << " file " << I << ": \"nothing to move\" is "
                      << (Moves ? "said" : "not said");
    }
    EXPECT_EQ(Wrong, 0) << What;
    std::size_t Left = 0;
    for (const auto& E : fs::directory_iterator(C("work/m")))
      Left += E.path().extension() == ".$$$" ? 1u : 0u;
    EXPECT_EQ(Left, 0u);
    fs::remove_all(C("work/m"));
  }
  std::string Name(std::size_t I) const { return C("work/m/f" + std::to_string(I) + ".eps"); }
};

// Small cases of each rule, whose outcome is known: the program and the model both give it,
// so that the model itself is checked before it judges the program.
TEST_F(MoveModel, SmallCasesOfEachRule) {
  struct Case {
    const char* What;
    std::string In, Out;
  } const Cases[] = {
      {"a trailer value", "%!\n%%BoundingBox: (atend)\nx\n%%Trailer\n%%BoundingBox: 1 2 3 4\n",
       "%!\n%%BoundingBox: 1 2 3 4\nx\n%%Trailer\n"},
      {"no trailer, no value", "%!\n%%BoundingBox: (atend)\nx\n%%BoundingBox: 1 2 3 4\n",
       "%!\n%%BoundingBox: (atend)\nx\n%%BoundingBox: 1 2 3 4\n"},
      {"the last of the trailer, after its last %%Trailer",
       "%!\n%%BoundingBox: (atend)\n%%EndComments\n%%BoundingBox: 0 766 148 791\n%%Trailer\n"
       "%%BoundingBox: 0 0 400 300\n%%BoundingBox: 0 0 460 352\n",
       "%!\n%%BoundingBox: 0 0 460 352\n%%EndComments\n%%Trailer\n"},
      {"a value moves with its continuation lines, each with its own line end",
       "%!\n%%DocumentFonts: (atend)\r\n%%Trailer\n%%DocumentFonts: A\n%%+ B\r%%+ C",
       "%!\n%%DocumentFonts: A\r\n%%+ B\r%%+ C\r\n%%Trailer\n"},
      {"the last line of the keyword with its continuation lines; the others go",
       "%!\n%%DocumentFonts: (atend)\n%%Trailer\n%%DocumentFonts: A\n%%DocumentFonts: "
       "B\n%%+ C\nx\n%%+ D\n",
       "%!\n%%DocumentFonts: B\n%%+ C\n%%Trailer\nx\n%%+ D\n"},
      {"each page is filled from its own page trailer",
       "%!\n%%Page: 1 1\n%%PageBoundingBox: (atend)\n%%PageTrailer\n%%PageBoundingBox: 1 1 2 "
       "2\n%%Page: 2 2\n%%PageBoundingBox: (atend)\n%%PageTrailer\n%%PageBoundingBox: 0 0 99 99\n",
       "%!\n%%Page: 1 1\n%%PageBoundingBox: 1 1 2 2\n%%PageTrailer\n%%Page: 2 "
       "2\n%%PageBoundingBox: "
       "0 0 99 99\n%%PageTrailer\n"},
      {"a page without a value keeps its (atend), and the next page's value stays its own",
       "%!\n%%Page: 1 1\n%%PageBoundingBox: (atend)\n%%PageTrailer\n%%Page: 2 "
       "2\n%%PageTrailer\n%%PageBoundingBox: 0 0 99 99\n",
       "%!\n%%Page: 1 1\n%%PageBoundingBox: (atend)\n%%PageTrailer\n%%Page: 2 "
       "2\n%%PageTrailer\n%%PageBoundingBox: 0 0 99 99\n"},
      {"a page trailer does not fill the document",
       "%!\n%%BoundingBox: (atend)\n%%Page: 1 1\n%%PageTrailer\n%%BoundingBox: 1 1 2 "
       "2\n%%Trailer\n%%BoundingBox: 3 3 4 4\n",
       "%!\n%%BoundingBox: 3 3 4 4\n%%Page: 1 1\n%%PageTrailer\n%%BoundingBox: 1 1 2 "
       "2\n%%Trailer\n"},
      {"counted lines that hold an end line and a box",
       "%!\n%%BoundingBox: (atend)\n%%BeginData: 2 Hex Lines\n%%EndData\n%%BoundingBox: 5 5 6 "
       "6\n%%EndData\n%%Trailer\n%%BoundingBox: 1 1 2 2\n",
       "%!\n%%BoundingBox: 1 1 2 2\n%%BeginData: 2 Hex Lines\n%%EndData\n%%BoundingBox: 5 5 6 "
       "6\n%%EndData\n%%Trailer\n"},
      {"counted bytes and a counted binary block",
       "%!\r%%Pages: (atend)\r%%BeginData: 12 Binary Bytes\r%%Pages: 9\r\r%%EndData\r"
       "%%BeginBinary: 11\r%%Pages: 8\r\r%%EndBinary\r%%Trailer\r%%Pages: 1\r",
       "%!\r%%Pages: 1\r%%BeginData: 12 Binary Bytes\r%%Pages: 9\r\r%%EndData\r"
       "%%BeginBinary: 11\r%%Pages: 8\r\r%%EndBinary\r%%Trailer\r"},
      {"an empty keyword with its continuation lines",
       "%!\n%%DocumentSuppliedResources: (atend)\n%%Trailer\n%%DocumentSuppliedResources:\r\n"
       "%%+ font CMR10\r\n%%+ font CMSY10\n%%EOF\n",
       "%!\n%%DocumentSuppliedResources:\n%%+ font CMR10\r\n%%+ font CMSY10\n%%Trailer\n%%EOF\n"},
      {"an empty keyword, then one with a value",
       "%!\n%%Pages: (atend)\n%%Trailer\n%%Pages:\n%%Pages: 2\n", "%!\n%%Pages: 2\n%%Trailer\n"},
      {"a count past the end makes the rest data",
       "%!\n%%Pages: (atend)\n%%BeginBinary: 999\n%%Pages: 1\n",
       "%!\n%%Pages: (atend)\n%%BeginBinary: 999\n%%Pages: 1\n"},
  };
  fs::create_directories(C("work/k"));
  for (const Case& K : Cases) {
    EXPECT_EQ(Model(K.In), K.Out) << "model: " << K.What;
    Put(C("work/k/case.eps"), K.In);
    RunResult R = Vokt({"k\\case", "/s"});
    EXPECT_EQ(R.Status, 0) << K.What;
    EXPECT_EQ(Get(C("work/k/case.eps")), K.Out) << K.What;
  }
}

TEST_F(MoveModel, RandomFilesComeOutAsTheModelSays) {
  constexpr unsigned Seeds = 300;
  std::vector<std::string> Files;
  for (unsigned Seed = 1; Seed <= Seeds; ++Seed) {
    std::mt19937 R(Seed);
    Files.push_back(RandomFile(R));
  }
  ExpectModel(Files, "random");
}

// A comment line that the walk reaches by a search across other text, starting within a
// line's reach of the end of the first or the second 1 MiB block that /s reads (every
// offset is walked, with a smaller block, in the line walk's own test).
TEST_F(MoveModel, CommentLinesNearTheEdgeOfAReadBlock) {
  for (std::size_t Block : {std::size_t{1} << 20, std::size_t{2} << 20}) {
    for (const char* End : {"\n", "\r", "\r\n"}) {
      std::vector<std::string> Files;
      for (std::size_t At = Block - 300; At <= Block;
           At += At + 23 > Block && At < Block ? Block - At : 23) {
        for (bool Document : {false, true}) {
          std::string F = std::string("%!PS-Adobe-3.0 EPSF-3.0") + End + "%%BoundingBox: (atend)" +
                          End + "%%EndComments" + End;
          const std::string Line =
              Document ? "%%BeginDocument: inner.eps" : "%%BoundingBox: 0 0 612 792";
          // Short text lines, none of them a comment, up to the offset.
          while (F.size() + 80 < At)
            F += std::string(78 - std::string(End).size(), 'q') + End;
          F += std::string(At - F.size() - std::string(End).size(), 'q') + End;
          F += Line + End;
          if (Document)
            F += std::string("%%BoundingBox: 5 5 6 6") + End + "%%EndDocument" + End +
                 "%%BoundingBox: 0 0 612 792" + End;
          F += std::string("%%EOF") + End;
          Files.push_back(F);
        }
      }
      ExpectModel(Files, "block " + std::to_string(Block) + " line end " +
                             std::to_string(std::string(End).size()));
    }
  }
}

} // namespace
