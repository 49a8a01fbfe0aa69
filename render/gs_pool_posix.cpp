// The pool of a batch's gs workers: started by the batch's process, one per lane, and fed by
// the works, each on its own lane's worker; the batch's process replaces a worker that a
// work has found unclean before it starts the next work on that lane.
//
// A worker's input is its server program, sent once, then job after job: a line with the
// length of the job's control, the control, the file's bytes. The control is one procedure
// that the server reads whole, fills in with a save taken just before it runs and makes
// execute-only, so that neither the save nor the job's tokens can be read by the file that
// runs inside it (not through execstack either): the file's own output comes before the
// first token, its results after it, and the state after the restore follows.

#include "render/gs_pool.h"

#include "dos/runtime.h"
#include "render/ghostscript.h"
#include "render/gs_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t FeedSize = 262144;
constexpr std::size_t LineLimit = 4095;
constexpr int PipeSize = 1 << 20;
// Global VM outlives every restore: a file that stores there can reach the files after it.
// What it holds cannot be compared whole, and gs itself takes more of it the first time a
// worker meets each kind of drawing, so the check is on what a later file can look up: the
// entries of globaldict and of the font directories. A job that leaves more than this much
// of it in use still marks its worker for replacement, so that no worker grows unbounded.
constexpr std::int64_t GlobalGrowth = std::int64_t{4} << 20;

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

// The server: reads a job's control, puts the job's save into it (element 4) and runs it. A
// job that stops, raises an error or exits it ends the worker, as it would end a gs of its
// own: its file then runs again in one. Every name is bound here, before any file runs.
std::string ServerProgram() {
  return std::string("%!\n/vokt$fonts [[") + BaseFonts +
         "] {dup findfont} forall] readonly def\n"
         "{//currentfile 16 //string //readline //pop //cvi //string //currentfile //exch "
         "//readstring //pop //token //pop //exch //pop //dup 4 //save //put //executeonly "
         "//stopped {//quit} //if} executeonly loop\n";
}

// What a work tells the batch's process of its lane's worker, in memory they share.
struct LaneState {
  std::int32_t Replace = 0; // the worker cannot be shown clean, or is gone
  std::int32_t Files = 0;   // jobs it has served
};

struct Worker {
  pid_t Pid = -1;
  int PidFd = -1;
  int In = -1, Out = -1, Err = -1;
  std::string Folder;
};

struct PoolState {
  std::vector<std::string> Args; // the job arguments the workers serve; empty: no pool
  int Seconds = 60;
  std::vector<Worker> Workers;
  LaneState* Shared = nullptr;
  bool InWork = false; // a work's process: only its own lane's worker is its to end
};
PoolState Pool;

void CloseFd(int& Fd) {
  if (Fd >= 0)
    close(Fd);
  Fd = -1;
}

