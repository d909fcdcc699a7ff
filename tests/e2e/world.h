// SPDX-License-Identifier: Apache-2.0
// A throwaway world for end-to-end runs: a fresh network namespace and a
// private mount namespace with a /run of its own holding an empty netns, set up by a shell
// script with `ip`, then the real binary. The host is never touched.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vethdiag::e2e {

struct WorldRun {
  bool setupFailed = false;
  std::string setupLog;     // what the set-up script printed
  std::string output;       // the binary's standard output
  std::string errors;       // the binary's standard error
  int exitStatus = -1;      // the binary's, 128 + the signal when one ended it
  std::string probeOutput;  // what RunOptions::probe printed
};

struct RunOptions {
  // The binary's whole environment, as NAME=value.
  std::vector<std::string> environment;
  // Standard output a pseudo-terminal (raw, no CR added) instead of a pipe.
  bool onTerminal = false;
  // Words put before the binary, such as a privilege drop.
  std::string commandPrefix;
  // Shell text run after the set-up, just before the binary (e.g. a mount).
  std::string lastStep;
  // Shell text run in the same world after the set-up and before the last
  // step, such as `ip -j ...` to learn the kernel's own view; its standard
  // output becomes WorldRun::probeOutput.
  std::string probe;
  // Shell text that reads the binary's standard output from a pipe, such as
  // "head -n 1". What it prints becomes WorldRun::output; its standard error
  // goes to the set-up log; exitStatus stays the binary's own.
  std::string outputPipeline;
  // On a pipe (not a terminal): the harness reads the output a kilobyte at
  // a time with a pause after each piece, so the writer keeps finding the
  // pipe full; and the pipe's writing end may be left non-blocking, as
  // some parents hand it over.
  bool readSlowly = false;
  bool nonBlockingOutput = false;
  // Shell text that /bin/sh runs in place of the binary, with the
  // environment above and the binary's directory first on PATH, so that
  // `vethdiag` in it is the binary under test; exitStatus is the shell's.
  std::string shellCommand;
};

// Besides RunOptions::environment the binary gets ASAN_OPTIONS,
// UBSAN_OPTIONS and LSAN_OPTIONS from the test's own environment, when set
// there and not in RunOptions::environment.

WorldRun runInWorld(const std::string& setupScript, const RunOptions& options = {});

// Why the world cannot be built here, or empty when it can.
std::string worldUnavailableReason();

// SECONDS on a quiet machine's clock, times VETHDIAG_TIME_SCALE from the
// environment (the build's time scale, which ctest hands on), for the
// bounds that stop a hang or a helper process.
int scaledSeconds(int seconds);

// The sanitizer runtimes read /proc at exit and need spare descriptors: a
// case that takes those away from the binary runs in the plain build only,
// and is skipped in a sanitizer build before its world is built.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// The fixture of every test that builds a world: its SetUp skips the test
// with worldUnavailableReason(), or under CI=true fails it.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

template <typename Param>
class WorldTestWithParam : public WorldTest, public ::testing::WithParamInterface<Param> {};

// For a world test that traces the binary, called from its SetUp: skips
// the test where strace is not installed, or under CI=true fails it.
void requireStrace();

}  // namespace vethdiag::e2e
