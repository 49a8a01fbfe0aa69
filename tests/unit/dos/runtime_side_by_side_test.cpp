// Works side by side: their output in their order whatever their timing, and a work that
// gives up its slot lets the next one start while it still runs.

#include "dos/runtime.h"
#include "tests/unit/dos/runtime_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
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

} // namespace
