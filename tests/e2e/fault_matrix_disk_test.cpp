// The fault matrix, full disks: every action meets a disk that fills up at several points
// of its output (a small tmpfs, and a file-size limit) and a standard output that is full.
// It ends with status 101, every input stays as it was, and what it wrote is a beginning
// of what it writes with room enough.

#include "tests/e2e/fault_matrix.h"

namespace {

// What an action writes with room enough: the bytes of each file, or of standard output.
struct Written {
  std::map<std::string, std::string> Files;
  std::size_t Size = 0;
};

// The report writes to standard output; here it goes to a file on D:.
const std::string ReportFile = "report.txt";

class DiskFaults : public FaultMatrix {
protected:
  std::vector<MatrixAction> DiskActions() const {
    std::vector<MatrixAction> A = Actions();
    A[0].Writes = {ReportFile};
    return A;
  }

  RunResult RunAction(const MatrixAction& A, const std::string& Limit = "true") {
    return VoktUnder(Limit, A.Args, A.Name == "report" ? " >" + D(ReportFile) : "");
  }

  Written Control(const MatrixAction& A) {
    ResetDriveD();
    RunResult R = RunAction(A);
    EXPECT_EQ(R.Status, 0) << A.Name << R.Err;
    Written W;
    for (const std::string& Name : A.Writes) {
      const std::string Bytes = Get(D(Name == "atend.$$$" ? "atend.eps" : Name));
      W.Files[Name] = Bytes;
      W.Size += Bytes.size();
    }
    EXPECT_GT(W.Size, 3u * 4096) << A.Name << ": too little output to fill at several points";
    ResetDriveD();
    return W;
  }

  // After a failed run: only the action's files, each a beginning of the complete one, and
  // the mover's input whole. A build's new file, whose header is written last, goes.
  void ExpectPartial(const MatrixAction& A, const Written& Full) {
    EXPECT_EQ(Strays(A), std::vector<std::string>{});
    if (A.Name == "build" || A.Name == "dcs") {
      for (const auto& [Name, Bytes] : Full.Files) {
        EXPECT_FALSE(HostFileExists(D(Name))) << Name << " is left half-made";
      }
    }
    EXPECT_EQ(Get(D("atend.eps")), AtEndIn);
    for (const auto& [Name, Bytes] : Full.Files) {
      if (!HostFileExists(D(Name)))
        continue;
      const std::string Now = Get(D(Name));
      EXPECT_LT(Now.size(), Bytes.size()) << Name;
      EXPECT_EQ(Now, Bytes.substr(0, Now.size())) << Name;
    }
    ExpectInputsIntact(A.Name);
  }
};

TEST_F(DiskFaults, AFullDiskAtSeveralPointsEndsWith101) {
  if (!MountD(4096))
    SKIP_TEST("no tmpfs can be mounted here (needs root)");
  UnmountD();
  const std::size_t InputPages = (AtEndIn.size() + 4095) / 4096 * 4096;
  for (const MatrixAction& A : DiskActions()) {
    const Written Full = Control(A);
    for (std::size_t Room : {std::size_t{0}, Full.Size / 3, Full.Size * 2 / 3}) {
      Room = Room / 4096 * 4096;
      SCOPED_TRACE(A.Name + " with " + std::to_string(Room) + " bytes free");
      ASSERT_TRUE(MountD(InputPages + std::max<std::size_t>(Room, 4096)));
      if (Room == 0) // a page stays for the input's directory entry; take it
        Put(D("filler"), std::string(4096, 'f'));
      Put(D("atend.eps"), AtEndIn);
      RunResult R = RunAction(A);
      EXPECT_EQ(R.Status, 101) << R.Err;
      if (A.Name != "report") {
        EXPECT_TRUE(EndsWithRunError(R.Out, 101)) << Tail(R.Out, 80);
      }
      ExpectPartial(A, Full);
      UnmountD();
    }
  }
}

TEST_F(DiskFaults, AFileSizeLimitAtSeveralPointsEndsWith101) {
  for (const MatrixAction& A : DiskActions()) {
    const Written Full = Control(A);
    for (std::size_t Blocks : {std::size_t{0}, Full.Size / 3 / 512, Full.Size * 2 / 3 / 512}) {
      SCOPED_TRACE(A.Name + " limited to " + std::to_string(Blocks) + " blocks");
      ResetDriveD();
      RunResult R = RunAction(A, "trap '' XFSZ; ulimit -f " + std::to_string(Blocks));
      EXPECT_EQ(R.Status, 101) << R.Err;
      if (A.Name != "report") {
        EXPECT_TRUE(EndsWithRunError(R.Out, 101)) << Tail(R.Out, 80);
      }
      ExpectPartial(A, Full);
    }
  }
}

// Standard output on a full device: the work is done, the last flush fails (or one before
// it, for a report larger than the buffer), and standard error says why the run ended.
TEST_F(DiskFaults, AFullStandardOutputEndsWith101) {
  for (const MatrixAction& A : Actions()) {
    SCOPED_TRACE(A.Name);
    ResetDriveD();
    RunResult R = VoktUnder("true", A.Args, " >/dev/full");
    EXPECT_EQ(R.Status, 101);
    EXPECT_TRUE(EndsWithRunError(R.Err, 101)) << R.Err;
    EXPECT_EQ(R.Err.find("\r\n"), R.Err.size() - 2) << R.Err; // that line alone
    EXPECT_EQ(Strays(A), std::vector<std::string>{});
    const std::string Moved = Get(D("atend.eps"));
    EXPECT_TRUE(Moved == (A.Name == "move" ? AtEndOut : AtEndIn));
    ExpectInputsIntact(A.Name);
  }
}

// A long batch whose standard output fills up stops at once, and standard error says why:
// the run-time error line cannot go where the report went.
TEST_F(DiskFaults, ABatchOnAFullStandardOutputSaysWhyItStopped) {
  SectionFile Small{"%!PS\r\n", Pattern(40, 't'), ""};
  for (int I = 0; I < 300; ++I)
    Put(C("work/batch/b" + std::to_string(1000 + I) + ".eps"), Small.Bytes());
  struct Case {
    const char* What;
    std::string Shell, Redirect;
  } const Cases[] = {
      {"/dev/full", "true", " >/dev/full"},
      {"a file size limit", "trap '' XFSZ; ulimit -f 16", " >report.txt"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    RunResult R = VoktUnder(K.Shell, {"batch\\*.eps"}, K.Redirect);
    EXPECT_EQ(R.Status, 101);
    EXPECT_TRUE(std::regex_match(R.Err, std::regex("Runtime error 101 at [^\r\n]*\\.\r\n")))
        << R.Err;
  }
}

} // namespace
