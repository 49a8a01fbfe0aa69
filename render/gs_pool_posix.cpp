// The pool of a batch's gs workers: started by the batch's process, one per lane, and fed by
// the works, each on its own lane's worker; the batch's process replaces a worker that a
// work has found unclean before it starts the next work on that lane.
//
// A worker's command line sets it up and traps it as one file's gs is (render/gs_framing.h),
// then serves jobs from its standard input: a line with the length of the job's procedure,
// the procedure, the file's bytes, a mark. The procedure is scanned whole before the file
// runs and made execute-only, so that the file can read neither the job's token nor its
// save (not through execstack either). Before the file the pool writes the interpreter's
// state, after the framing's end the state again and how many watched objects of global VM
// differ from the worker's copy of them; whatever the file left unread of its bytes is
// skipped up to the mark, so that the next job is read where it begins.

#include "render/gs_pool.h"

#include "dos/process.h"
#include "dos/runtime.h"
#include "render/ghostscript.h"
#include "render/gs_host.h"
#include "render/pnm.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t FeedSize = 262144;
constexpr std::size_t LineLimit = 4095;
constexpr std::size_t PipeSize = 1 << 20;

// The base fonts, loaded once by each worker: a file that uses them then changes nothing
// that outlives its restore, and one that loads any other font marks its worker for
// replacement.
constexpr const char* BaseFonts =
    "/Times-Roman /Times-Italic /Times-Bold /Times-BoldItalic /Helvetica /Helvetica-Oblique "
    "/Helvetica-Bold /Helvetica-BoldOblique /Helvetica-Narrow /Helvetica-Narrow-Oblique "
    "/Helvetica-Narrow-Bold /Helvetica-Narrow-BoldOblique /Courier /Courier-Oblique "
    "/Courier-Bold /Courier-BoldOblique /Symbol /ZapfDingbats /ZapfChancery-MediumItalic "
    "/Palatino-Roman /Palatino-Italic /Palatino-Bold /Palatino-BoldItalic "
    "/NewCenturySchlbk-Roman /NewCenturySchlbk-Italic /NewCenturySchlbk-Bold "
    "/NewCenturySchlbk-BoldItalic /Bookman-Light /Bookman-LightItalic /Bookman-Demi "
    "/Bookman-DemiItalic /AvantGarde-Book /AvantGarde-BookOblique /AvantGarde-Demi "
    "/AvantGarde-DemiOblique";

// What a work tells the batch's process of its lane's worker, in memory they share.
// What a work tells the batch's process of its lane's worker, in memory they share.
struct LaneState {
  std::int32_t Replace = 0; // the worker cannot be shown clean, or is gone
  std::int32_t Files = 0;   // jobs it has served
};

struct Worker {
  Child C;
  int In = -1, Out = -1, Err = -1;
};

struct PoolState {
  std::vector<std::string> Device; // the jobs' device arguments; empty: no pool
  FrameMode Mode = FrameMode::Measure;
  std::string Setup;
  int Seconds = 60;
  std::vector<Worker> Workers;
  LaneState* Shared = nullptr;
  bool InWork = false; // a work's process: its lane's worker is the batch's to end
};
PoolState Pool;

std::int64_t NowMs() {
  return MonotonicMs();
}

// The children of a process, as the host numbers them.
std::vector<int> ChildrenOf(int Pid) {
  std::vector<int> Pids;
  const std::string Path =
      "/proc/" + std::to_string(Pid) + "/task/" + std::to_string(Pid) + "/children";
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    return Pids;
  char Buf[256] = {};
  const ssize_t N = read(Fd, Buf, sizeof Buf - 1);
  close(Fd);
  for (const char* P = Buf; N > 0 && *P != '\0';) {
    char* End = nullptr;
    const long V = std::strtol(P, &End, 10);
    if (End == P)
      break;
    Pids.push_back(static_cast<int>(V));
    P = End;
  }
  return Pids;
}

// What the worker's keeper runs (the program's parent, gs), deepest last.
std::vector<int> Inside(const Child& C) {
  std::vector<int> Pids;
  for (int At = C.Pid, Depth = 0; At > 0 && Depth < 3; ++Depth) {
    const std::vector<int> Next = ChildrenOf(At);
    if (Next.empty())
      break;
    Pids.insert(Pids.end(), Next.begin(), Next.end());
    At = Next.front();
  }
  return Pids;
}