std::int64_t NowMs() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<std::int64_t>(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

// Kills the worker's process group, reaps it (in the process whose child it is) and removes
// its folder there.
void EndWorker(Worker& W) {
  if (W.Pid > 0) {
    kill(-W.Pid, SIGKILL);
    if (!Pool.InWork)
      while (waitpid(W.Pid, nullptr, 0) < 0 && errno == EINTR) {
      }
  }
  W.Pid = -1;
  for (int* Fd : {&W.PidFd, &W.In, &W.Out, &W.Err})
    CloseFd(*Fd);
  if (!Pool.InWork && !W.Folder.empty()) {
    std::error_code Ignored;
    std::filesystem::remove_all(W.Folder, Ignored);
  }
  W.Folder.clear();
}

void EndPool() {
  if (Pool.InWork)
    return;
  for (Worker& W : Pool.Workers)
    EndWorker(W);
}

// In a work's process, just after it forks.
void EnterWork() {
  Pool.InWork = true;
}

bool Alive(const Worker& W) {
  if (W.Pid <= 0 || W.PidFd < 0)
    return false;
  pollfd P{W.PidFd, POLLIN, 0};
  return poll(&P, 1, 0) == 0;
}

bool StartWorker(Worker& W) {
  W.Folder = gshost::MakeFolder();
  if (W.Folder.empty())
    return false;
  int InPipe[2] = {-1, -1}, OutPipe[2] = {-1, -1}, ErrPipe[2] = {-1, -1};
  if (pipe2(InPipe, O_CLOEXEC) != 0 || pipe2(OutPipe, O_CLOEXEC) != 0 ||
      pipe2(ErrPipe, O_CLOEXEC) != 0) {
    for (int* Fd : {&InPipe[0], &InPipe[1], &OutPipe[0], &OutPipe[1], &ErrPipe[0], &ErrPipe[1]})
      CloseFd(*Fd);
    return false;
  }
  W.Pid = gshost::Spawn(gshost::FullArgv(Pool.Args), W.Folder, InPipe[0], OutPipe[1], ErrPipe[1],
                        Pool.Seconds);
  CloseFd(InPipe[0]);
  CloseFd(OutPipe[1]);
  CloseFd(ErrPipe[1]);
  W.In = InPipe[1];
  W.Out = OutPipe[0];
  W.Err = ErrPipe[0];
  if (W.Pid > 0)
    W.PidFd = static_cast<int>(syscall(SYS_pidfd_open, W.Pid, 0));
  if (W.Pid <= 0 || W.PidFd < 0)
    return false;
  for (int Fd : {W.In, W.Out, W.Err})
    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
  fcntl(W.In, F_SETPIPE_SZ, PipeSize);
  fcntl(W.Out, F_SETPIPE_SZ, PipeSize);
  return true;
}

// In the batch's process, before a work starts on Lane: a worker that is gone, cannot be
// shown clean or has served its files is replaced by a fresh one, which starts up while the
// work reads its file.
void PrepareLane(int Lane) {
  if (Lane < 0 || static_cast<std::size_t>(Lane) >= Pool.Workers.size())
    return;
  Worker& W = Pool.Workers[static_cast<std::size_t>(Lane)];
  LaneState& S = Pool.Shared[Lane];
  if (Alive(W) && S.Replace == 0 && S.Files < FilesPerWorker)
    return;
  EndWorker(W);
  S = LaneState{};
  if (!StartWorker(W)) {
    EndWorker(W);
    S.Replace = 1;
  }
}

// A token no file can guess: 128 random bits in hexadecimal.
std::string NewToken() {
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
    "0 0 2 //vokt$fonts //length 1 //sub {//vokt$fonts //exch 2 //getinterval //aload //pop "
    "//exch //findfont //exec //ne {1 //add} //if} //for ";

// Three lines that tell the interpreter's state: save level (less Adjust), allocation mode,
// global VM in use, entries of globaldict and of the font directories, base fonts replaced;
// the user parameters;
// the system parameters. Every name is bound before the file runs.
std::string StateLines(const std::string& Tag, const char* Adjust) {
  const std::string Num = "20 //string //cvs //print ( ) //print ";
  const std::string Pair = "{//exch 128 //string //cvs //print (=) //print //dup //type "
                           "/stringtype //eq {//print} {128 //string //cvs //print} //ifelse "
                           "( ) //print} //forall (\\n) //print ";
  return "(" + Tag + " vm ) //print //vmstatus //pop //pop " + Adjust + Num +
         "//currentglobal 6 //string //cvs //print ( ) //print //currentglobal //true //setglobal "
         "//vmstatus //pop //exch //pop //exch //setglobal " +
         Num + "//globaldict //length " + Num + "//FontDirectory //length " + Num +
         "//GlobalFontDirectory //length " + Num + BaseFontsChanged + Num + "(\\n) //print (" +
         Tag + " user ) //print //currentuserparams " + Pair + "(" + Tag +
         " system ) //print //currentsystemparams " + Pair + "//flush ";
}

// The job's control: the state, the job's own prelude (which runs the file), the token, the
// job's own epilogue (which shows the page), the restore of the job's save, the state again;
// then whatever the file left unread of its bytes is skipped up to the mark Sync, which
// follows them, so that the next job's control is read where it begins.
std::string Control(const GsJob& Job, const std::string& T, const std::string& Sync) {
  return "{{" + StateLines(T + " before", "1 //sub ") + "\n" + Job.Prelude +
         "\n}exec{(%stdout) (w) //file //flushfile (%stderr) (w) //file //flushfile (\\n" + T +
         " results\\n) //print //flush\n" + Job.Epilogue + "\n}exec null{//restore " +
         StateLines(T + " after", "") + "//currentfile 0 (" + Sync +
         ") /SubFileDecode //filter //flushfile (" + T + " done\\n) //print //flush}exec}";
}

struct JobState {
  std::string Before[3], After[3]; // vm, user, system
  int Phase = 0;                   // 0 before the file, 1 the file, 2 its results, 3 after, 4 done
};

std::string_view Word(std::string_view& S) {
  while (!S.empty() && S.front() == ' ')
    S.remove_prefix(1);
  const std::size_t E = S.find(' ');
  const std::string_view W = S.substr(0, E);
  S.remove_prefix(E == std::string_view::npos ? S.size() : E);
  return W;
}

std::int64_t Number(std::string_view W) {
  std::int64_t N = 0;
  for (char D : W)
    if (D >= '0' && D <= '9' && N < (std::int64_t{1} << 52))
      N = N * 10 + (D - '0');
  return N;
}

// The parameters that gs changes itself as pages go (counts, the fonts' cache in use).
bool Counter(std::string_view Pair) {
  return Pair.substr(0, 3) == "Cur" || Pair.substr(0, 10) == "PageCount=";
}

bool SameParams(std::string_view A, std::string_view B) {
  for (;;) {
    std::string_view X = Word(A), Y = Word(B);
    while (!X.empty() && Counter(X))
      X = Word(A);
    while (!Y.empty() && Counter(Y))
      Y = Word(B);
    if (X != Y)
      return false;
    if (X.empty())
      return true;
  }
}

// Whether the state after the restore is the state before the file.
bool Clean(const JobState& J) {
  std::string_view B = J.Before[0], A = J.After[0];
  for (int I = 0; I < 2; ++I) // save level and allocation mode
    if (Word(B) != Word(A))
      return false;
  if (Number(Word(A)) - Number(Word(B)) > GlobalGrowth)
    return false;
  for (int I = 0; I < 4; ++I) // entries of globaldict and the font directories, base fonts
    if (Word(B) != Word(A))
      return false;
  return J.Before[1] == J.After[1] && SameParams(J.Before[2], J.After[2]);
}

bool FolderEmpty(const std::string& Folder) {
  DIR* D = opendir(Folder.c_str());
  if (D == nullptr)
    return false;
  bool Empty = true;
  while (const dirent* E = readdir(D))
    if (std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0)
      Empty = false;
  closedir(D);
  return Empty;
}

// The CPU time that the worker has used, in whole seconds rounded up; -1 when unknown.
std::int64_t CpuSeconds(pid_t Pid) {
  clockid_t Clock;
  timespec T;
  if (clock_getcpuclockid(Pid, &Clock) != 0 || clock_gettime(Clock, &T) != 0)
    return -1;
  return static_cast<std::int64_t>(T.tv_sec) + 1;
}

// One job on the lane's worker. Lost: the worker ended or stopped answering before the job
// was done, with nothing handed to the job's sink yet.
enum class Outcome : std::uint8_t { Done, TimedOut, Refused, Lost };

struct Feeder {
  std::string Head; // the server (on a fresh worker), the control's length, the control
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
    if (HeadAt < Head.size()) {
      Fill = std::min(FeedSize, Head.size() - HeadAt);
      std::memcpy(Buf.get(), Head.data() + HeadAt, Fill);
      HeadAt += Fill;
      return true;
    }
    if (Left <= 0 || Source == nullptr) {
      if (TailAt == Tail.size())
        return false;
      Fill = Tail.size() - TailAt;
      std::memcpy(Buf.get(), Tail.data() + TailAt, Fill);
      TailAt = Tail.size();
      return true;
    }
    std::int32_t Got = 0;
    BlockRead(*Source, Buf.get(), std::min<std::int32_t>(Left, static_cast<std::int32_t>(FeedSize)),
              Got);
    if (Got <= 0) { // the file got shorter since its size was taken: the rest is blanks
      std::memset(Buf.get(), ' ', std::min<std::size_t>(FeedSize, static_cast<std::size_t>(Left)));
      Got = static_cast<std::int32_t>(
          std::min<std::size_t>(FeedSize, static_cast<std::size_t>(Left)));
    }
    Left -= Got;
    Fill = static_cast<std::size_t>(Got);
    return true;
  }
};

struct Reader {
  const GsJob* Job = nullptr;
  GsResult* Result = nullptr;
  JobState* State = nullptr;
  std::string T;
  std::string Line;

  void Take(const char* Data, std::size_t N) {
    for (std::size_t I = 0; I < N && State->Phase < 5; ++I) {
      if (Data[I] == '\n' || Line.size() >= LineLimit) {
        End();
        if (Data[I] == '\n')
          continue;
      }
      Line.push_back(Data[I]);
    }
  }
  bool Tagged(std::string_view L, std::string_view What, std::string_view& Rest) const {
    if (L.size() < T.size() + 1 + What.size() || L.substr(0, T.size()) != T || L[T.size()] != ' ')
      return false;
    L.remove_prefix(T.size() + 1);
    if (L.substr(0, What.size()) != What)
      return false;
    Rest = L.substr(What.size());
    return true;
  }
  void End() {
    std::string_view L = Line;
    if (!L.empty() && L.back() == '\r')
      L.remove_suffix(1);
    Judge(L);
    Line.clear();
  }
  // Before the file: the state; then the file's own lines, up to the token; its results;
  // the state after the restore; the end.
  void Judge(std::string_view L) {
    JobState& J = *State;
    static constexpr const char* Parts[3] = {"vm ", "user ", "system "};
    std::string_view Rest;
    if (J.Phase == 0 || J.Phase == 3) {
      const std::string When = J.Phase == 0 ? "before " : "after ";
      for (int K = 0; K < 3; ++K)
        if (Tagged(L, When + Parts[K], Rest)) {
          (J.Phase == 0 ? J.Before : J.After)[K] = Rest;
          if (K == 2)
            ++J.Phase;
          return;
        }
      if (J.Phase == 0)
        return; // nothing of the file's runs before its state is told
    }
    if (J.Phase == 4) {
      if (Tagged(L, "done", Rest) && Rest.empty())
        J.Phase = 5;
      return;
    }
    if (J.Phase == 1 && Tagged(L, "results", Rest) && Rest.empty()) {
      J.Phase = 2;
      return;
    }
    if (J.Phase == 2 && Tagged(L, "after vm ", Rest)) {
      J.After[0] = Rest;
      J.Phase = 3;
      return;
    }
    gshost::JudgeLine(*Result, L);
    if (J.Phase == 2 && Job->Lines.Line != nullptr)
      Job->Lines.Line(Job->Lines.Context, L);
  }
};

Outcome Serve(Worker& W, Feeder& F, Reader& Rd, const GsSink& Sink, bool& Fed) {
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
  while (Rd.State->Phase < 5) {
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
        {W.Out, POLLIN, 0}, {W.Err, POLLIN, 0}, {W.PidFd, POLLIN, 0}, {W.In, POLLOUT, 0}};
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
        Fed = true;
      } else {
        const ssize_t Wr = write(W.In, F.Buf.get() + F.Used, F.Fill - F.Used);
        if (Wr > 0)
          F.Used += static_cast<std::size_t>(Wr);
        else if (Wr < 0 && errno != EAGAIN && errno != EINTR)
          break;
      }
    }
    bool Ended = false;
    if (P[0].revents != 0) {
      const ssize_t R = read(W.Out, Piece, sizeof Piece);
      if (R == 0 || (R < 0 && errno != EAGAIN && errno != EINTR))
        Ended = true;
      else if (R > 0 && Sink.Take != nullptr &&
               !Sink.Take(Sink.Context, reinterpret_cast<unsigned char*>(Piece),
                          static_cast<std::size_t>(R))) {
        O = Outcome::Refused;
        break;
      }
    }
    if (P[1].revents != 0) {
      const ssize_t R = read(W.Err, Piece, sizeof Piece);
      if (R == 0 || (R < 0 && errno != EAGAIN && errno != EINTR))
        Ended = true;
      else if (R > 0)
        Rd.Take(Piece, static_cast<std::size_t>(R));
    }
    // The worker's end is looked at only once what it wrote has been read.
    if (Ended || (P[2].revents != 0 && P[0].revents == 0 && P[1].revents == 0))
      break;
  }
  if (Rd.State->Phase >= 5)
    O = Outcome::Done;
  sigprocmask(SIG_SETMASK, &Inside, nullptr);
  sigprocmask(SIG_UNBLOCK, &Block, nullptr);
  CheckBreak();
  return O;
}

} // namespace

