// Running Ghostscript: which one, what it may reach, its command line and its pipes' bytes.
// The processes, their confinement and the waits are the DOS services' (dos/process.h).

#include "render/ghostscript.h"

#include "dos/process.h"
#include "dos/runtime.h"
#include "render/ghostscript_testing.h"
#include "render/gs_framing.h"
#include "render/gs_host.h"
#include "support/stringt.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

constexpr int DefaultTimeout = 60;
constexpr int ProbeTimeout = 20;
// How long one file's gs has to say its revision before it is asked the usual way
// (`gs --version`): a gs starts up in a few tens of milliseconds, a program that is no gs
// never says it.
constexpr std::int64_t RevisionWait = 250;
// gs needs far less for a page at 2400 dpi (it bands a large page); a file that asks for
// more is stopped.
constexpr std::uint64_t AddressSpace = std::uint64_t{4} << 30;
// What gs may write into its folder (its band lists): the folder is memory where it can be.
constexpr std::uint64_t FileSize = std::uint64_t{1} << 30;
constexpr int Descriptors = 256;
constexpr std::size_t FeedSize = 262144;
constexpr std::size_t PipeSize = 1 << 20;
constexpr std::size_t LineLimit = 4095;

GsTesting Testing;
std::string GsPath;

namespace fs = std::filesystem;

bool Executable(const std::string& P) {
  std::error_code E;
  const fs::file_status S = fs::status(P, E);
  return !E && fs::is_regular_file(S) &&
         (S.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                             fs::perms::others_exec)) != fs::perms::none;
}

// VOKT_GS as it stands (a name with blanks is one name), or the first gs on PATH.
std::string FindGs() {
  if (const char* Named = std::getenv("VOKT_GS"); Named != nullptr && *Named != '\0')
    return Named;
  const char* PathVar = std::getenv("PATH");
  std::string_view Dirs = PathVar != nullptr ? PathVar : "/usr/bin:/bin";
  while (true) {
    std::size_t Colon = Dirs.find(':');
    std::string Dir(Dirs.substr(0, Colon));
    std::string Candidate = (Dir.empty() ? std::string(".") : Dir) + "/gs";
    if (Executable(Candidate))
      return Candidate;
    if (Colon == std::string_view::npos)
      return {};
    Dirs.remove_prefix(Colon + 1);
  }
}

extern "C" char** environ;

// The caller's environment without GS_OPTIONS (the folder's variables are set for it).
std::vector<std::string> GsEnvironment() {
  std::vector<std::string> Env;
  for (char** E = environ; E != nullptr && *E != nullptr; ++E) {
    std::string_view V = *E;
    if (V.substr(0, V.find('=')) != "GS_OPTIONS")
      Env.emplace_back(V);
  }
  return Env;
}

void AddList(const char* Variable, std::vector<std::string>& Into) {
  const char* V = std::getenv(Variable);
  std::string_view L = V != nullptr ? V : "";
  while (!L.empty()) {
    const std::size_t Colon = L.find(':');
    if (Colon != 0)
      Into.emplace_back(L.substr(0, Colon));
    if (Colon == std::string_view::npos)
      break;
    L.remove_prefix(Colon + 1);
  }
}

// What gs reads: its libraries, its own resources and the fonts and colour profiles they
// link to, the paper size, and the folders that GS_LIB and GS_FONTPATH name.
Confinement GsConfinement(const std::string& Gs, bool Folder) {
  // The same for every run of a program: the paths are looked up once.
  static std::string For;
  static Confinement Made;
  if (For == Gs && !Gs.empty()) {
    Confinement K = Made;
    K.Landlock = LandlockAbi() > 0 && !Testing.WithoutLandlock;
    K.PrivateFolder = Folder;
    return K;
  }
  Confinement K;
  K.Execute = ExecutionChain(Gs);
  K.Read = {"/etc/ld.so.cache",
            "/lib",
            "/lib32",
            "/lib64",
            "/usr/lib",
            "/usr/lib64",
            "/usr/local/lib",
            "/usr/share/ghostscript",
            "/usr/local/share/ghostscript",
            "/var/lib/ghostscript",
            "/etc/ghostscript",
            "/usr/share/fonts",
            "/usr/local/share/fonts",
            "/etc/fonts",
            "/var/cache/fontconfig",
            "/usr/share/poppler",
            "/usr/share/color/icc",
            "/etc/papersize"};
  if (!K.Execute.empty()) {
    // A gs installed under a prefix of its own keeps its resources there.
    const fs::path Bin = fs::path(K.Execute.front()).parent_path();
    if (Bin.filename() == "bin")
      for (const char* Sub : {"lib", "share/ghostscript", "share/fonts"})
        K.Read.push_back((Bin.parent_path() / Sub).string());
  }
  AddList("GS_LIB", K.Read);
  AddList("GS_FONTPATH", K.Read);
  K.Devices = {"/dev/null"};
  K.Landlock = LandlockAbi() > 0 && !Testing.WithoutLandlock;
  K.PrivateFolder = Folder;
  K.AddressSpace = AddressSpace;
  K.FileSize = FileSize;
  K.Files = Descriptors;
  For = Gs;
  Made = K;
  return K;
}

