// SPDX-License-Identifier: Apache-2.0
// Each case runs in a child process of its own: it points descriptor 1
// elsewhere, and a failed write is remembered for the rest of the process.
#include "report/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace vethdiag {
namespace {

enum Outcome { kAsExpected = 0, kSetUpFailed, kFirstWriteNotFailed, kWrittenAfterFailure };

// A write into /dev/full fails; standard output then becomes a pipe that
// would take every byte, and yet the pipe stays empty. A writer that kept
// trying /dev/full would never return: the alarm ends it.
Outcome writeAfterAFailedWrite() {
  ::alarm(10);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  int ends[2];
  if (full < 0 || ::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return kSetUpFailed;
  if (::dup2(full, STDOUT_FILENO) < 0) return kSetUpFailed;
  const TextSink out = standardOutputSink();
  out("lo   65536 UP\n");
  if (!out.failed()) return kFirstWriteNotFailed;
  if (::dup2(ends[1], STDOUT_FILENO) < 0) return kSetUpFailed;
  out("\n");
  out("Routes in main namespace:\n");
  char byte = 0;
  const bool empty = ::read(ends[0], &byte, 1) < 0 && errno == EAGAIN;
  return empty ? kAsExpected : kWrittenAfterFailure;
}

TEST(StandardOutputSink, AfterOneFailedWriteNothingMoreIsWritten) {
  EXPECT_EXIT(std::_Exit(writeAfterAFailedWrite()), ::testing::ExitedWithCode(kAsExpected), "");
}

}  // namespace
}  // namespace vethdiag