void StartGhostscriptPool(const std::vector<std::string>& Args) {
  const int Lanes = JobSlots();
  void* Shared = mmap(nullptr, sizeof(LaneState) * static_cast<std::size_t>(Lanes),
                      PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (Shared == MAP_FAILED)
    return; // no pool: each file has a gs of its own
  Pool.Shared = static_cast<LaneState*>(Shared);
  for (int I = 0; I < Lanes; ++I)
    Pool.Shared[I] = LaneState{};
  Pool.Args = Args;
  Pool.Seconds = GhostscriptTimeout();
  Pool.Workers.assign(static_cast<std::size_t>(Lanes), Worker{});
  static bool Registered = false;
  if (!Registered) {
    AddExitProc(EndPool);
    pthread_atfork(nullptr, nullptr, EnterWork);
    Registered = true;
  }
  OnWorkLane(PrepareLane);
}

bool gshost::PoolServes(const std::vector<std::string>& Args) {
  const int Lane = WorkLane();
  return !Pool.Args.empty() && Args == Pool.Args && Lane >= 0 &&
         static_cast<std::size_t>(Lane) < Pool.Workers.size() && Pool.Shared[Lane].Replace == 0 &&
         Pool.Workers[static_cast<std::size_t>(Lane)].Pid > 0;
}

bool gshost::RunPooled(const GsJob& Job, GsResult& R) {
  // A raster cannot be taken back from its sink once part of it is there: jobs with one run
  // in a gs of their own.
  if (Job.Sink.Take != nullptr || !PoolServes(Job.Args))
    return false;
  const int Lane = WorkLane();
  Worker& W = Pool.Workers[static_cast<std::size_t>(Lane)];
  LaneState& S = Pool.Shared[Lane];
  gshost::AwaitVerdict();
  // The limit on CPU time holds for each job, whatever the worker used before it.
  if (const std::int64_t Used = CpuSeconds(W.Pid); Used >= 0) {
    const rlimit Cpu{static_cast<rlim_t>(Used + Pool.Seconds),
                     static_cast<rlim_t>(Used + Pool.Seconds + 5)};
    prlimit(W.Pid, RLIMIT_CPU, &Cpu, nullptr);
  }
  const std::string T = NewToken();
  const std::string Sync = NewToken();
  const std::string Ctl = Control(Job, T, Sync);
  Feeder F;
  F.Head =
      (S.Files == 0 ? ServerProgram() : std::string()) + std::to_string(Ctl.size()) + "\n" + Ctl;
  F.Tail = Sync;
  F.Source = Job.Source;
  F.Left = Job.Source != nullptr ? Job.Length : 0;
  if (Job.Source != nullptr)
    Seek(*Job.Source, Job.From);
  JobState J;
  Reader Rd;
  Rd.Job = &Job;
  Rd.Result = &R;
  Rd.State = &J;
  Rd.T = T;
  ++S.Files;
  bool Fed = false;
  const Outcome O = Serve(W, F, Rd, Job.Sink, Fed);
  switch (O) {
  case Outcome::Done:
    R.End = GsEnd::Finished;
    R.Status = 0;
    if (!Fed || !Clean(J) || !R.Substituted.empty() || !FolderEmpty(W.Folder))
      S.Replace = 1;
    return true;
  case Outcome::TimedOut:
    S.Replace = 1;
    EndWorker(W);
    R.End = GsEnd::TimedOut;
    return true;
  case Outcome::Refused:
    S.Replace = 1;
    EndWorker(W);
    R.End = GsEnd::Refused;
    return true;
  case Outcome::Lost:
    break;
  }
  // The worker ended during the job (an error, quit, a signal): the job runs again alone.
  S.Replace = 1;
  EndWorker(W);
  R = GsResult{};
  return false;
}