// Without Landlock gs runs only where the user has accepted -dSAFER alone.
bool MayRun() {
  if (LandlockAbi() > 0 && !Testing.WithoutLandlock)
    return true;
  const char* V = std::getenv("VOKT_GS_UNCONFINED");
  return V != nullptr && std::strcmp(V, "1") == 0;
}

// The source section, read in pieces as the pipe takes them: gs's standard input carries
// nothing else.
struct Feed {
  const GsJob* Job = nullptr;
  std::int32_t SectionLeft = 0;
  std::unique_ptr<char[]> Buf{new char[FeedSize]};

  static bool Next(void* Context, const char*& Data, std::size_t& Count) {
    Feed& F = *static_cast<Feed*>(Context);
    if (F.SectionLeft <= 0 || F.Job->Source == nullptr)
      return false;
    const std::int32_t Want =
        std::min<std::int32_t>(F.SectionLeft, static_cast<std::int32_t>(FeedSize));
    std::int32_t Got = 0;
    BlockRead(*F.Job->Source, F.Buf.get(), Want, Got);
    if (Got <= 0) { // the file got shorter since its size was taken
      F.SectionLeft = 0;
      return false;
    }
    F.SectionLeft -= Got;
    Data = F.Buf.get();
    Count = static_cast<std::size_t>(Got);
    return true;
  }
};

struct SelfCheck;
bool TakeRevision(SelfCheck& S, std::string_view Line);
bool Fit(const SelfCheck& S);

// Cuts standard error into lines, keeping the first error and the substitutions. The line in
// which gs tells its revision is its own, not the file's: Self takes it, and no one else.
struct ErrorLines {
  const GsLines* Out = nullptr;
  GsResult* Result = nullptr;
  SelfCheck* Self = nullptr;
  std::string Line;

  static bool Take(void* Context, const unsigned char* Data, std::size_t N) {
    ErrorLines& L = *static_cast<ErrorLines*>(Context);
    for (std::size_t I = 0; I < N; ++I) {
      const char C = static_cast<char>(Data[I]);
      if (C == '\n') {
        L.End();
      } else if (L.Line.size() < LineLimit) {
        L.Line.push_back(C);
      } else {
        L.End();
        L.Line.push_back(C);
      }
    }
    return L.Self == nullptr || Fit(*L.Self);
  }
  void End() {
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    if (Self != nullptr && TakeRevision(*Self, Line)) {
      Line.clear();
      return;
    }
    Judge(Line);
    if (Out != nullptr && Out->Line != nullptr)
      Out->Line(Out->Context, Line);
    Line.clear();
  }
  void Judge(std::string_view L) {
    constexpr std::string_view ErrorTag = "Error: ";
    constexpr std::string_view SubTag = "Substituting font ";
    if (L.substr(0, ErrorTag.size()) == ErrorTag && Result->FirstError.empty()) {
      Result->FirstError = L.substr(ErrorTag.size());
      return;
    }
    if (L.substr(0, SubTag.size()) != SubTag)
      return;
    L.remove_prefix(SubTag.size());
    std::size_t For = L.find(" for ");
    if (For == std::string_view::npos)
      return;
    FontSubstitution S{std::string(L.substr(For + 5)), std::string(L.substr(0, For))};
    if (!S.Missing.empty() && S.Missing.back() == '.')
      S.Missing.pop_back();
    for (const FontSubstitution& Seen : Result->Substituted)
      if (Seen.Missing == S.Missing)
        return;
    Result->Substituted.push_back(std::move(S));
  }
};

bool DropBytes(void*, const unsigned char*, std::size_t) {
  return true;
}

