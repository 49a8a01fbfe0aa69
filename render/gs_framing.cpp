#include "render/gs_framing.h"

#include "render/gs_watch.h"

#include <random>

namespace {

constexpr std::string_view Mark = "%%VOKT ";

// 128 bits from the host's source of randomness, as hex.
std::string NewToken() {
  std::random_device Source;
  std::string T;
  constexpr char Hex[] = "0123456789abcdef";
  for (int I = 0; I < 8; ++I) {
    const unsigned V = Source() & 0xFFFFU;
    for (int Shift = 12; Shift >= 0; Shift -= 4)
      T.push_back(Hex[(V >> static_cast<unsigned>(Shift)) & 0xFU]);
  }
  return T;
}

// The canvas's default matrix, which the framing keeps (DM) as Setup leaves the CTM: a canvas
// placed by a translation has it as if by a page offset, for the file's initmatrix,
// initgraphics and defaultmatrix, which would otherwise go back to the device's own.
constexpr std::string_view DefaultMatrix = "//DM //setmatrix";
constexpr std::string_view DefaultTraps =
    " /defaultmatrix {//defaultmatrix //DM //exch //copy} executeonly";

// What a trapped operator still does once it is counted: its work where the page survives
// it, else only taking its operands.
std::string Work(std::string_view Op) {
  if (Op == "initmatrix")
    return std::string(DefaultMatrix);
  if (Op == "initgraphics")
    return "//initgraphics " + std::string(DefaultMatrix);
  if (TrapRunsOperator(Op))
    return "//" + std::string(Op);
  if (Op == "banddevice" || Op == "framedevice")
    return "//pop //pop //pop //pop";
  if (Op == "exitserver" || Op == "renderbands" || Op == "setpagedevice")
    return "//pop";
  if (Op == "startjob")
    return "//pop //pop //false";
  return ""; // copypage, erasepage, quit: the page goes on
}

// Counts a call in the global array K at I. Every name in it is bound before the file runs,
// and it never leaves K on a stack that could overflow into the file's error handler: with
// too little room left it ends gs, so that the framing never says its end.
// While gs's own font and resource machinery runs for the file (W open), nothing counts.
std::string Count(std::size_t I) {
  return "//W 0 //get 0 //eq {//currentuserparams /MaxOpStack //get //count //sub 40 //lt {//Q 0 "
         "//.quit} //if "
         "//K " +
         std::to_string(I) + " 2 //copy //get 1 //add //put} //if ";
}

// gs's font and resource operators call setglobal themselves as they load a font: each is
// wrapped so that the calls it makes for the file do not count. The window opens only where
// none of the file's code can run in it: the error handlers are gs's own (an error inside
// runs errordict's handler), no category or procedure set is the file's (gs runs their
// procedures as it loads a resource; one in global VM takes a setglobal of the file's, after
// which nothing opens the window for the rest of the file), and the mode is local. A stop
// closes it too. gs loads with a dictionary stack of its own, so the file's dictionaries are
// not looked up. A window refused is noted (GF): what gs calls then counts, and depends on
// the fonts that gs has loaded before.
constexpr std::array<std::string_view, 9> Wrapped = {
    "findfont",     "selectfont",     "composefont",    "definefont",      "undefinefont",
    "findresource", "resourcestatus", "defineresource", "undefineresource"};

std::string Window(std::string_view Op) {
  const std::string Real = "//R" + std::string(Op) + " //exec";
  auto Index = [](std::string_view Name) {
    std::size_t I = 0;
    while (ProhibitedOperators[I] != Name)
      ++I;
    return std::to_string(I);
  };
  return "/" + std::string(Op) + " {//W 0 //get 0 //eq //currentglobal //not //and //K " +
         Index("setglobal") + " //get 0 //eq //and //K " + Index("setshared") +
         " //get 0 //eq //and //systemdict /localinstancedict //get //dup /ProcSet //known "
         "//exch /Category //known //or //not //and //ED {//exch //systemdict /errordict "
         "//get //exch 2 //copy //known {//get //eq} {//pop //pop //pop //false} //ifelse "
         "//and} //forall {//W 0 1 //put {" +
         Real +
         "} //stopped //W 0 0 //put {//stop} //if} {//W 0 //get 0 //eq {//GF 0 1 //put} //if " +
         Real + "} //ifelse} executeonly";
}

// The traps, as name and procedure pairs on the stack, scanned in global VM before any of
// them is in place, so that each // finds gs's own operator. gs runs each word of its
// command line by itself and takes words of at most 2 KiB, so each trap is one word.
std::vector<std::string> Traps(FrameMode Mode) {
  const std::string Ending = "/showpage {} executeonly /copypage {} executeonly /erasepage {} "
                             "executeonly /setpagedevice {//pop} executeonly /quit {} executeonly";
  if (Mode == FrameMode::Raster)
    return {Ending};
  if (Mode == FrameMode::Measure)
    return {Ending, "/initmatrix {" + std::string(DefaultMatrix) +
                        "} executeonly /initgraphics {//initgraphics " +
                        std::string(DefaultMatrix) + "} executeonly" + std::string(DefaultTraps)};
  std::vector<std::string> T = {"/showpage {} executeonly" + std::string(DefaultTraps)};
  for (std::size_t I = 0; I < ProhibitedOperators.size(); ++I) {
    const std::string Op(ProhibitedOperators[I]);
    T.push_back("/" + Op + " {" + Count(I) + Work(Op) + "} executeonly");
  }
  for (std::string_view Op : Wrapped)
    T.push_back(Window(Op));
  return T;
}

// What follows the file: the stacks cleared, the save undone, the counts (with the mode at
// the end and whether a window was refused) and the page's end written between two marked
// lines. Token names the run's mark, and Clear, ClearDicts and
// Show the operators, as the procedure that holds this text binds them.
std::string AfterFile(std::string_view Token, std::string_view Clear, std::string_view ClearDicts,
                      std::string_view Show) {
  const std::string T(Token);
  return std::string(Clear) + " " + std::string(ClearDicts) +
         " //currentglobal //SV 0 //get //restore "
         "(%stderr) (w) //file "
         "//dup (\\n%%VOKT ) //writestring //dup " +
         T + " //writestring //dup ( calls) //writestring " +
         "//K { 1 //index ( ) //writestring 1 //index //exch //B //cvs //writestring } //forall "
         "//exch {( global)} {( local)} //ifelse 1 //index //exch //writestring "
         "//dup ( ) //writestring //dup //GF 0 //get //B //cvs //writestring "
         "//dup (\\n) //writestring //dup //flushfile " +
         std::string(Show) + " //dup (%%VOKT ) //writestring //dup " + T +
         " //writestring //dup ( end\\n) //writestring //flushfile ";
}

// Standard input as a file: /dev/stdin where gs may open it, else %stdin.
constexpr std::string_view OpenStdin =
    "//mark {(/dev/stdin) (r) //file} //stopped {//cleartomark (%stdin) (r) //file} "
    "{//exch //pop} //ifelse";

// The run of the file and what follows it. The save is kept where only this procedure
// reaches it; the page's end is framed by the two marked lines. The file is read through
// /dev/stdin, which gs buffers (it reads %stdin a byte at a time); standard input holds the
// file's bytes alone, so that the file may open it too and read nothing else.
std::string Run() {
  return "{ //save //SV //exch 0 //exch //put " + std::string(OpenStdin) + " //cvx //exec " +
         AfterFile("//T", "//clear", "//cleardictstack", "//showpage") +
         "//Q 0 //.quit } executeonly ";
}

// A worker's server, in place of the run of one file: it keeps gs's own operators that the
// traps replace and that what follows a file or sets its page up needs, loads the fonts Fonts (so
// that a file that uses them changes no font directory), then takes job after job from standard
// input: the length of the job's procedure on a line, the procedure, scanned with the framing's
// names at hand and run execute-only. A job that stops, raises an error or exits ends gs,
// as it would end a gs of its own. It runs from gs's standard input read as its program
// (-_), which gs reads in pieces as they come (IN): the framing leaves it in userdict as
// vokt$serve, which the first line there calls.
std::string Server(std::string_view Fonts) {
  return "{ //FD /IN //currentfile //put "
         "//FD /OC {//clear} 0 //get //put //FD /OD {//cleardictstack} 0 //get //put "
         "//FD /OS {//showpage} 0 //get //put //FD /PD {//setpagedevice} 0 //get //put "
         "//FD /FM 1 //dict //dup /FIXEDMEDIA //false //put //readonly //put //FD /BF [[" +
         std::string(Fonts) +
         "] {//dup //findfont //exec} //forall] //readonly //put //GN //exec "
         "{//FD /IN //get 16 //string //readline //pop //cvi //string //FD /IN //get "
         "//exch //readstring //pop //FD //begin //token //end //pop //exch //pop "
         "//executeonly //stopped {//Q 0 //.quit} //if} //loop } executeonly ";
}

// The wrapped operators as gs has them, each as a procedure to exec: some are operators,
// which a procedure runs where it holds them, others procedures, which it only pushes.
// With them, gs's error handlers and categories, which the window takes for gs's own.
std::string WindowSetup() {
  std::string S = " /ED errordict dup length dict copy def";
  for (std::string_view Op : Wrapped)
    S += " /R" + std::string(Op) + " /" + std::string(Op) +
         " load dup type /operatortype eq {1 array astore cvx} if def";
  return S;
}

// gs's revision on a line of its own, marked, before anything else runs: the program that
// VOKT runs as gs says what it is before it is given the file.
std::string SayRevision(std::string_view Token) {
  return "(%stderr) (w) file dup (\\n" + std::string(Mark) + std::string(Token) +
         " revision ) writestring dup revision 24 string cvs writestring dup (\\n) writestring "
         "flushfile";
}

GsFraming Frame(FrameMode Mode, std::string_view Setup, const std::string& Body, bool Serve) {
  GsFraming F;
  F.Mode = Mode;
  F.Setup = Setup;
  F.Token = NewToken();
  F.Args = {"-dWRITESYSTEMDICT", "--permit-file-read=/dev/stdin", "-c"};
  if (!Serve)
    F.Args.push_back(SayRevision(F.Token));
  const std::string N = std::to_string(ProhibitedOperators.size());
  F.Args.push_back("20 dict begin /FD currentdict def /T (" + F.Token + ") def /Q /quit load def " +
                   "true setglobal /K " + N + " array def /W [0] def /GF [0] def" +
                   (Mode == FrameMode::Check ? WindowSetup() : "") + " false setglobal 0 1 " +
                   std::to_string(ProhibitedOperators.size() - 1) + " {K exch 0 put} for " +
                   "/SV 1 array def /B 24 string def");
  if (Serve)
    for (std::string& W : WatchSetup())
      F.Args.push_back(std::move(W));
  F.Args.push_back(" " + std::string(Setup)); // never read as an option
  if (Mode != FrameMode::Raster)
    F.Args.emplace_back("true setglobal /DM matrix currentmatrix readonly def false setglobal");
  F.Args.emplace_back("true setglobal mark");
  for (std::string& T : Traps(Mode))
    F.Args.push_back(std::move(T));
  F.Args.emplace_back("false setglobal");
  F.Args.push_back(Body);
  std::string Last = "counttomark 1 sub 2 idiv {counttomark -1 roll counttomark -1 roll "
                     "systemdict 3 1 roll put} repeat exch pop ";
  // exitserver lives in serverdict too.
  if (Mode == FrameMode::Check)
    Last += "serverdict /exitserver systemdict /exitserver get put ";
  // A worker watches what gs's procedures in systemdict hold too, which a file may not read
  // but runs (GO, before they become execute-only).
  if (Serve)
    Last += "/GO [systemdict {exch pop dup type dup /arraytype eq exch /packedarraytype eq or "
            "{dup rcheck not {pop} if} {pop} ifelse} forall] def ";
  // gs's own procedures hold its operators: the file may not read them out of systemdict
  // and so reach what the traps stand for. systemdict is writable only until here, before
  // the file runs.
  Last += "systemdict {dup type dup /arraytype eq exch /packedarraytype eq or {dup xcheck 1 "
          "index rcheck and {executeonly systemdict 3 1 roll put} {pop pop} ifelse} {pop pop} "
          "ifelse} forall systemdict readonly pop end ";
  Last += Serve ? "/vokt$serve exch def" : "exec";
  F.Args.push_back(std::move(Last));
  if (Serve)
    F.Args.emplace_back("-_");
  return F;
}

} // namespace

