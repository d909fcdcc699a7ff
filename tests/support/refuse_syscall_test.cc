// SPDX-License-Identifier: Apache-2.0
#include "support/refuse_syscall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "support/named_rows.h"

namespace vethdiag::test {
namespace {

using test::PrintTo;

// A call the filter sees, and what it returned: -1 with errno, or not.
struct Attempt {
  // A file descriptor or the return value of ioctl; negative when the call failed.
  int result;
  // Has a meaning only when `result` is negative.
  int errorNumber;
};

Attempt openRoot(int flags) {
  errno = 0;
  // The flags are argument 2 of openat, the one that the O_PATH rows test. O_CLOEXEC is set as
  // well, so those rows must mask the bit they want rather than compare the whole word.
  const int fd = ::openat(AT_FDCWD, "/", flags | O_CLOEXEC);
  // errno is copied before the close below, which may change it.
  const Attempt attempt{fd, errno};
  if (fd >= 0) ::close(fd);
  return attempt;
}

Attempt openRootForReading() { return openRoot(O_RDONLY); }
Attempt openRootAsPath() { return openRoot(O_PATH); }

Attempt terminalRequest(unsigned long request) {
  // The kernel writes its answer here, a termios or a winsize; both fit well within 256 bytes.
  unsigned char room[256] = {};
  errno = 0;
  // Braced initialisers are evaluated from left to right, so errno is read after the ioctl has
  // returned. With parentheses and function arguments that order would not be certain.
  return {::ioctl(STDIN_FILENO, request, room), errno};
}

Attempt terminalTest() { return terminalRequest(TCGETS); }
Attempt windowSize() { return terminalRequest(TIOCGWINSZ); }

struct RefusalRow {
  const char* name;
  SyscallRefusal refusal;
  Attempt (*call)();
  bool refused;  // whether the call fails with the filter's error
};

class Refusal : public ::testing::TestWithParam<RefusalRow> {};

// The filter cannot be taken off again: each row runs in a child of its own.
int outcomeInSandbox(const RefusalRow& row) {
  // Status 3 tells a filter that could not be installed from a wrong outcome, which is 1. The call
  // is attempted only once the filter is in place.
  if (refuseSyscall(row.refusal) != 0) return 3;
  const Attempt attempt = row.call();
  // The error number must match too, as a call can fail by itself: where standard input is no
  // terminal, TIOCGWINSZ gives ENOTTY, not the EACCES of the row, and so counts as not refused.
  const bool refused = attempt.result < 0 && attempt.errorNumber == row.refusal.errorNumber;
  return refused == row.refused ? 0 : 1;
}

TEST_P(Refusal, FailsTheMatchingCallsAloneWithTheChosenError) {
  // Without this, refuseSyscall would return ENOSYS and the rows would fail with status 3.
  if (!kCanRefuseSyscalls) GTEST_SKIP() << "no seccomp filter is built for this architecture";
  // EXPECT_EXIT evaluates the statement in a child process and checks its status. std::_Exit ends
  // that child without running the exit handlers or static destructors it shares with the test
  // program.
  EXPECT_EXIT(std::_Exit(outcomeInSandbox(GetParam())), ::testing::ExitedWithCode(0), "");
}

using ::testing::Values;

// Rows with the same refusal come in pairs, one call that matches and one that does not. With mask
// and value O_PATH, the flags O_PATH | O_CLOEXEC leave O_PATH and are refused, while O_RDONLY |
// O_CLOEXEC leave 0 and pass. For ioctl, argument 1 is the request, compared in full through the
// mask ~0u.
INSTANTIATE_TEST_SUITE_P(RefuseSyscall, Refusal,
                         Values(RefusalRow{.name = "EveryCallWhereTheMaskIsEmpty",
                                           .refusal = {.call = __NR_openat, .errorNumber = EIO},
                                           .call = openRootForReading,
                                           .refused = true},
                                RefusalRow{.name = "TheCallWhoseFlagsMatch",
                                           .refusal = {.call = __NR_openat,
                                                       .errorNumber = ENOMEM,
                                                       .argument = 2,
                                                       .mask = O_PATH,
                                                       .value = O_PATH},
                                           .call = openRootAsPath,
                                           .refused = true},
                                RefusalRow{.name = "NotTheCallWhoseFlagsDiffer",
                                           .refusal = {.call = __NR_openat,
                                                       .errorNumber = ENOMEM,
                                                       .argument = 2,
                                                       .mask = O_PATH,
                                                       .value = O_PATH},
                                           .call = openRootForReading,
                                           .refused = false},
                                RefusalRow{.name = "TheRequestThatMatches",
                                           .refusal = {.call = __NR_ioctl,
                                                       .errorNumber = EACCES,
                                                       .argument = 1,
                                                       .mask = ~0u,
                                                       .value = TCGETS},
                                           .call = terminalTest,
                                           .refused = true},
                                RefusalRow{.name = "NotAnotherRequest",
                                           .refusal = {.call = __NR_ioctl,
                                                       .errorNumber = EACCES,
                                                       .argument = 1,
                                                       .mask = ~0u,
                                                       .value = TCGETS},
                                           .call = windowSize,
                                           .refused = false},
                                RefusalRow{.name = "NotAnotherCall",
                                           .refusal = {.call = __NR_socket, .errorNumber = EIO},
                                           .call = openRootForReading,
                                           .refused = false}),
                         rowName);

}  // namespace
}  // namespace vethdiag::test