// A gs started, with this program's ends of its pipes (In is -1 without input).
struct Launched {
  std::vector<std::string> Argv;
  Child C;
  int In = -1, Out = -1, Err = -1;
  std::int64_t Since = 0; // MonotonicMs when it was started
};

// A gs started ahead of its job, waiting unfed until the job comes (Argv empty: none).
Launched Ahead;

void EndLaunched(Launched& L) {
  for (int* Fd : {&L.In, &L.Out, &L.Err})
    CloseHandle(*Fd);
  EndChild(L.C);
  L.Argv.clear();
}

// The check of gs's version: `gs --version`, started once and judged once.
struct VersionProbe {
  bool Started = false; // gs looked for
  bool Asked = false;   // `gs --version` started (or tried)
  bool Refused = false; // no Landlock, and no leave to run gs without it
  std::string Found;    // the gs it asks, empty when there is none
  Launched L;
};
VersionProbe Probe;
// A gs that has told its end (the check, or a job's), its namespaces still going down:
// reaped after the next job's gs, or as the program ends, so that neither the next job nor
// what this one's results are for waits for them.
Launched Spent;

void ReapSpent() {
  if (Spent.C.Pid > 0 || Spent.C.Report >= 0)
    EndLaunched(Spent);
  Spent = Launched{};
}

// Why gs is not to be run, once it has been judged so.
std::string Refusal;
// Set while the batch's process judges gs for its works (JudgeGhostscriptForWorks).
bool JudgingForWorks = false;

// The verdict against gs. While a batch's works wait for it, the work of the first file that
// needs gs says why, in that file's place, and the batch ends there, as one file after
// another would end; the batch's process goes on to hand on what the works before it wrote.
// Otherwise the program ends here.
void Refuse(const std::string& Why) {
  Refusal = Why;
  GiveVerdict(false, Why);
  if (JudgingForWorks)
    return;
  Message(Why);
  Halt(FileNotFound);
}

void AwaitProbe();
std::string CheckVersion();
void Accept();

// Starts gs with Argv, its pipes its own. False when it could not be started, after what the
// check of its version says of it.
bool Launch(std::vector<std::string> Argv, bool WithInput, bool WithFolder, Launched& L) {
  L = Launched{};
  if (!MayRun())
    AwaitProbe(); // which ends the program
  int InRead = -1, OutWrite = -1, ErrWrite = -1;
  if ((WithInput && !MakePipe(InRead, L.In)) || !MakePipe(L.Out, OutWrite) ||
      !MakePipe(L.Err, ErrWrite)) {
    for (int* Fd : {&InRead, &OutWrite, &ErrWrite, &L.In, &L.Out, &L.Err})
      CloseHandle(*Fd);
    return false;
  }
  ChildPlan Plan;
  Plan.Argv = std::move(Argv);
  Plan.Env = GsEnvironment();
  Plan.Handles = {InRead, OutWrite, ErrWrite};
  Plan.Confine = GsConfinement(Plan.Argv.front(), WithFolder);
  Plan.Confine.CpuSeconds = GhostscriptTimeout();
  const bool Started = StartChild(Plan, L.C);
  for (int* Fd : {&InRead, &OutWrite, &ErrWrite})
    CloseHandle(*Fd);
  if (!Started) {
    EndLaunched(L);
    AwaitProbe(); // a gs that cannot be started may be no usable gs at all
    return false;
  }
  L.Argv = std::move(Plan.Argv);
  L.Since = MonotonicMs();
  return true;
}

// Ends a gs started ahead whose job did not come.
void EndAhead() {
  if (!Ahead.Argv.empty())
    EndLaunched(Ahead);
  Ahead = Launched{};
}

GsResult Verdict(Served How, const ChildEnd& End) {
  GsResult R;
  if (How == Served::TimedOut) {
    R.End = GsEnd::TimedOut;
  } else if (How == Served::Refused) {
    R.End = GsEnd::Refused;
  } else if (End.How == ChildHow::Exited) {
    R.Status = End.Status;
    R.End = End.Status == 0 ? GsEnd::Finished : GsEnd::Failed;
  } else if (End.How == ChildHow::Signaled) {
    R.Status = End.Status;
    R.End = End.OutOfTime ? GsEnd::TimedOut : GsEnd::Crashed;
  } else if (End.How == ChildHow::Killed) {
    R.Status = 9;
    R.End = GsEnd::Crashed;
  }
  return R;
}