bool TrapRunsOperator(std::string_view Op) {
  return Op == "clear" || Op == "cleardictstack" || Op == "grestoreall" || Op == "initclip" ||
         Op == "initgraphics" || Op == "initmatrix" || Op == "setglobal" || Op == "setshared";
}

GsFraming FrameFile(FrameMode Mode, std::string_view Setup) {
  return Frame(Mode, Setup, Run(), false);
}

GsFraming FrameServer(FrameMode Mode, std::string_view Setup, std::string_view Fonts) {
  return Frame(Mode, Setup, Server(Fonts), true);
}

std::string FrameJob(const GsFraming& F, std::int32_t Length, std::string_view Before,
                     std::string_view After) {
  // showpage's initgraphics would leave the next file the device's own matrix.
  const std::string Show =
      F.Mode == FrameMode::Raster ? "//OS" : "//OS " + std::string(DefaultMatrix);
  return "{" + std::string(Before) + " 0 1 " + std::to_string(ProhibitedOperators.size() - 1) +
         " {//K //exch 0 //put} //for //W 0 0 //put //GF 0 0 //put //save //SV //exch 0 //exch "
         "//put "
         "//IN << /EODCount " +
         std::to_string(Length) + " /EODString () >> /SubFileDecode //filter //cvx //exec " +
         AfterFile("(" + F.Token + ")", "//OC", "//OD", Show) + std::string(After) + "}";
}

