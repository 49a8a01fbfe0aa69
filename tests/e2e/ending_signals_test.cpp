// Every signal that ends VOKT ends it as the interrupt key does, whether it comes at the
// first write of a file or while gs renders, on one file or on a batch: gs and the works
// are stopped before VOKT ends, gs's folder is removed, every file is as it was or whole,
// and the status is the one a shell reports (255 for the key and SIGTERM, else 128 + the
// signal).

#include "tests/e2e/render_support.h"

#include <csignal>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A drawing that gs measures and renders at once, whose box /a makes exact.
const std::string Quick = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n0 0 5 5 rectfill\n";
// One that gs never ends.
const std::string Endless = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{ } loop\n";

// Every signal whose default ends a process, that can be caught, and that VOKT does not
// cause itself.
const int EveryEnding[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2,
                           SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM,
                           SIGPROF, SIGIO,   SIGPWR,    34,      64};
const int SomeEnding[] = {SIGHUP, SIGQUIT};

struct Line {
  std::vector<std::string> Args;
  bool Batch; // works in processes of their own
  bool All;   // every ending signal, else a few
};
const Line Lines[] = {
    {{"out", "/b", "/efig", "/r"}, false, true},    // onto a new file
    {{"fig", "/b", "/efig", "/r"}, false, false},   // in place, onto its source
    {{"fig", "/a"}, false, false},                  // the exact box, in place
    {{"fig*", "/a"}, true, true},                   // the exact box of a batch
    {{"out\\", "/b", "/efig*", "/r"}, true, false}, // a batch of builds
};

using Snapshot = std::map<std::string, std::string>;

class EndingSignals : public E2E {
protected:
  // Whether Count of the gs that the run P started are busy (have used CPU time) within 20 s.
  bool GsBusy(const Process& P, std::size_t Count) {
    return WaitUntil(
        [&] {
          std::size_t Busy = 0;
          for (pid_t Gs : ProcessesOf(Env["VOKT_DRIVE_C"]))
            Busy += DescendsFrom(Gs, P.Pid()) && CpuTicks(Gs) > 2;
          return Busy >= Count;
        },
        20);
  }
  void SetUp() override {
    E2E::SetUp();
    Tmp = Root + "/tmp";
    fs::create_directory(Tmp);
    Env["TMPDIR"] = Tmp;
    Env["VOKT_JOBS"] = "2";
  }

  // The figures, an empty folder for a batch of builds, and an empty temporary folder.
  void Reset(const std::string& Figure) {
    fs::remove_all(Tmp);
    fs::create_directory(Tmp);
    fs::remove_all(C("work"));
    fs::create_directories(C("work/out"));
    for (const char* Name : {"fig.eps", "fig2.eps", "fig3.eps"})
      Put(C("work/") + Name, Figure);
  }

  Snapshot Files() const {
    Snapshot S;
    for (const fs::directory_entry& E : fs::recursive_directory_iterator(C("work")))
      if (E.is_regular_file())
        S[fs::relative(E.path(), C("work")).string()] = Get(E.path());
    return S;
  }

  // What holds once a signal has ended VOKT: no process of its own left, not even for a
  // moment after it has ended; gs's folder gone; every file as before or as a whole run
  // leaves it, and none that neither has.
  void ExpectEndedCleanly(int Signal, int Status, const Snapshot& Before, const Snapshot& After) {
    EXPECT_EQ(ProcessesOf(Env["VOKT_DRIVE_C"], true), std::vector<pid_t>{})
        << "a work or gs outlives VOKT";
    EXPECT_EQ(Status, Signal == SIGINT || Signal == SIGTERM ? 255 : 128 + Signal);
    EXPECT_TRUE(fs::is_empty(Tmp)) << "gs's folder is left";
    for (const auto& [Name, Bytes] : Files()) {
      const auto Was = Before.find(Name), Whole = After.find(Name);
      EXPECT_TRUE((Was != Before.end() && Was->second == Bytes) ||
                  (Whole != After.end() && Whole->second == Bytes))
          << Name << " is half made: " << Bytes.size() << " bytes";
    }
  }

  std::string Tmp;
};

std::string Named(const Line& L, int Signal) {
  std::string S;
  for (const std::string& A : L.Args)
    S += A + " ";
  return S + "signal " + std::to_string(Signal);
}

TEST_F(EndingSignals, AtTheFirstWriteOfAFile) {
  NEED_TOOLS("gs");
  for (const Line& L : Lines) {
    Reset(Quick);
    const Snapshot Before = Files();
    ASSERT_EQ(Vokt(L.Args).Status, 0);
    const Snapshot After = Files();
    ASSERT_NE(After, Before);
    for (int Signal : L.All ? std::vector<int>(std::begin(EveryEnding), std::end(EveryEnding))
                            : std::vector<int>(std::begin(SomeEnding), std::end(SomeEnding))) {
      SCOPED_TRACE(Named(L, Signal));
      Reset(Quick);
      Launch Run = VoktLaunch(L.Args);
      Run.OutFile = Root + "/out.log";
      Run.ErrFile = Root + "/err.log";
      const int Status = RunSignalledAtFirstWrite(Run, Signal, C("work"));
      if (Status == -1)
        SKIP_TEST("no process can be traced here");
      ExpectEndedCleanly(Signal, Status, Before, After);
    }
  }
}

TEST_F(EndingSignals, WhileGhostscriptRenders) {
  NEED_TOOLS("gs");
  for (const Line& L : Lines) {
    for (int Signal : L.All ? std::vector<int>(std::begin(EveryEnding), std::end(EveryEnding))
                            : std::vector<int>(std::begin(SomeEnding), std::end(SomeEnding))) {
      SCOPED_TRACE(Named(L, Signal));
      Reset(Endless);
      const Snapshot Before = Files();
      Process P(VoktLaunch(L.Args));
      // Every gs of the run busy: of the batch's two works too.
      ASSERT_TRUE(GsBusy(P, L.Batch ? 2u : 1u));
      kill(P.Pid(), Signal); // to VOKT alone
      const RunResult R = P.Finish();
      EXPECT_EQ(R.Err, "");
      ExpectEndedCleanly(Signal, R.Status, Before, Before);
    }
  }
}

// A batch's works die with VOKT even when nothing of VOKT's own can run at its end: each then
// cleans up as on SIGTERM.
TEST_F(EndingSignals, ABatchsWorksDieWithAKilledVokt) {
  NEED_TOOLS("gs");
  for (const Line& L : Lines) {
    if (!L.Batch)
      continue;
    SCOPED_TRACE(Named(L, SIGKILL));
    Reset(Endless);
    const Snapshot Before = Files();
    Process P(VoktLaunch(L.Args));
    ASSERT_TRUE(GsBusy(P, 2));
    kill(P.Pid(), SIGKILL);
    EXPECT_EQ(P.Wait(), 128 + SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(Env["VOKT_DRIVE_C"], true).empty(); }, 10))
        << "a work or gs outlives VOKT";
    EXPECT_TRUE(fs::is_empty(Tmp)) << "gs's folder is left";
    EXPECT_EQ(Files(), Before);
  }
}

} // namespace