// Ends the worker: the batch's process reaps it (with all it started); a work only kills it.
// Within, when given, gets what ran inside it, to be waited for.
void EndWorker(Worker& W, std::vector<int>* Within = nullptr) {
  for (int* Fd : {&W.In, &W.Out, &W.Err})
    CloseHandle(*Fd);
  if (Pool.InWork) {
    KillChild(W.C);
    W.C = Child{};
    return;
  }
  if (W.C.Pid <= 0)
    return;
  if (Within != nullptr) {
    const std::vector<int> Mine = Inside(W.C);
    Within->insert(Within->end(), Mine.begin(), Mine.end());
  }
  EndChild(W.C);
}

// Ends every worker, and waits a little until what ran inside them has gone too (the host's
// first process reaps it), so that nothing of the pool outlives the batch.
void EndPool() {
  if (Pool.InWork)
    return;
  std::vector<int> Within;
  for (Worker& W : Pool.Workers)
    EndWorker(W, &Within);
  const std::int64_t Until = MonotonicMs() + 200;
  for (int P : Within)
    while (kill(P, 0) == 0 && MonotonicMs() < Until)
      usleep(500);
}

// In a work's process, as it starts: the workers are the batch's, and those of the other
// lanes none of this work's, whose descriptors it lets go.
void EnterWork() {
  Pool.InWork = true;
  for (std::size_t L = 0; L < Pool.Workers.size(); ++L) {
    if (static_cast<int>(L) == WorkLane())
      continue;
    Worker& W = Pool.Workers[L];
    for (int* Fd : {&W.In, &W.Out, &W.Err, &W.C.PidFd, &W.C.Report})
      CloseHandle(*Fd);
    W.C = Child{};
  }
}

bool Alive(const Worker& W) {
  if (W.C.Pid <= 0 || W.C.PidFd < 0)
    return false;
  pollfd P{W.C.PidFd, POLLIN, 0};
  return poll(&P, 1, 0) == 0;
}

bool StartWorker(Worker& W) {
  if (!gshost::MayRun())
    return false; // a job then runs alone, where gs says why it does not run
  int InRead = -1, OutWrite = -1, ErrWrite = -1;
  if (!MakePipe(InRead, W.In) || !MakePipe(W.Out, OutWrite) || !MakePipe(W.Err, ErrWrite)) {
    for (int* Fd : {&InRead, &OutWrite, &ErrWrite})
      CloseHandle(*Fd);
    return false;
  }
  std::vector<std::string> Args = Pool.Device;
  // The check does not count what gs's own loading of a font calls, so a file's counts are
  // the same whether the worker loaded its fonts ahead or the file loads them.
  const GsFraming F = FrameServer(Pool.Mode, Pool.Setup, BaseFonts);
  Args.insert(Args.end(), F.Args.begin(), F.Args.end());
  ChildPlan Plan;
  Plan.Argv = gshost::FullArgv(Args);
  Plan.Env = gshost::Environment();
  Plan.Handles = {InRead, OutWrite, ErrWrite};
  Plan.Confine = gshost::GsConfinement(Plan.Argv.front());
  Plan.Confine.CpuSeconds = Pool.Seconds;
  const bool Started = StartChild(Plan, W.C);
  for (int* Fd : {&InRead, &OutWrite, &ErrWrite})
    CloseHandle(*Fd);
  if (!Started)
    return false;
  for (int Fd : {W.In, W.Out, W.Err})
    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
  GrowPipe(W.In, PipeSize);
  GrowPipe(W.Out, PipeSize);
  return true;
}

// In the batch's process, before a work starts on Lane: a worker that is gone, cannot be
// shown clean or has served its files is replaced by a fresh one, which starts up while the
// work reads its file. A fresh worker costs more than a gs for one file (it loads the base
// fonts), so it is started only where the lane can expect files after this one: with fewer
// than two works per lane left, the work runs in a gs of its own.
void PrepareLane(int Lane, std::size_t Left) {
  if (Lane < 0 || static_cast<std::size_t>(Lane) >= Pool.Workers.size())
    return;
  // Registered once the batch has begun, the pool's end comes first on the way out, before
  // the works are stopped and reaped.
  static bool Registered = false;
  if (!Registered)
    AddExitProc(EndPool);
  Registered = true;
  Worker& W = Pool.Workers[static_cast<std::size_t>(Lane)];
  LaneState& S = Pool.Shared[Lane];
  if (Alive(W) && S.Replace == 0 && S.Files < FilesPerWorker)
    return;
  EndWorker(W);
  S = LaneState{};
  if (Left < 2 * Pool.Workers.size() || !StartWorker(W)) {
    EndWorker(W);
    S.Replace = 1;
  }
}