std::string FramePage(std::int64_t Width, std::int64_t Height, int Dpi, std::string_view Setup) {
  const std::string D = std::to_string(Dpi);
  const std::string Size = std::to_string(Width) + " 72 //mul " + D + " //div " +
                           std::to_string(Height) + " 72 //mul " + D + " //div 2 //array //astore";
  return "2 //dict //dup /PageSize " + Size + " //put //dup /InputAttributes 1 //dict //dup 0 1 " +
         "//dict //dup /PageSize " + Size + " //put //put //put //FM //begin //PD //end " +
         std::string(Setup) + " ";
}

namespace {

bool ReadCount(std::string_view W, std::int64_t& N) {
  if (W.empty() || W.size() > 15)
    return false;
  N = 0;
  for (char D : W) {
    if (D < '0' || D > '9')
      return false;
    N = N * 10 + (D - '0');
  }
  return true;
}

std::string_view NextWord(std::string_view& S) {
  while (!S.empty() && S.front() == ' ')
    S.remove_prefix(1);
  const std::size_t E = S.find(' ');
  std::string_view W = S.substr(0, E);
  S.remove_prefix(E == std::string_view::npos ? S.size() : E);
  return W;
}

} // namespace

bool ReadRevisionLine(std::string_view Token, std::string_view L, std::string_view& Revision) {
  const std::string Own = std::string(Mark) + std::string(Token) + " revision ";
  if (Token.empty() || L.substr(0, Own.size()) != Own)
    return false;
  Revision = L.substr(Own.size());
  return true;
}