// One file's gs, judged by what it says of itself before it is fed: the revision that its
// framing's first line tells. A gs that does not say it in time, or ends without it, is
// checked the usual way (`gs --version`) instead; either way it gets nothing before it has
// passed, and a gs too old to be trusted with a file is ended unfed.
struct SelfCheck {
  std::string Token;            // the mark of the job's framing
  ChildStream* Input = nullptr; // held until gs has passed
  ChildAlarm* Alarm = nullptr;  // when gs is asked the usual way
  bool Said = false;            // its revision line has come
  bool Judged = false;
  std::string Why; // the verdict against
};

void Pass(SelfCheck& S) {
  S.Judged = true;
  Accept();
  S.Input->Held = false;
}

// A revision of 950 and more is 9.50 or later; below, gs's version is its revision's hundreds
// and the rest in two digits (926 is 9.26, as `gs --version` says it).
void JudgeRevision(SelfCheck& S, std::string_view Revision) {
  std::int64_t N = 0;
  bool Digits = !Revision.empty() && Revision.size() <= 9;
  for (char D : Revision) {
    Digits = Digits && D >= '0' && D <= '9';
    N = N * 10 + (D - '0');
  }
  if (!Digits) {
    S.Alarm->At = MonotonicMs(); // not a revision: the usual check says what gs it is
    return;
  }
  if (N >= 950)
    return Pass(S);
  S.Judged = true;
  std::string Minor = std::to_string(N % 100);
  Minor.insert(0, 2 - Minor.size(), '0');
  S.Why = "Ghostscript " + std::to_string(N / 100) + "." + Minor +
          " is too old: 9.50 or later is needed";
}

bool TakeRevision(SelfCheck& S, std::string_view Line) {
  std::string_view Revision;
  if (S.Said || !ReadRevisionLine(S.Token, Line, Revision))
    return false;
  S.Said = true;
  if (!S.Judged)
    JudgeRevision(S, Revision);
  return true;
}

bool Fit(const SelfCheck& S) {
  return S.Why.empty();
}

// The usual check, once gs has kept silent too long (or said what is no revision).
bool AskUsually(void* Context) {
  SelfCheck& S = *static_cast<SelfCheck*>(Context);
  if (S.Judged)
    return true;
  S.Why = CheckVersion();
  if (!S.Why.empty()) {
    S.Judged = true;
    return false;
  }
  Pass(S);
  return true;
}

// Serves a launched gs to its end. Token, the mark of the job's framing, lets gs be judged by
// its own word while its version is not known yet.
GsResult ServeLaunched(Launched& L, Feed* F, const GsSink& Sink, const GsLines* LinesOut,
                       const std::string& Token) {
  SelfCheck Self;
  ChildAlarm Alarm;
  const bool OwnWord =
      !Token.empty() && GsPath.empty() && Refusal.empty() && !AwaitsVerdict() && !Probe.Asked;
  if (OwnWord) {
    Self.Token = Token;
    Self.Alarm = &Alarm;
    Alarm = {L.Since + RevisionWait, &Self, AskUsually};
  } else {
    // gs starts up while its version is being checked, and is given nothing before that
    // check has passed.
    AwaitProbe();
  }
  // gs writes a page's rows in one burst at its end: a larger pipe lets it hand them over
  // in fewer turns (the host may refuse; the default then serves). The same for the
  // PostScript going in: fewer turns of the loop for a large file.
  GrowPipe(L.Out, PipeSize);
  GrowPipe(L.In, PipeSize);
  GsResult R;
  ErrorLines Lines;
  Lines.Out = LinesOut;
  Lines.Result = &R;
  std::vector<ChildStream> Streams(3);
  Streams[0].Handle = L.In;
  Streams[0].Input = true;
  Streams[0].Context = F;
  Streams[0].Next = Feed::Next;
  Streams[0].Held = OwnWord;
  if (OwnWord) {
    Self.Input = &Streams[0];
    Lines.Self = &Self;
  }
  Streams[1].Handle = L.Out;
  Streams[1].Context = Sink.Context;
  Streams[1].Take = Sink.Take != nullptr ? Sink.Take : DropBytes;
  Streams[1].Piece = SinkPiece;
  Streams[2].Handle = L.Err;
  Streams[2].Context = &Lines;
  Streams[2].Take = ErrorLines::Take;
  Streams[2].Piece = FeedSize;
  L.In = L.Out = L.Err = -1; // the streams hold them now
  ChildEnd End;
  const Served How =
      ServeChild(L.C, Streams, GhostscriptTimeout(), End, false, OwnWord ? &Alarm : nullptr);
  ReapSpent();
  if (!Lines.Line.empty())
    Lines.End();
  if (OwnWord && !Self.Judged) {
    Self.Why = CheckVersion(); // gs ended, unfed, without saying its revision
    if (Self.Why.empty())
      Accept();
  }
  if (!Self.Why.empty())
    Refuse(Self.Why);
  const GsResult V = Verdict(How, End);
  R.End = V.End;
  R.Status = V.Status;
  L.Argv.clear();
  if (L.C.Pid > 0) {
    ReapSpent();
    Spent = std::move(L);
  }
  return R;
}

