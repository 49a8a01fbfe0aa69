#pragma once

// Ghostscript as an external program, run on untrusted PostScript.
//
// One gs is found and checked once per run, before it is given any file: a batch asks
// `gs --version` while its first works start (RequireGhostscript), one file's gs says its
// revision itself before it is fed (render/gs_framing.h). Each RunGhostscript starts it with an
// argument vector (no shell), with -dSAFER -dBATCH -dNOPAUSE -sstdout=%stderr before the caller's
// arguments, without GS_OPTIONS in its environment, confined (dos/process.h: it reads its
// libraries, its own resources, the fonts and colour profiles they lead to, /etc/papersize and what
// GS_LIB and GS_FONTPATH name; writes a private folder that goes with it; executes itself and its
// loader alone) and with limits on wall-clock time (VOKT_GS_TIMEOUT seconds, 60 by
// default), CPU time, address space, file size and descriptors. On a kernel without Landlock
// gs is not run unless VOKT_GS_UNCONFINED=1. gs's standard input carries a section of an
// open File and nothing else: the caller's arguments end with the framing that runs it
// (render/gs_framing.h), so that the file can read nothing of what VOKT tells gs.
//
// One loop serves gs's three pipes: it feeds standard input, hands standard output to the
// job's Sink in pieces of at most SinkPiece bytes as they arrive (a raster device with
// -sOutputFile=-), and cuts standard error into lines for the job's Lines callback (where
// the bbox device writes its result) while it keeps gs's first error line and its font
// substitutions. gs ending before it has read all its input (an error) is not a failure
// of the feed. The interrupt key or SIGTERM kills gs and all it started, removes its
// folder and ends the program with 255, whatever the loop was waiting for.

#include "dos/runtime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// At most this many bytes of standard output reach a Sink in one call.
inline constexpr std::size_t SinkPiece = 8192;

// Where gs's standard output goes. Take returns false to stop the run (the data is not
// what the consumer can use); gs is then killed.
struct GsSink {
  void* Context = nullptr;
  bool (*Take)(void* Context, const unsigned char* Data, std::size_t Count) = nullptr;
};

// Every line of gs's standard error, without its line end (lines are cut at 4095 bytes).
struct GsLines {
  void* Context = nullptr;
  void (*Line)(void* Context, std::string_view Text) = nullptr;
};

struct GsFraming;

// A raster job as a batch's pool worker runs it, in place of the page arguments and the
// setup of a gs of its own: the device's arguments less the page's size, what sets the page
// up in the job before the file's save (FramePage), and the raster's shape, which the
// worker's output must fill to the byte before any of it reaches the job's Sink.
struct GsPage {
  std::vector<std::string> Device;
  std::string Setup;
  bool Rgb = true;
  std::int64_t Width = 0, Height = 0;
};

struct GsJob {
  std::vector<std::string> Args; // after the fixed safety arguments: device..., the framing
  File* Source = nullptr;        // open; its bytes [From, From + Length) are fed
  std::int32_t From = 0;
  std::int32_t Length = 0;
  GsSink Sink;   // without Take, standard output is drained and dropped
  GsLines Lines; // optional
  // The framing whose arguments end Args: a batch's pool of workers runs the job with its
  // token when the device's arguments and the framing's mode and setup are the pool's.
  const GsFraming* Framing = nullptr;
  // With a Sink: the raster's page, for a pool of raster workers (none: a gs of its own).
  const GsPage* Page = nullptr;
};

enum class GsEnd : std::uint8_t {
  Finished, // gs exited with status 0
  Failed,   // gs exited with another status (a PostScript error, for one)
  Crashed,  // gs was ended by a signal that VOKT did not send
  TimedOut, // the wall-clock or the CPU-time limit ended it
  Refused,  // the Sink refused the data; gs was killed
  NotRun,   // gs could not be started (no process, no pipe, no folder)
};

struct FontSubstitution {
  std::string Missing; // the font the file asks for
  std::string Used;    // the one gs took instead
};

struct GsResult {
  GsEnd End = GsEnd::NotRun;
  int Status = 0;                            // gs's exit status or the signal
  std::string FirstError;                    // "/undefined in foo", from "Error: ..."
  std::vector<FontSubstitution> Substituted; // in gs's order, each font once
};

// Finds gs (VOKT_GS, one path never split, or gs on PATH) and checks `gs --version` (9.50
// or later) the first time it is called, unless a run of gs has been judged already. Without
// a usable gs it writes "Ghostscript not
// found: install it or name it in VOKT_GS" or "Ghostscript 9.26 is too old: 9.50 or later
// is needed", and where gs cannot be confined "Ghostscript is not run: this kernel has no
// Landlock to confine it (VOKT_GS_UNCONFINED=1 runs it with -dSAFER alone)", and ends the
// program with FileNotFound.
void RequireGhostscript();
// Starts that check without waiting for it: a run of gs that follows starts up meanwhile and
// waits for its verdict before it is given anything (RequireGhostscript then takes it). A
// caller that touches a file before any gs runs calls RequireGhostscript first.
void StartGhostscriptCheck();
// How an action that runs gs on the files Name names begins. One file's gs is judged by the
// revision that it says before it is given the file (by `gs --version` when it does not say
// it within a quarter of a second, or ends without it); a wild-card batch's gs is checked
// while its first works start up (StartGhostscriptCheck). The batch's works run in processes
// of their own: they wait for the verdict that this process gives them once it has them
// started, with JudgeGhostscriptForWorks as the batch's Started.
void BeginGhostscriptFor(std::string_view Name);
// The batch's process judges gs for its works. On a verdict against, it says nothing and
// goes on: the first work that needs gs says why (as RequireGhostscript would), in its
// file's place, and the batch ends with it, so that the run is that of one file after
// another; RequireGhostscript says it after a batch that never needed gs.
void JudgeGhostscriptForWorks();
// Starts gs for a job with these arguments ahead of the job, while the caller makes what
// the job needs: the next RunGhostscript with the same arguments takes it, fed nothing
// until then; any other job ends it first.
void StartGhostscriptAhead(const std::vector<std::string>& Args);

// The wall-clock limit of one run in seconds: VOKT_GS_TIMEOUT when it is a whole number
// from 1 on, else 60.
int GhostscriptTimeout();

// Runs gs on one job (RequireGhostscript first). Ends the program with BreakCode when the
// interrupt key or SIGTERM arrives meanwhile, after killing gs and removing its folder.
GsResult RunGhostscript(const GsJob& Job);