// A mark that no file can guess: 128 random bits in hexadecimal.
std::string NewMark() {
  unsigned char Bits[16] = {};
  std::size_t Got = 0;
  while (Got < sizeof Bits) {
    const ssize_t N = getrandom(Bits + Got, sizeof Bits - Got, 0);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      break;
    Got += static_cast<std::size_t>(N);
  }
  static constexpr char Hex[] = "0123456789abcdef";
  std::string T = "vokt";
  for (unsigned char B : Bits) {
    T.push_back(Hex[B >> 4]);
    T.push_back(Hex[B & 15]);
  }
  return T;
}

// How many base fonts a file would now find other than those the worker loaded (findfont is
// a procedure: bound, it is run by exec).
constexpr const char* BaseFontsChanged =
    "0 0 2 //BF //length 1 //sub {//BF //exch 2 //getinterval //aload //pop "
    "//exch //findfont //exec //ne {1 //add} //if} //for ";

// The page device's size, resolution and offset, each number followed by a blank.
constexpr const char* PageState =
    "//currentpagedevice //dup /PageSize //get {20 //string //cvs //print ( ) //print} //forall "
    "//dup /HWResolution //get {20 //string //cvs //print ( ) //print} //forall "
    "//dup /PageOffset //known {/PageOffset //get {20 //string //cvs //print ( ) //print} "
    "//forall} {//pop} //ifelse ";

// Three lines that tell the interpreter's state: save level, allocation mode, entries of
// globaldict and of the font directories, base fonts replaced, the page device; the user
// parameters; the system parameters. Every name is bound before the file runs.
std::string StateLines(const std::string& Tag) {
  const std::string Num = "20 //string //cvs //print ( ) //print ";
  const std::string Pair = "{//exch 128 //string //cvs //print (=) //print //dup //type "
                           "/stringtype //eq {//print} {128 //string //cvs //print} //ifelse "
                           "( ) //print} //forall (\\n) //print ";
  return "(" + Tag + " vm ) //print //vmstatus //pop //pop " + Num +
         "//currentglobal 6 //string //cvs //print ( ) //print //globaldict //length " + Num +
         "//FontDirectory //length " + Num + "//GlobalFontDirectory //length " + Num +
         BaseFontsChanged + Num + PageState + "(\\n) //print (" + Tag +
         " user ) //print //currentuserparams " + Pair + "(" + Tag +
         " system ) //print //currentsystemparams " + Pair + "//flush ";
}

// The line after the state: how many watched objects of global VM the job changed.
std::string GlobalLine(const std::string& Tag) {
  return "(" + Tag + " global ) //print " + std::string(CountGlobalChanges) +
         " 20 //string //cvs //print (\\n) //print //flush ";
}

struct JobState {
  std::string Before[3], After[3]; // vm, user, system
  std::string Global;              // the watched objects changed
  int Phase = 0;     // 0 before the file, 1 the framing's lines, 2 after its end, 3 done
  std::string Ended; // the framing's last line
  std::vector<std::string> Lines; // for the job, handed on once it is done
};

std::string_view Word(std::string_view& S) {
  while (!S.empty() && S.front() == ' ')
    S.remove_prefix(1);
  const std::size_t E = S.find(' ');
  const std::string_view W = S.substr(0, E);
  S.remove_prefix(E == std::string_view::npos ? S.size() : E);
  return W;
}

// The parameters that gs changes itself as pages go (counts, the fonts' cache in use).
bool Counter(std::string_view Pair) {
  return Pair.substr(0, 3) == "Cur" || Pair.substr(0, 10) == "PageCount=";
}

// The parameters of a line, less the counters, in one order: gs builds a fresh dictionary of
// them at each call, and a name that its collector took and made again hashes elsewhere.
std::vector<std::string_view> Params(std::string_view Line) {
  std::vector<std::string_view> P;
  for (std::string_view W = Word(Line); !W.empty(); W = Word(Line))
    if (!Counter(W))
      P.push_back(W);
  std::sort(P.begin(), P.end());
  return P;
}