bool TakeVersion(void* Context, const unsigned char* Data, std::size_t Count) {
  std::string& Text = *static_cast<std::string*>(Context);
  if (Text.size() + Count > 4096)
    return false;
  Text.append(reinterpret_cast<const char*>(Data), Count);
  return true;
}

// What the probe printed (at most 4 KiB), once it has ended with status 0; empty otherwise.
std::string ProbeOutput() {
  if (Probe.L.Argv.empty())
    return {};
  std::string Text;
  std::vector<ChildStream> Streams(1);
  Streams[0].Handle = Probe.L.Out;
  Streams[0].Context = &Text;
  Streams[0].Take = TakeVersion;
  Probe.L.Out = -1;
  ChildEnd End;
  const Served How = ServeChild(Probe.L.C, Streams, ProbeTimeout, End, false);
  Probe.L.Argv.clear();
  return How == Served::Ended && End.How == ChildHow::Exited && End.Status == 0 ? Text
                                                                                : std::string();
}

// "10.00.0" gives 10 and 0; false when the text does not begin with a version.
bool ParseVersion(std::string_view V, int& Major, int& Minor) {
  Major = Minor = 0;
  std::size_t I = 0;
  auto Digits = [&](int& Into) {
    std::size_t Start = I;
    while (I < V.size() && V[I] >= '0' && V[I] <= '9' && I - Start < 6)
      Into = Into * 10 + (V[I++] - '0');
    return I > Start;
  };
  if (!Digits(Major) || I >= V.size() || V[I] != '.')
    return false;
  ++I;
  return Digits(Minor);
}

// Lets go of a gs that this process does not end: its handles close, nothing is killed.
void Drop(Launched& L) {
  for (int* Fd : {&L.In, &L.Out, &L.Err, &L.C.Report, &L.C.PidFd})
    CloseHandle(*Fd);
  L = Launched{};
}

// In a work's process, as it starts: the probe is the batch's process's to judge, and a gs
// started ahead there is its own.
void EnterWork() {
  Drop(Probe.L);
  Drop(Spent);
  Drop(Ahead);
}

void AwaitProbe() {
  if (!GsPath.empty())
    return;
  if (!Refusal.empty())
    return Refuse(Refusal);
  if (AwaitsVerdict()) {
    // A work: it ends on a verdict against, with the reason the batch's process gave.
    std::string Why;
    if (!AwaitVerdict((static_cast<std::int64_t>(ProbeTimeout) + 1) * 1000, Why)) {
      if (!Why.empty())
        Message(Why);
      Halt(FileNotFound);
    }
    GsPath = Probe.Found;
    return;
  }
  if (const std::string Why = CheckVersion(); !Why.empty())
    return Refuse(Why);
  Accept();
}

// The usual check of gs: `gs --version`, 9.50 or later. Empty when gs may run, else why not.
std::string CheckVersion() {
  StartGhostscriptCheck();
  if (Probe.Refused)
    return "Ghostscript is not run: this kernel has no Landlock to confine it "
           "(VOKT_GS_UNCONFINED=1 runs it with -dSAFER alone)";
  const std::string Text = ProbeOutput();
  Spent = std::move(Probe.L);
  Probe.L = Launched{};
  const std::string Version = Text.substr(0, Text.find_first_of("\r\n"));
  int Major = 0, Minor = 0;
  if (Version.empty() || !ParseVersion(Version, Major, Minor))
    return "Ghostscript not found: install it or name it in VOKT_GS";
  if (Major < 9 || (Major == 9 && Minor < 50))
    return "Ghostscript " + Version + " is too old: 9.50 or later is needed";
  return {};
}

// The verdict for gs.
void Accept() {
  GsPath = Probe.Found;
  GiveVerdict(true);
}

