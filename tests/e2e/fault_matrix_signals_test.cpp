// The fault matrix, signals: every action interrupted (SIGINT, the interrupt key) or
// killed (SIGKILL) just before one of its file system calls, drawn from a fixed seed among
// all that a whole run makes, so that a failure replays from its seed. It ends with 255 (or
// is killed), every input stays as it was (the mover's: or is the whole result), and
// nothing but the action's own files appears; what a finished run wrote is complete.

#include "tests/e2e/fault_matrix.h"

#include <random>

namespace {

class SignalFaults : public FaultMatrix {};

TEST_F(SignalFaults, InterruptedOrKilledAtChosenSystemCalls) {
  std::mt19937 Random(20261222);
  int Interrupted = 0;
  for (const MatrixAction& A : Actions()) {
    ResetDriveD();
    int Calls = 0;
    const int FullStatus = CountFileCalls(ToFiles(A.Args), Calls);
    if (FullStatus == -1)
      SKIP_TEST("no process can be traced here");
    ASSERT_EQ(FullStatus, 0) << A.Name << Err();
    const std::string FullOut = Out();
    std::map<std::string, std::string> Full;
    for (const std::string& Name : A.Writes)
      Full[Name] = Get(D(Name == "atend.$$$" ? "atend.eps" : Name));
    for (int Signal : {SIGINT, SIGKILL}) {
      for (int Trial = 0; Trial < 6; ++Trial) {
        const int At = std::uniform_int_distribution<int>(1, Calls)(Random);
        SCOPED_TRACE(A.Name + ": signal " + std::to_string(Signal) + " before file call " +
                     std::to_string(At) + " of " + std::to_string(Calls));
        ResetDriveD();
        const int Status = RunSignalledAt(ToFiles(A.Args), Signal, At);
        if (Status == 0) {
          // The interrupt key among the last calls, after the last check for it.
          EXPECT_EQ(Signal, SIGINT);
          EXPECT_EQ(Out(), FullOut);
          for (const auto& [Name, Bytes] : Full)
            EXPECT_EQ(Get(D(Name == "atend.$$$" ? "atend.eps" : Name)), Bytes) << Name;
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