bool SameParams(std::string_view A, std::string_view B) {
  return Params(A) == Params(B);
}

// The words after "calls" on the job's counts line; empty when it wrote none.
std::string_view CountsLine(const JobState& J, const std::string& Frame) {
  for (const std::string& L : J.Lines) {
    std::string_view Rest = L;
    if (Rest.substr(0, Frame.size()) != Frame)
      continue;
    Rest.remove_prefix(Frame.size());
    if (Word(Rest) == "calls")
      return Rest;
  }
  return {};
}

// Whether the framing counted a call of an operator that an EPS must not use and that its
// trap then ran. The others (setpagedevice, startjob, exitserver, quit, the page's ends, the
// band devices) reached nothing of gs's: the trap took their operands and did nothing else.
bool RanProhibited(const JobState& J, const std::string& Frame) {
  std::string_view Rest = CountsLine(J, Frame);
  std::size_t I = 0;
  for (std::string_view W = Word(Rest); !W.empty() && W != "local" && W != "global";
       W = Word(Rest), ++I)
    if (W.find_first_not_of('0') != std::string_view::npos &&
        (I >= ProhibitedOperators.size() || TrapRunsOperator(ProhibitedOperators[I])))
      return true;
  return false;
}

// Whether the check refused to pass gs's own calls through uncounted: the word after the
// mode on the counts line.
bool Refused(const JobState& J, const std::string& Frame) {
  std::string_view Rest = CountsLine(J, Frame);
  for (std::string_view W = Word(Rest); !W.empty(); W = Word(Rest))
    if (W == "local" || W == "global")
      return Word(Rest) != "0";
  return false;
}

// Whether the state after the restore is the state before the file.
bool Clean(const JobState& J) {
  return J.Before[0] == J.After[0] && SameParams(J.Before[1], J.After[1]) &&
         SameParams(J.Before[2], J.After[2]) && J.Global == "0";
}

// The CPU time that gs (the deepest process of the keeper's) has used, in seconds; -1 when
// unknown.
std::int64_t CpuSeconds(const Child& C) {
  const std::vector<int> Within = Inside(C);
  clockid_t Clock;
  timespec T;
  if (Within.empty() || clock_getcpuclockid(static_cast<pid_t>(Within.back()), &Clock) != 0 ||
      clock_gettime(Clock, &T) != 0)
    return -1;
  return static_cast<std::int64_t>(T.tv_sec);
}

// One job on the lane's worker. Lost: the worker ended or the job's end never came, with
// nothing handed to the job's sink or lines yet.
enum class Outcome : std::uint8_t { Done, TimedOut, Lost };

struct Feeder {
  std::string Head; // the procedure's length and the procedure
  std::size_t HeadAt = 0;
  std::string Tail; // the mark after the file's bytes
  std::size_t TailAt = 0;
  File* Source = nullptr;
  std::int32_t Left = 0;
  std::unique_ptr<char[]> Buf{new char[FeedSize]};
  std::size_t Used = 0, Fill = 0;

  // The next bytes to write; false when all is written.
  bool Ready() {
    if (Used < Fill)
      return true;
    Used = Fill = 0;
    const std::string* Text = HeadAt < Head.size() ? &Head : nullptr;
    std::size_t* At = &HeadAt;
    if (Text == nullptr && (Left <= 0 || Source == nullptr) && TailAt < Tail.size()) {
      Text = &Tail;
      At = &TailAt;
    }
    if (Text != nullptr) {
      Fill = std::min(FeedSize, Text->size() - *At);
      std::memcpy(Buf.get(), Text->data() + *At, Fill);
      *At += Fill;
      return true;
    }
    if (Left <= 0 || Source == nullptr)
      return false;
    const auto Want = std::min<std::int32_t>(Left, static_cast<std::int32_t>(FeedSize));
    std::int32_t Got = 0;
    BlockRead(*Source, Buf.get(), Want, Got);
    if (Got <= 0) { // the file got shorter since its size was taken: the rest is blanks
      std::memset(Buf.get(), ' ', static_cast<std::size_t>(Want));
      Got = Want;
    }
    Left -= Got;
    Fill = static_cast<std::size_t>(Got);
    return true;
  }
};

struct Reader {
  GsResult* Result = nullptr;
  JobState* State = nullptr;
  std::string Mark;  // the pool's lines of this job begin with it
  std::string Frame; // and the framing's with this
  std::string Line;

