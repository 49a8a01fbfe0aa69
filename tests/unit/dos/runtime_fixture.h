#pragma once

// What the DOS services' tests share beside the temporary drive: a way to run a piece of
// the program in a child process and see its standard output and exit status (the fatal
// path ends the process and writes to standard output, which GoogleTest's death tests do
// not capture).

#include "dos/runtime.h"

#include "tests/support/e2e.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <functional>

using ChildResult = RunResult;

// Runs Body in a child whose standard output is a pipe; Body ends by Halt or RunError
// (returning from it counts as Halt(0)).
inline ChildResult RunChild(const std::function<void()>& Body) {
  Launch L;
  L.ErrFd = 2;
  L.Body = [&Body] {
    RewriteText(StdOutput);
    Body();
    Halt(0);
  };
  return Process(L).Finish();
}
