#pragma once

// The one way a test skips: where CI=true a test that cannot run fails instead, so that CI
// never passes with coverage missing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline bool RunsInCI() {
  const char* CI = std::getenv("CI");
  return CI != nullptr && std::string(CI) == "true";
}

// Skips the test (returning from the test body) with Why, or fails it where CI=true.
#define SKIP_TEST(Why)                                                                             \
  do {                                                                                             \
    if (RunsInCI())                                                                                \
      FAIL() << "cannot run where CI=true: " << (Why);                                             \
    GTEST_SKIP() << (Why);                                                                         \
  } while (false)