  void Take(const char* Data, std::size_t N) {
    for (std::size_t I = 0; I < N && State->Phase < 3; ++I) {
      if (Data[I] == '\n' || Line.size() >= LineLimit) {
        End();
        if (Data[I] == '\n')
          continue;
      }
      Line.push_back(Data[I]);
    }
  }
  bool Tagged(std::string_view L, std::string_view What, std::string_view& Rest) const {
    if (L.substr(0, Mark.size()) != Mark || L.substr(Mark.size(), What.size()) != What)
      return false;
    Rest = L.substr(Mark.size() + What.size());
    return true;
  }
  void End() {
    std::string_view L = Line;
    if (!L.empty() && L.back() == '\r')
      L.remove_suffix(1);
    Judge(L);
    Line.clear();
  }
  // Before the file: the state; then the framing's lines and the file's, up to the
  // framing's end; the state after the restore; the job's end.
  void Judge(std::string_view L) {
    JobState& J = *State;
    static constexpr const char* Parts[3] = {"vm ", "user ", "system "};
    std::string_view Rest;
    if (J.Phase == 0 || J.Phase == 2) {
      const std::string When = J.Phase == 0 ? " before " : " after ";
      for (int K = 0; K < 3; ++K)
        if (Tagged(L, When + Parts[K], Rest)) {
          (J.Phase == 0 ? J.Before : J.After)[K] = Rest;
          if (K == 2 && J.Phase == 0)
            J.Phase = 1;
          return;
        }
      if (J.Phase == 2 && Tagged(L, " after global ", Rest))
        J.Global = Rest;
      if (J.Phase == 2 && Tagged(L, " done", Rest) && Rest.empty())
        J.Phase = 3;
      return;
    }
    gshost::JudgeLine(*Result, L);
    J.Lines.emplace_back(L);
    if (L == Frame + "end")
      J.Phase = 2;
  }
};

// What a raster job's worker wrote on its standard output, held until the job's end: at most
// Limit bytes, and whether more came.
struct Held {
  std::string Bytes;
  std::size_t Limit = 0;
  bool Over = false;

  void Take(const char* Data, std::size_t N) {
    if (Over || N > Limit - Bytes.size()) {
      Over = true;
      return;
    }
    Bytes.append(Data, N);
  }
};

Outcome Serve(Worker& W, Feeder& F, Reader& Rd, Held& Out) {
  sigset_t Block, Inside;
  sigemptyset(&Block);
  sigaddset(&Block, SIGINT);
  sigaddset(&Block, SIGTERM);
  sigprocmask(SIG_BLOCK, &Block, &Inside);
  sigdelset(&Inside, SIGINT);
  sigdelset(&Inside, SIGTERM);
  const std::int64_t Deadline = NowMs() + static_cast<std::int64_t>(Pool.Seconds) * 1000;
  static char Piece[65536];
  bool Writing = true;
  Outcome O = Outcome::Lost;
  while (Rd.State->Phase < 3) {
    if (BreakPending()) {
      EndWorker(W);
      sigprocmask(SIG_SETMASK, &Inside, nullptr);
      CheckBreak();
    }
    const std::int64_t Left = Deadline - NowMs();
    if (Left <= 0) {
      O = Outcome::TimedOut;
      break;
    }
    pollfd P[4] = {
        {W.Out, POLLIN, 0}, {W.Err, POLLIN, 0}, {W.C.PidFd, POLLIN, 0}, {W.In, POLLOUT, 0}};
    const nfds_t N = Writing ? 4 : 3;
    timespec Wait{static_cast<time_t>(Left / 1000), static_cast<long>(Left % 1000) * 1000000};
    const int Got = ppoll(P, N, &Wait, &Inside);
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got < 0)
      break;
    if (Writing && P[3].revents != 0) {
      if ((P[3].revents & (POLLERR | POLLHUP)) != 0)
        break;
      if (!F.Ready()) {
        Writing = false;
      } else {
        const ssize_t Wr = write(W.In, F.Buf.get() + F.Used, F.Fill - F.Used);
        if (Wr > 0)
          F.Used += static_cast<std::size_t>(Wr);
        else if (Wr < 0 && errno != EAGAIN && errno != EINTR)
          break;
      }
    }
    bool Ended = false;
    // A piece of what the worker wrote on Fd, to Into; its end of the pipe ends the job.
    auto Read = [&](int Fd, auto& Into) {
      const ssize_t R = read(Fd, Piece, sizeof Piece);
      if (R == 0 || (R < 0 && errno != EAGAIN && errno != EINTR))
        Ended = true;
      else if (R > 0)
        Into.Take(Piece, static_cast<std::size_t>(R));
    };
    if (P[0].revents != 0)
      Read(W.Out, Out);
    if (P[1].revents != 0)
      Read(W.Err, Rd);
    // The worker's end is looked at only once what it wrote has been read.
    if (Ended || (P[2].revents != 0 && P[0].revents == 0 && P[1].revents == 0))
      break;
  }
  if (Rd.State->Phase >= 3) {
    O = Outcome::Done;
    // gs wrote the page on standard output before the job's end on standard error: what of it
    // this loop has not read yet is in the pipe.
    for (;;) {
      const ssize_t R = read(W.Out, Piece, sizeof Piece);
      if (R < 0 && errno == EINTR)
        continue;
      if (R <= 0)
        break;
      Out.Take(Piece, static_cast<std::size_t>(R));
    }
  }
  sigprocmask(SIG_SETMASK, &Inside, nullptr);
  sigprocmask(SIG_UNBLOCK, &Block, nullptr);
  CheckBreak();
  return O;
}

