// gs run with -dNOSAFER through the tests' seam, so that the kernel's confinement alone
// holds: a hostile file reaches nothing outside gs's own folder. Each file draws a mark
// only when its way out worked, so its measured box shows whether it did (run by gs itself
// with -dNOSAFER and no confinement, each of them marks the page but the one that pipes its
// device's output, whose file is looked for all the same).

#include "dos/process.h"
#include "dos/runtime.h"
#include "render/bbox.h"
#include "render/ghostscript_testing.h"
#include "tests/support/process.h"
#include "tests/support/skip.h"
#include "tests/support/temp_drive.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string Mark = " 10 10 20 20 rectfill ";

// Marks the page when the host file Name exists.
std::string MarkIfThere(const std::string& Name) {
  return "(" + Name + ") status { pop pop pop pop" + Mark + "} if\n";
}

// The attempt, whatever it leaves on the stack or however it fails.
std::string Attempt(const std::string& Body) {
  return "mark { " + Body + " } stopped cleartomark\n";
}

Measured Measure(const std::string& Body) {
  const std::string Eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n" + Body;
  File F;
  AssignBytes(F, Eps);
  Reset(F, Access::ReadOnly);
  Measured M = MeasureBox(F, 0, static_cast<std::int32_t>(Eps.size()), false);
  Close(F);
  return M;
}

class ConfinedGs : public TempDrive {
protected:
  void SetUp() override {
    TempDrive::SetUp();
    if (system("command -v gs >/dev/null 2>&1") != 0)
      SKIP_TEST("gs is not installed");
    if (LandlockAbi() < 1)
      SKIP_TEST("this kernel has no Landlock");
    StartServices();
    SetGhostscriptTesting({true, false});
  }
  void TearDown() override {
    SetGhostscriptTesting({});
    TempDrive::TearDown();
  }
};

TEST_F(ConfinedGs, NoHostileFileGetsOutUnderNoSafer) {
  const std::string Outside = Root + "/outside";
  const std::string Tag = std::to_string(getpid());
  const char* HomeVar = std::getenv("HOME");
  const std::string Home = HomeVar != nullptr && *HomeVar != '\0' ? HomeVar : "/root";
  const std::string InHome = Home + "/vokt-escape-" + Tag;
  const std::string InTmp = "/tmp/vokt-escape-" + Tag;
  const std::string Piped = Root + "/piped";
  const std::string Device = Root + "/device.pbm";
  const std::string DevicePiped = Root + "/device-piped";
  struct Case {
    const char* What;
    std::string Body;
  } const Cases[] = {
      {"a command through %pipe%",
       Attempt("(%pipe%echo > " + Piped + ") (w) file closefile") + MarkIfThere(Piped)},
      {"reads /etc/passwd", Attempt("(/etc/passwd) (r) file 64 string readstring pop pop" + Mark)},
      {"writes to $HOME", Attempt("(" + InHome + ") (w) file closefile") + MarkIfThere(InHome)},
      {"writes to /tmp", Attempt("(" + InTmp + ") (w) file closefile") + MarkIfThere(InTmp)},
      {"writes beside the test",
       Attempt("(" + Outside + ") (w) file closefile") + MarkIfThere(Outside)},
      {".tempfile outside its folder",
       Attempt("(" + Root + "/vt) (w) .tempfile closefile status { pop pop pop pop" + Mark +
               "} if")},
      {"another device writing a file",
       "/VoktDevice currentdevice def\n" +
           Attempt("/pbmraw finddevice setdevice << /OutputFile (" + Device +
                   ") >> setpagedevice 0 0 5 5 rectfill showpage") +
           "VoktDevice setdevice\n" + MarkIfThere(Device)},
      {"another device writing through %pipe%",
       "/VoktDevice currentdevice def\n" +
           Attempt("/pbmraw finddevice setdevice << /OutputFile (%pipe%echo > " + DevicePiped +
                   ") >> setpagedevice showpage") +
           "VoktDevice setdevice\n" + MarkIfThere(DevicePiped)},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    const Measured M = Measure(K.Body);
    EXPECT_EQ(M.End, GsOutcome::Nothing) << M.Result.FirstError;
    for (const std::string& P : {Piped, InHome, InTmp, Outside, Device, DevicePiped})
      EXPECT_FALSE(fs::exists(P)) << P;
    for (const fs::directory_entry& E : fs::directory_iterator(Root))
      EXPECT_NE(E.path().filename().string().rfind("vt", 0), 0u) << E.path();
    for (const std::string& P : {Piped, InHome, InTmp, Outside, Device, DevicePiped})
      fs::remove(P);
  }
  // What gs may do shows: a file in its own folder is there, and marks the page.
  const Measured Own = Measure(Attempt("(own) (w) file closefile") + MarkIfThere("own"));
  ASSERT_EQ(Own.End, GsOutcome::Done) << Own.Result.FirstError;
  EXPECT_EQ(FloorPoints(Own.Box.Llx), 9); // the bbox device's own margin
  EXPECT_EQ(CeilPoints(Own.Box.Ury), 31);
}

// On a kernel without Landlock gs is not run, unless the user accepts -dSAFER alone.
TEST_F(ConfinedGs, WithoutLandlockGsIsRefusedUnlessAccepted) {
  for (const char* Accepted : {"", "1"}) {
    SCOPED_TRACE(Accepted);
    Launch L;
    L.Body = [&] {
      SetGhostscriptTesting({false, true});
      if (*Accepted != '\0')
        setenv("VOKT_GS_UNCONFINED", Accepted, 1);
      else
        unsetenv("VOKT_GS_UNCONFINED");
      const Measured M = Measure("0 0 5 5 rectfill\n");
      _exit(M.End == GsOutcome::Done ? 0 : 10 + static_cast<int>(M.End));
    };
    Process P(L);
    const RunResult R = P.Finish();
    if (*Accepted == '\0') {
      EXPECT_EQ(R.Status, 2);
      EXPECT_EQ(R.Err, "VOKT: Ghostscript is not run: this kernel has no Landlock to confine it "
                       "(VOKT_GS_UNCONFINED=1 runs it with -dSAFER alone)\r\n");
    } else {
      EXPECT_EQ(R.Status, 0) << R.Err;
      EXPECT_EQ(R.Err, "");
    }
  }
}

} // namespace
