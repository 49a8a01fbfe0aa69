// Messages that say what happened: the help that other programs' switches ask for, and what
// /a changed.

#include "tests/e2e/tools.h"
#include "tests/support/e2e.h"

namespace {

class Messages : public E2E {};

TEST_F(Messages, SwitchesThatAskForHelpPointToIt) {
  const std::string To = ": for help, type vokt --help or vokt '?'\r\n";
  for (const char* Switch : {"-h", "/h", "-H", "--h", "-help", "/Help"}) {
    SCOPED_TRACE(Switch);
    RunResult R = Vokt({Switch});
    EXPECT_EQ(R.Out, Banner());
    EXPECT_EQ(R.Err, "VOKT: unknown command \"" + std::string(Switch) + "\"" + To);
    EXPECT_EQ(R.Status, 2);
  }
  // Beside an action that writes, it is an error on the command line like any other.
  Put(C("work/image.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%Pages: (atend)\n%%Trailer\n%%Pages: 1\n");
  RunResult R = Vokt({"image", "/s", "-h"});
  EXPECT_EQ(R.Err, "VOKT: unknown command \"-h\"" + To +
                       "VOKT: nothing written: the command line has errors\r\n");
  EXPECT_EQ(R.Status, 2);
  // Switches that only begin so are unknown, as before.
  R = Vokt({"-hx"});
  EXPECT_EQ(R.Err, "VOKT: unknown command \"-hx\"\r\n"
                   "VOKT: you must specify the name of an EPS file\r\n");
}

// What /a tells it changed: the box line, or only the exact box line.
TEST_F(Messages, WhatTheExactBoxChanged) {
  NEED_TOOLS("gs");
  const std::string Head = "%!PS-Adobe-3.0 EPSF-3.0\n";
  const std::string Drawing = "%%EndComments\n2.25 2.5 4 4 rectfill\n%%EOF\n";
  const struct {
    const char* What;
    std::string Comments;
    std::string Said;
  } Cases[] = {
      {"a box that is wrong", "%%BoundingBox: 0 0 10 10\n",
       "  %%BoundingBox: 0 0 10 10 becomes 2 2 7 7\r\n"},
      {"a box that is right, without the exact box", "%%BoundingBox: 2 2 7 7\n",
       "  adds %%HiResBoundingBox: 2.250 2.484 6.264 6.516\r\n"},
      {"a box that is right, with a wrong exact box",
       "%%BoundingBox: 2 2 7 7\n%%HiResBoundingBox: 2 2 7 7\n",
       "  %%HiResBoundingBox: 2 2 7 7 becomes 2.250 2.484 6.264 6.516\r\n"},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.What);
    Put(C("work/fig.eps"), Head + K.Comments + Drawing);
    RunResult R = Vokt({"fig", "/a"});
    EXPECT_EQ(R.Out, Banner() + "Rewriting C:\\WORK\\FIG.EPS\r\n" + K.Said);
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Status, 0);
  }
}

} // namespace