// The bytes of a raster of this page's shape, its header aside.
std::int64_t RasterBytes(const GsPage& P) {
  return (P.Rgb ? P.Width * 3 : (P.Width + 7) / 8) * P.Height;
}

// Whether the held bytes are the page's raster and nothing else: a header of its kind and
// size, then its rows to the last byte.
bool WholeRaster(const Held& H, const GsPage& P) {
  if (H.Over)
    return false;
  PnmReader Check;
  StartPnm(Check, P.Rgb, P.Width, P.Height);
  return TakePnm(Check, reinterpret_cast<const unsigned char*>(H.Bytes.data()), H.Bytes.size()) &&
         PnmComplete(Check);
}

// The lane's worker, when it serves jobs of this framing and device (a raster job's page set
// up in the job, the others' on the worker's command line).
Worker* LaneWorker(const GsJob& Job) {
  const int Lane = WorkLane();
  if (Pool.Device.empty() || Lane < 0 || static_cast<std::size_t>(Lane) >= Pool.Workers.size() ||
      Pool.Shared[Lane].Replace != 0)
    return nullptr;
  Worker& W = Pool.Workers[static_cast<std::size_t>(Lane)];
  if (W.C.Pid <= 0 || Job.Framing == nullptr || Job.Framing->Mode != Pool.Mode)
    return nullptr;
  if (Job.Page != nullptr)
    return Job.Sink.Take != nullptr && Job.Page->Device == Pool.Device &&
                   RasterBytes(*Job.Page) <= HeldRasterLimit
               ? &W
               : nullptr;
  if (Job.Sink.Take != nullptr || Job.Framing->Setup != Pool.Setup)
    return nullptr;
  const std::vector<std::string>& A = Job.Args;
  const std::vector<std::string>& Fr = Job.Framing->Args;
  if (A.size() != Pool.Device.size() + Fr.size() ||
      !std::equal(Pool.Device.begin(), Pool.Device.end(), A.begin()) ||
      !std::equal(Fr.begin(), Fr.end(),
                  A.begin() + static_cast<std::ptrdiff_t>(Pool.Device.size())))
    return nullptr;
  return &W;
}

} // namespace