// Finds gs, once, without running it.
void FindGhostscript() {
  if (Probe.Started)
    return;
  Probe.Started = true;
  OnWorkStart(EnterWork);
  Probe.Found = FindGs();
  Probe.Refused = !Probe.Found.empty() && !MayRun();
}

// The whole command line of a job: the same for a gs started ahead and for its job.
std::vector<std::string> FullArgv(const std::vector<std::string>& Args) {
  std::vector<std::string> Argv = {Probe.Found, Testing.NoSafer ? "-dNOSAFER" : "-dSAFER",
                                   "-dBATCH", "-dNOPAUSE", "-sstdout=%stderr"};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  return Argv;
}

} // namespace

void SetGhostscriptTesting(const GsTesting& T) {
  EndAhead();
  EndLaunched(Probe.L);
  ReapSpent();
  Probe = VersionProbe{};
  GsPath.clear();
  Testing = T;
}

int GhostscriptTimeout() {
  const char* V = std::getenv("VOKT_GS_TIMEOUT");
  if (V == nullptr || *V == '\0')
    return DefaultTimeout;
  char* End = nullptr;
  long S = std::strtol(V, &End, 10);
  if (*End != '\0' || S < 1 || S > 86400)
    return DefaultTimeout;
  return static_cast<int>(S);
}

void StartGhostscriptCheck() {
  FindGhostscript();
  if (Probe.Asked || Probe.Found.empty() || Probe.Refused)
    return;
  Probe.Asked = true;
  Launched& L = Probe.L;
  int OutWrite = -1;
  if (!MakePipe(L.Out, OutWrite))
    return;
  ChildPlan Plan;
  Plan.Argv = {Probe.Found, "--version"};
  Plan.Env = GsEnvironment();
  Plan.Handles = {-1, OutWrite, -1};
  Plan.Confine = GsConfinement(Probe.Found, false);
  Plan.Confine.CpuSeconds = ProbeTimeout;
  const bool Started = StartChild(Plan, L.C);
  CloseHandle(OutWrite);
  if (!Started) {
    EndLaunched(L);
    return;
  }
  L.Argv = std::move(Plan.Argv);
}

void RequireGhostscript() {
  AwaitProbe();
}

void JudgeGhostscriptForWorks() {
  JudgingForWorks = true;
  AwaitProbe();
  JudgingForWorks = false;
}

void BeginGhostscriptFor(std::string_view Name) {
  if (!HasWildCards(Name))
    return FindGhostscript(); // one file's gs says its version itself
  StartGhostscriptCheck();
  if (GsPath.empty() && !OpenVerdict())
    RequireGhostscript();
}

void StartGhostscriptAhead(const std::vector<std::string>& Args) {
  FindGhostscript();
  if (Probe.Found.empty() || Probe.Refused)
    AwaitProbe(); // which ends the program
  EndAhead();
  if (!Launch(FullArgv(Args), true, true, Ahead))
    Ahead = Launched{};
}

GsResult RunGhostscript(const GsJob& Job) {
  FindGhostscript();
  if (Probe.Found.empty() || Probe.Refused)
    AwaitProbe(); // which ends the program
  if (GsResult Pooled; gshost::RunPooled(Job, Pooled))
    return Pooled;
  std::vector<std::string> Argv = FullArgv(Job.Args);
  Feed F;
  F.Job = &Job;
  F.SectionLeft = Job.Source != nullptr ? Job.Length : 0;
  if (Job.Source != nullptr)
    Seek(*Job.Source, Job.From);
  Launched L;
  if (!Ahead.Argv.empty() && Ahead.Argv == Argv) {
    L = std::move(Ahead);
    Ahead = Launched{};
  } else {
    EndAhead();
    if (!Launch(std::move(Argv), true, true, L))
      return GsResult{};
  }
  return ServeLaunched(L, &F, Job.Sink, &Job.Lines,
                       Job.Framing != nullptr ? Job.Framing->Token : std::string());
}

std::vector<std::string> gshost::FullArgv(const std::vector<std::string>& Args) {
  return ::FullArgv(Args);
}

void gshost::AwaitVerdict() {
  AwaitProbe();
}

bool gshost::MayRun() {
  return ::MayRun();
}

std::vector<std::string> gshost::Environment() {
  return GsEnvironment();
}

Confinement gshost::GsConfinement(const std::string& Gs) {
  return ::GsConfinement(Gs, true);
}

void gshost::JudgeLine(GsResult& R, std::string_view Line) {
  ErrorLines L;
  L.Result = &R;
  L.Judge(Line);
}
