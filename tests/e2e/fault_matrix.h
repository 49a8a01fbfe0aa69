#pragma once

// The fault matrix: every action against a full disk, an input that changes while it is
// read, a destination it may not write, and signals. A case runs the action once without
// the fault (the control), then with it, and checks the exit status, the messages, that
// every input is byte for byte as it was, and that no file appears but the action's own.

#include "tests/e2e/sections.h"
#include "tests/e2e/tools.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// One action as the matrix runs it: its switches, with D: the drive that receives what it
// writes; Writes are the names (on D:) of the files it may leave there.
struct MatrixAction {
  std::string Name;
  std::vector<std::string> Args;
  std::vector<std::string> Writes;
};

// The last line of a run that a fatal error ended.
bool EndsWithRunError(const std::string& Out, int Code);

// PostScript text of about Bytes bytes with LF line ends, deferred comments at the top and
// their values at the end, and the text the mover makes of it.
void DeferredText(std::size_t Bytes, std::string& In, std::string& Out);

class FaultMatrix : public E2E {
protected:
  void SetUp() override;
  void TearDown() override;

  // The inputs of every action, in C:\WORK: image.eps (a DOS EPS: PostScript and TIFF),
  // src.eps and src.tif (a build's source and preview), c, m, y and k.eps (plates) and
  // preview.tif, atend.eps (PostScript with deferred comments, for /S) and many\ (small
  // DOS EPS files for the report). The mover works where its input is: its copy goes on D:.
  void MakeInputs();
  // The actions, each writing to D: (the report to standard output).
  std::vector<MatrixAction> Actions() const;
  // Remembers every file under C: and checks later that they are all still the same.
  void Snapshot();
  void ExpectInputsIntact(const std::string& Why);
  // Puts the mover's input on D: (again) and empties D: of everything else.
  void ResetDriveD();
  // The files on D: other than those the action may write and the mover's input.
  std::vector<std::string> Strays(const MatrixAction& A) const;

  // A tmpfs of Size bytes at the host folder of D:; false where none can be mounted.
  bool MountD(std::size_t Size);
  void UnmountD();

  // Runs vokt in C:\WORK through /bin/sh with Shell before the exec (a limit, a
  // redirection), so that the limit applies to vokt alone.
  RunResult VoktUnder(const std::string& Shell, const std::vector<std::string>& Args,
                      const std::string& Redirect = "");

  // What starts vokt in C:\WORK with standard output and error going to files (Out(),
  // Err()).
  Launch ToFiles(const std::vector<std::string>& Args) const;
  // Runs vokt as ToFiles starts it, traced: just before its Nth read from the host file
  // Input, the program waits while Change runs. Returns the exit status, or -1 where this
  // host lets no process be traced.
  int RunChangingInput(const std::vector<std::string>& Args, const std::string& Input, int N,
                       const std::function<void()>& Change);
  // The same, but Change runs (once) just before the first read from Input for which
  // When(reads so far, this one included) holds.
  int RunHoldingAt(const std::vector<std::string>& Args, const std::string& Input,
                   const std::function<bool(int)>& When, const std::function<void()>& Change);
  std::string Out() const { return ReadHostFile(Root + "/stdout"); }
  std::string Err() const { return ReadHostFile(Root + "/stderr"); }

  std::string D(const std::string& Rel) const { return Root + "/d/" + Rel; }

  SectionFile Image{Pattern(2 << 20, 'P'), Pattern(256 << 10, 'T'), ""};
  std::string AtEndIn, AtEndOut; // the mover's input and its complete result
  std::map<std::string, std::string> Inputs;
};