void StartGhostscriptPool(const std::vector<std::string>& Device, FrameMode Mode,
                          const std::string& Setup) {
  const int Lanes = JobSlots();
  void* Shared = mmap(nullptr, sizeof(LaneState) * static_cast<std::size_t>(Lanes),
                      PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (Shared == MAP_FAILED)
    return; // no pool: each file has a gs of its own
  Pool.Shared = static_cast<LaneState*>(Shared);
  for (int I = 0; I < Lanes; ++I)
    Pool.Shared[I] = LaneState{};
  Pool.Device = Device;
  Pool.Mode = Mode;
  Pool.Setup = Setup;
  Pool.Seconds = GhostscriptTimeout();
  Pool.Workers.assign(static_cast<std::size_t>(Lanes), Worker{});
  OnWorkStart(EnterWork);
  OnWorkLane(PrepareLane);
  // A worker's three pipes, its keeper's pidfd and reports, and the three ends that its
  // replacement's start holds for a moment.
  ReserveDescriptorsPerLane(8);
}

void EndGhostscriptPool() {
  EndPool();
  Pool.Workers.clear();
  Pool.Device.clear();
  OnWorkLane(nullptr);
  ReserveDescriptorsPerLane(0);
}

bool PoolServesThisWork(FrameMode Mode) {
  const int Lane = WorkLane();
  return !Pool.Device.empty() && Pool.Mode == Mode && Lane >= 0 &&
         static_cast<std::size_t>(Lane) < Pool.Workers.size() && Pool.Shared[Lane].Replace == 0 &&
         Pool.Workers[static_cast<std::size_t>(Lane)].C.Pid > 0;
}

bool gshost::RunPooled(const GsJob& Job, GsResult& R) {
  Worker* Found = LaneWorker(Job);
  if (Found == nullptr)
    return false;
  Worker& W = *Found;
  LaneState& S = Pool.Shared[WorkLane()];
  gshost::AwaitVerdict();
  const std::string Mark = NewMark();
  const std::string Sync = NewMark();
  const std::string Proc = FrameJob(
      *Job.Framing, Job.Source != nullptr ? Job.Length : 0,
      (Job.Page != nullptr ? Job.Page->Setup : std::string()) + StateLines(Mark + " before"),
      StateLines(Mark + " after") + GlobalLine(Mark + " after") + "//IN 0 (" + Sync +
          ") /SubFileDecode //filter //flushfile (" + Mark + " done\\n) //print //flush");
  Feeder F;
  F.Head = (S.Files == 0 ? "vokt$serve\n" : "") + std::to_string(Proc.size()) + "\n" + Proc;
  F.Tail = Sync;
  F.Source = Job.Source;
  F.Left = Job.Source != nullptr ? Job.Length : 0;
  if (Job.Source != nullptr)
    Seek(*Job.Source, Job.From);
  JobState J;
  Reader Rd;
  Rd.Result = &R;
  Rd.State = &J;
  Rd.Mark = Mark;
  Rd.Frame = "%%VOKT " + Job.Framing->Token + " ";
  ++S.Files;
  // A raster cannot be taken back from its sink once part of it is there: it is held until
  // the job's end has shown it to be the job's.
  Held Out;
  Out.Limit = Job.Page != nullptr ? static_cast<std::size_t>(HeldRasterLimit) + 4096 : 0;
  const Outcome O = Serve(W, F, Rd, Out);
  if (O == Outcome::Lost) {
    // The worker ended during the job (an error, quit, a signal): the job runs again alone.
    S.Replace = 1;
    EndWorker(W);
    R = GsResult{};
    return false;
  }
  if (O == Outcome::TimedOut) {
    S.Replace = 1;
    EndWorker(W);
    R.End = GsEnd::TimedOut;
    return true;
  }
  if (Refused(J, Rd.Frame)) {
    // What gs's own operators called for the file counted, and that depends on the fonts its
    // worker has loaded: the file runs again alone.
    S.Replace = 1;
    R = GsResult{};
    return false;
  }
  if (Job.Page != nullptr && !WholeRaster(Out, *Job.Page)) {
    // Bytes that are not the page's raster alone (the file wrote on standard output): the file
    // runs again alone, and the worker is not trusted with another.
    S.Replace = 1;
    R = GsResult{};
    return false;
  }
  R.End = GsEnd::Finished;
  R.Status = 0;
  const std::int64_t Used = CpuSeconds(W.C);
  // Its limit on CPU time counts all its files: it goes before a file could meet it.
  if (!Clean(J) || !R.Substituted.empty() || RanProhibited(J, Rd.Frame) || 2 * Used >= Pool.Seconds)
    S.Replace = 1;
  if (Job.Lines.Line != nullptr)
    for (const std::string& L : J.Lines)
      Job.Lines.Line(Job.Lines.Context, L);
  for (std::size_t At = 0; At < Out.Bytes.size(); At += SinkPiece)
    if (!Job.Sink.Take(Job.Sink.Context,
                       reinterpret_cast<const unsigned char*>(Out.Bytes.data()) + At,
                       std::min(SinkPiece, Out.Bytes.size() - At))) {
      R.End = GsEnd::Refused; // as a gs of its own is stopped when its sink refuses
      break;
    }
  return true;
}