void TakeFrameLine(FrameReading& R, std::string_view L) {
  const std::string Own = std::string(Mark) + R.Token + " ";
  const bool Marked = !R.Token.empty() && L.substr(0, Own.size()) == Own;
  if (R.Stage == 0) {
    std::string_view Revision;
    if (!Marked || ReadRevisionLine(R.Token, L, Revision))
      return; // the file's own lines, or gs's revision, before the framing speaks
    std::string_view Rest = L.substr(Own.size());
    if (NextWord(Rest) != "calls") {
      R.Sound = false;
      return;
    }
    for (std::int64_t& N : R.Calls)
      if (!ReadCount(NextWord(Rest), N))
        R.Sound = false;
    const std::string_view Mode = NextWord(Rest);
    R.ModesRestored = Mode == "local";
    if (Mode != "local" && Mode != "global")
      R.Sound = false;
    R.Stage = 1;
    return;
  }
  if (R.Stage == 1) {
    if (Marked) {
      if (L.substr(Own.size()) != "end")
        R.Sound = false;
      R.Stage = 2;
      return;
    }
    if (R.Page.size() >= 4)
      R.Sound = false;
    else
      R.Page.emplace_back(L);
    return;
  }
  // After the end nothing is the framing's, and gs says nothing more of its own.
  if (Marked)
    R.Sound = false;
}
