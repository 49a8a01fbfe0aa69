#include "dos/star_line.h"

#include "tests/unit/dos/runtime_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int64_t MiB = 1 << 20;

TEST(StarLine, StarsStandForFourKiBUpTo64AndAreSpreadOverALargerSection) {
  struct Case {
    std::int64_t Done, Total;
    int Stars;
  } const Cases[] = {
      {0, 100, 0},
      {1, 4096, 1},
      {4096, 4096, 1},
      {4097, 4097, 2},
      {4097, 100000, 2},
      {64 * 4096, 64 * 4096, 64},
      {64 * 4096 + 1, 64 * 4096 + 1, 64},
      {1, 20 * MiB, 1},
      {10 * MiB, 20 * MiB, 32},
      {10 * MiB + 1, 20 * MiB, 33},
      {20 * MiB, 20 * MiB, 64},
      {30 * MiB, 20 * MiB, 64}, // never past the whole
      {2147483647, 2147483647, 64},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(std::to_string(K.Done) + " of " + std::to_string(K.Total));
    EXPECT_EQ(StarsFor(K.Done, K.Total), K.Stars);
  }
}

// Feeds a section of Size bytes through a line, in blocks of Block, its size given ahead or
// not.
void Feed(std::int64_t Size, std::int64_t Block, bool Known) {
  StarLine S;
  StartStars(S, Known ? Size : -1);
  for (std::int64_t Done = 0; Done < Size;) {
    Done = std::min(Size, Done + Block);
    AdvanceStars(S, Done);
  }
  EndStars(S, Size);
}

// What a terminal shows of the bytes: CR goes back to the first column, LF down a row. The
// widest any row ever got is kept in Widest.
std::vector<std::string> Shown(const std::string& Bytes, std::size_t& Widest) {
  std::vector<std::string> Rows(1);
  std::size_t Col = 0;
  Widest = 0;
  for (char C : Bytes) {
    if (C == '\r') {
      Col = 0;
    } else if (C == '\n') {
      Rows.emplace_back();
      Col = 0;
    } else {
      std::string& R = Rows.back();
      if (R.size() <= Col)
        R.resize(Col + 1, ' ');
      R[Col++] = C;
      Widest = std::max(Widest, R.size());
    }
  }
  return Rows;
}

// Into a pipe the line is written once, whole: no CR but the line end's.
TEST(StarLine, IntoAPipeTheLineIsWrittenOnceWhole) {
  struct Case {
    std::int64_t Size, Block;
    bool Known;
    std::size_t Stars;
  } const Cases[] = {
      {10000, 4096, true, 3},       {10000, 700, false, 3},      {20 * MiB, 4096, true, 64},
      {20 * MiB, 65536, false, 64}, {64 * 4096, 4096, true, 64}, {0, 4096, true, 0},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(std::to_string(K.Size) + (K.Known ? " known" : " learnt at the end"));
    ChildResult R = RunChild([&K] { Feed(K.Size, K.Block, K.Known); });
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out, std::string(K.Stars, '*') + "\r\n");
  }
}

// On a terminal the stars come as the bytes go by; a line whose size is learnt at its end
// is drawn again in place, and never wider than 64 columns.
TEST(StarLine, OnATerminalTheLineGrowsInPlace) {
  struct Case {
    std::int64_t Size, Block;
    bool Known;
    std::size_t Stars;
  } const Cases[] = {
      {20 * MiB, 4096, true, 64},
      {20 * MiB, 4096, false, 64},
      {300000, 1000, false, 64},
      {10000, 700, false, 3},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(std::to_string(K.Size) + (K.Known ? " known" : " learnt at the end"));
    int Master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(Master, 0);
    ASSERT_EQ(grantpt(Master), 0);
    ASSERT_EQ(unlockpt(Master), 0);
    int Slave = open(ptsname(Master), O_RDWR | O_NOCTTY);
    ASSERT_GE(Slave, 0);
    Launch L;
    L.ErrFd = 2;
    L.OutFd = Slave;
    L.Body = [&K] {
      Feed(K.Size, K.Block, K.Known);
      Halt(0);
    };
    Process P(L);
    close(Slave);
    std::string Bytes;
    char Buf[4096];
    for (ssize_t N; (N = read(Master, Buf, sizeof Buf)) > 0;)
      Bytes.append(Buf, static_cast<std::size_t>(N));
    close(Master);
    EXPECT_EQ(P.Wait(), 0);
    std::size_t Widest = 0;
    std::vector<std::string> Rows = Shown(Bytes, Widest);
    ASSERT_FALSE(Rows.empty());
    std::string Line = Rows.front();
    Line.erase(Line.find_last_not_of(' ') + 1);
    EXPECT_EQ(Line, std::string(K.Stars, '*'));
    EXPECT_LE(Widest, 64u);
    if (K.Known) { // no star is taken back: every CR belongs to the line end
      for (std::size_t I = Bytes.find('\r'); I != std::string::npos; I = Bytes.find('\r', I + 1))
        EXPECT_TRUE(I + 1 < Bytes.size() && (Bytes[I + 1] == '\n' || Bytes[I + 1] == '\r'));
    } else if (K.Stars == 64) {
      EXPECT_NE(Bytes.find("*\r*"), std::string::npos) << "never drawn again";
    }
  }
}

} // namespace
