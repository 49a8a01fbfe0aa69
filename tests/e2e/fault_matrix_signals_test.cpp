// The fault matrix, signals: every action interrupted (SIGINT, the interrupt key) or
// killed (SIGKILL) at moments drawn from a fixed seed across the time it takes. It ends
// with 255 (or is killed), every input stays as it was (the mover's: or is the whole
// result), and nothing but the action's own files appears; what a finished run wrote is
// complete.

#include "tests/e2e/fault_matrix.h"

#include <algorithm>
#include <random>

namespace {

class SignalFaults : public FaultMatrix {};

TEST_F(SignalFaults, InterruptedOrKilledAtRandomMoments) {
  std::mt19937 Random(20261222);
  int Interrupted = 0;
  for (const MatrixAction& A : Actions()) {
    ResetDriveD();
    const auto Begin = std::chrono::steady_clock::now();
    ASSERT_EQ(Process(ToFiles(A.Args)).Wait(), 0) << A.Name << Err();
    const auto Took = std::chrono::steady_clock::now() - Begin;
    const std::string FullOut = Out();
    std::map<std::string, std::string> Full;
    for (const std::string& Name : A.Writes)
      Full[Name] = Get(D(Name == "atend.$$$" ? "atend.eps" : Name));
    // The moments are drawn up to this many microseconds.
    long long Longest = std::chrono::duration_cast<std::chrono::microseconds>(Took).count();
    for (int Signal : {SIGINT, SIGKILL}) {
      for (int Trial = 0; Trial < 6; ++Trial) {
        const long long Delay = std::uniform_int_distribution<long long>(0, Longest)(Random);
        SCOPED_TRACE(A.Name + ": signal " + std::to_string(Signal) + " after " +
                     std::to_string(Delay) + " us");
        ResetDriveD();
        Process Run(ToFiles(A.Args));
        // A moment across the run, not a wait for anything.
        std::this_thread::sleep_for(std::chrono::microseconds(Delay));
        kill(Run.Pid(), Signal);
        const int Status = Run.Wait();
        if (Status == 0) {
          EXPECT_EQ(Out(), FullOut);
          for (const auto& [Name, Bytes] : Full)
            EXPECT_EQ(Get(D(Name == "atend.$$$" ? "atend.eps" : Name)), Bytes) << Name;
          // This run took less than Delay: later moments fall within that, so that a slow
          // first run on a loaded machine does not leave every signal too late.
          Longest = std::min(Longest, Delay);
        } else {
          ++Interrupted;
          // 128 + SIGINT: the signal came before the program had installed its handler.
          if (Signal == SIGINT)
            EXPECT_TRUE(Status == 255 || Status == 128 + SIGINT) << Status;
          else
            EXPECT_EQ(Status, 128 + SIGKILL);
          EXPECT_EQ(Err(), "");
        }
        EXPECT_EQ(Strays(A), std::vector<std::string>{});
        if (A.Name == "move") {
          // The input as it was or the whole result under its name; a temporary file that
          // stays holds the beginning of the result.
          const std::string Now = Get(D("atend.eps"));
          EXPECT_TRUE(Now == AtEndIn || Now == AtEndOut) << Now.size();
          if (HostFileExists(D("atend.$$$"))) {
            const std::string Temp = Get(D("atend.$$$"));
            EXPECT_EQ(Temp, AtEndOut.substr(0, Temp.size()));
          }
        } else {
          EXPECT_EQ(Get(D("atend.eps")), AtEndIn);
        }
        ExpectInputsIntact(A.Name);
      }
    }
  }
  EXPECT_GT(Interrupted, 20);
}

} // namespace
