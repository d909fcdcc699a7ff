// SPDX-License-Identifier: Apache-2.0
// Each case runs in a child process: it closes standard descriptors and
// changes the signal mask, which the test runner must keep.
#include "os/standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "support/named_rows.h"

namespace vethdiag {
namespace {

using test::PrintTo;

// Runs the descriptor and signal repairs in child processes and reads each result from how the
// child ends. reserveIn returns an Outcome that becomes the exit code, so a failure names the
// check that broke and, from 10 up, the descriptor too: 21 means that descriptor 1 was opened in
// the wrong mode. The first check that fails decides. The signal case works the other way round:
// the child must be killed, and an exit with 0 is the failure.
enum Outcome {
  kAsExpected = 0,
  kSetUpFailed,
  kWrongAnswer,
  kNextDescriptorIsStandard,
  kClosedOneNotNull = 10,    // + the descriptor
  kClosedOneWrongMode = 20,  // + the descriptor
  kOpenOneReplaced = 30,     // + the descriptor
};

// Judges by file type and device number, since fstat on a descriptor gives no path to compare.
bool isDevNull(const struct stat& status) {
  return S_ISCHR(status.st_mode) && status.st_rdev == makedev(1, 3);
}

int expectedMode(int descriptor) { return descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY; }

struct Reservation {
  const char* name;
  std::vector<int> closed;
  bool outputOpen;
};

bool isClosedIn(const Reservation& row, int descriptor) {
  for (const int closed : row.closed) {
    if (closed == descriptor) return true;
  }
  return false;
}

// Gives 0 to 2 pipe ends of their own, closes the row's, reserves, and
// checks every standard descriptor and the next number handed out.
Outcome reserveIn(const Reservation& row) {
  int ends[2];
  if (::pipe(ends) != 0) return kSetUpFailed;
  struct stat before[3]{};
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    // Descriptor 0 gets the read end, 1 and 2 the write end. The status is kept before anything is
    // closed, so that an open descriptor can later be shown to be the same file.
    if (::dup2(ends[descriptor == 0 ? 0 : 1], descriptor) < 0) return kSetUpFailed;
    if (::fstat(descriptor, &before[descriptor]) != 0) return kSetUpFailed;
  }
  for (const int closed : row.closed) ::close(closed);
  if (reserveStandardDescriptors() != row.outputOpen) return kWrongAnswer;
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    struct stat status {};
    // One that stayed closed fails here, under the same code as one that holds some other file.
    if (::fstat(descriptor, &status) != 0) return Outcome(kClosedOneNotNull + descriptor);
    if (!isClosedIn(row, descriptor)) {
      if (status.st_ino != before[descriptor].st_ino) return Outcome(kOpenOneReplaced + descriptor);
      continue;
    }
    if (!isDevNull(status)) return Outcome(kClosedOneNotNull + descriptor);
    // F_GETFL returns further status flags as well; the mask leaves the access mode alone.
    if ((::fcntl(descriptor, F_GETFL) & O_ACCMODE) != expectedMode(descriptor)) {
      return Outcome(kClosedOneWrongMode + descriptor);
    }
  }
  // open returns the lowest free number, so a result above 2 proves that 0 to 2 are taken; had 1
  // stayed free, it would return 1. A failed open gives -1 and counts as a failure too.
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC) > STDERR_FILENO ? kAsExpected
                                                                   : kNextDescriptorIsStandard;
}

class ReserveStandardDescriptors : public ::testing::TestWithParam<Reservation> {};

TEST_P(ReserveStandardDescriptors, FillsOnlyTheClosedOnesWithDevNull) {
  EXPECT_EXIT(std::_Exit(reserveIn(GetParam())), ::testing::ExitedWithCode(kAsExpected), "");
}

INSTANTIATE_TEST_SUITE_P(
    StandardStreams, ReserveStandardDescriptors,
    ::testing::Values(
        Reservation{.name = "NoneClosed", .closed = {}, .outputOpen = true},
        Reservation{.name = "InputClosed", .closed = {STDIN_FILENO}, .outputOpen = true},
        Reservation{.name = "OutputClosed", .closed = {STDOUT_FILENO}, .outputOpen = false},
        Reservation{.name = "ErrorClosed", .closed = {STDERR_FILENO}, .outputOpen = true},
        Reservation{.name = "InputAndErrorClosed",
                    .closed = {STDIN_FILENO, STDERR_FILENO},
                    .outputOpen = true},
        Reservation{.name = "AllClosed",
                    .closed = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
                    .outputOpen = false}),
    test::rowName);

// Whether the parent left SIGPIPE ignored, blocked or both, a SIGPIPE
// then ends the process.
TEST(RestoreSigpipe, ASigpipeEndsTheProcessWhateverTheParentLeft) {
  const auto ignoredAndBlocked = [] {
    (void)std::signal(SIGPIPE, SIG_IGN);
    sigset_t sigpipe;
    sigemptyset(&sigpipe);
    sigaddset(&sigpipe, SIGPIPE);
    (void)::sigprocmask(SIG_BLOCK, &sigpipe, nullptr);
    // Both halves of the repair are needed: still ignored, the signal would be dropped, and still
    // blocked, it would stay pending. In either case raise would return and the child would exit
    // with 0.
    restoreSigpipe();
    ::raise(SIGPIPE);
    std::_Exit(0);
  };
  EXPECT_EXIT(ignoredAndBlocked(), ::testing::KilledBySignal(SIGPIPE), "");
}

}  // namespace
}  // namespace vethdiag
