// Shared checks of end-to-end runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e/world.h"

namespace vethdiag::e2e {

inline const std::vector<std::string> kPlainEnvironment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};

// Runs the binary in a world and checks that the set-up worked and that
// nothing went to standard error.
inline WorldRun runChecked(const std::string& setup, const RunOptions& options = {}) {
  RunOptions withEnvironment = options;
  if (withEnvironment.environment.empty()) withEnvironment.environment = kPlainEnvironment;
  WorldRun run = runInWorld(setup, withEnvironment);
  EXPECT_FALSE(run.setupFailed) << run.setupLog;
  EXPECT_EQ(run.errors, "");
  return run;
}

// The escape byte, written out so expected texts stay readable.
inline constexpr const char* ESC = "\x1b";

}  // namespace vethdiag::e2e
