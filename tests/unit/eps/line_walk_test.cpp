// The line walk over files over memory, with a small buffer, so that a comment line can be
// put at every offset near the end of the first and the second block it reads: each "%%"
// line is found where it stands, judged by its whole head, and replaced, left out or
// copied to the byte, whatever the buffer's size.

#include "eps/line_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Found {
  std::int64_t At;
  std::string Head;
};

// Walks Bytes with a buffer of Size: "%%Pages:" lines become "%%Pages: 22", "%%+" lines go,
// every other line is copied.
std::string Walk(const std::string& Bytes, std::size_t Size, std::vector<Found>& Lines) {
  File In, Out;
  std::string Written;
  AssignBytes(In, Bytes);
  Reset(In, Access::ReadOnly);
  AssignBuffer(Out, Written);
  Rewrite(Out);
  EXPECT_EQ(IOResult(), 0);
  {
    LineWalk W(In, &Out, Size);
    Str255 Head;
    while (NextLine(W, Head)) {
      Lines.push_back({LineOffset(W), Head.Str()});
      if (Head.View().starts_with("%%Pages:"))
        ReplaceLine(W, "%%Pages: 22");
      else if (Head.View().starts_with("%%+"))
        DropLine(W);
      else
        CopyLine(W);
    }
    EndWalk(W);
  }
  Close(Out);
  Close(In);
  return Written;
}

TEST(LineWalk, CommentLinesAtEveryOffsetNearABlocksEnd) {
  constexpr std::size_t Size = 1024;
  for (const std::string End : {"\n", "\r", "\r\n"}) {
    for (const std::size_t Long : {0u, 300u}) {
      for (std::size_t At = Size - 300; At <= 2 * Size + 10; ++At) {
        SCOPED_TRACE("line end " + std::to_string(End.size()) + ", at " + std::to_string(At) +
                     (Long != 0 ? ", a long comment line" : ""));
        std::string In = "%!PS" + End;
        while (In.size() + 40 < At)
          In += std::string(30, 'q') + End;
        if (In.size() + End.size() < At)
          In += std::string(At - In.size() - End.size(), 'q') + End;
        const std::size_t PagesAt = In.size();
        const std::string Comment = "%%Title: " + std::string(Long, 't');
        In += "%%Pages: 1" + End + "%%+ x" + End + Comment + End + "tail" + End;
        const std::string Want =
            In.substr(0, PagesAt) + "%%Pages: 22" + End + Comment + End + "tail" + End;

        std::vector<Found> Lines;
        EXPECT_EQ(Walk(In, Size, Lines), Want);
        ASSERT_EQ(Lines.size(), 3u);
        const std::int64_t P = static_cast<std::int64_t>(PagesAt);
        EXPECT_EQ(Lines[0].At, P);
        EXPECT_EQ(Lines[0].Head, "%%Pages: 1");
        EXPECT_EQ(Lines[1].At, P + 10 + static_cast<std::int64_t>(End.size()));
        EXPECT_EQ(Lines[1].Head, "%%+ x");
        EXPECT_EQ(Lines[2].Head, Comment.substr(0, 255));
      }
    }
  }
}

} // namespace
