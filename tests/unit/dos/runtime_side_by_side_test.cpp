// Works side by side: their output in their order whatever their timing, a work that
// gives up its slot lets the next one start while it still runs, and a batch of any size
// holds a few descriptors per running work.

#include "dos/runtime.h"
#include "tests/unit/dos/runtime_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class SideBySide : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    StartServices();
  }
};

struct Plan {
  std::string Folder; // where each work leaves a mark as it starts
  bool Release = false;
  int WaitMs = 0;
};

std::string Mark(const Plan& P, std::size_t I) {
  return P.Folder + "/started" + std::to_string(I);
}

bool WaitFor(const std::string& Path, int Ms) {
  const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (access(Path.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() > Until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Works 0 and 1 wait for the work two places after them to start: with two slots, that
// happens only when a slot is given up. Their verdict says whether it did. Work 1 waits
// twice as long: when neither gives its slot up, work 0's ends first, and work 3 then
// starts in work 0's slot while work 1 still waits.
void Work(void* Context, std::size_t I) {
  const auto* P = static_cast<const Plan*>(Context);
  close(open(Mark(*P, I).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  WriteLn(StdOutput, "work ", static_cast<std::int64_t>(I));
  if (I < 2) {
    if (P->Release)
      ReleaseWorkSlot();
    SetWorkResult(WaitFor(Mark(*P, I + 2), P->WaitMs * static_cast<int>(I + 1)) ? 1 : 0);
  }
}

TEST_F(SideBySide, AWorkThatGivesUpItsSlotLetsTheNextStartAndKeepsItsPlace) {
  struct Case {
    bool Release;
    int WaitMs;
    const char* Verdicts;
  } const Cases[] = {{true, 10000, "1 1 0 0"}, {false, 500, "0 1 0 0"}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Release ? "given up" : "kept");
    const std::string Folder = Root + (K.Release ? "/given" : "/kept");
    fs::create_directory(Folder);
    const Plan P{Folder, K.Release, K.WaitMs};
    const ChildResult R = RunChild([&P] {
      int Results[4];
      RunSideBySide(4, 2, Work, const_cast<Plan*>(&P), Results);
      WriteLn(StdOutput, static_cast<std::int64_t>(Results[0]), " ",
              static_cast<std::int64_t>(Results[1]), " ", static_cast<std::int64_t>(Results[2]),
              " ", static_cast<std::int64_t>(Results[3]));
    });
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out, "work 0\r\nwork 1\r\nwork 2\r\nwork 3\r\n" + std::string(K.Verdicts) + "\r\n");
  }
}

// A crowd of works whose first ends only once all the others have: every other work's output
// waits for its turn meanwhile. Each of the others tells the first that it has ended through
// the pipe Ended; each work's verdict is how many descriptors it holds as it starts.
struct Crowd {
  std::size_t Count = 0;
  int Ended[2] = {-1, -1};
};

int OpenDescriptors() {
  int N = 0;
  for (const fs::directory_entry& E : fs::directory_iterator("/proc/self/fd")) {
    (void)E;
    ++N;
  }
  return N - 1; // the iterator's own
}

void CrowdWork(void* Context, std::size_t I) {
  const auto* C = static_cast<const Crowd*>(Context);
  SetWorkResult(OpenDescriptors());
  if (I != 0) {
    WriteLn(StdOutput, "work ", static_cast<std::int64_t>(I));
    (void)write(C->Ended[1], "x", 1);
    return;
  }
  // A limit that only a broken batch reaches, so that it fails instead of hanging.
  std::size_t Seen = 0;
  pollfd P{C->Ended[0], POLLIN, 0};
  char Bytes[512];
  while (Seen + 1 < C->Count && poll(&P, 1, 60000) == 1) {
    const ssize_t N = read(C->Ended[0], Bytes, sizeof Bytes);
    if (N <= 0)
      break;
    Seen += static_cast<std::size_t>(N);
  }
  WriteLn(StdOutput, "work 0 saw ", static_cast<std::int64_t>(Seen), " end");
}

TEST_F(SideBySide, ABatchLargerThanTheDescriptorLimitHoldsFewDescriptors) {
  // 300 works under a limit of 48 descriptors; 64 slots asked for are more than the limit
  // lets run at once.
  for (std::size_t Slots : {4u, 64u}) {
    SCOPED_TRACE(Slots);
    const ChildResult R = RunChild([Slots] {
      const rlimit Low{48, 48};
      if (setrlimit(RLIMIT_NOFILE, &Low) != 0)
        Halt(1);
      Crowd C;
      C.Count = 300;
      if (pipe2(C.Ended, O_CLOEXEC) != 0)
        Halt(1);
      std::vector<int> Results(C.Count);
      RunSideBySide(C.Count, Slots, CrowdWork, &C, Results.data());
      WriteLn(StdOutput, "most held: ",
              static_cast<std::int64_t>(*std::max_element(Results.begin(), Results.end())));
    });
    EXPECT_EQ(R.Status, 0);
    std::string Want = "work 0 saw 299 end\r\n";
    for (int I = 1; I < 300; ++I)
      Want += "work " + std::to_string(I) + "\r\n";
    const std::size_t Most = R.Out.rfind("most held: ");
    ASSERT_NE(Most, std::string::npos) << R.Out.substr(0, 2000);
    EXPECT_EQ(R.Out.substr(0, Most), Want);
    // The three channels, the pipe's two ends, its own capture and release socket, and what
    // the test's process itself holds: nothing of the other works.
    EXPECT_LE(std::stoi(R.Out.substr(Most + 11)), 10) << R.Out.substr(Most);
  }
}

} // namespace
