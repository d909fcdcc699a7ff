// SPDX-License-Identifier: Apache-2.0
// Runs a command the way an unusual parent hands it over:
//
//   unusual_parent [--block-sigpipe] [--nonblocking-output]
//                  [--refuse-connect=EPERM|EACCES] COMMAND...
//
// --block-sigpipe leaves SIGPIPE blocked, --nonblocking-output makes
// standard output non-blocking, --refuse-connect runs the command in a
// sandbox whose every connect(2) fails with that error.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/refuse_connect.h"

int main(int argc, char** argv) {
  int first = 1;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    const char* option = argv[first];
    if (std::strcmp(option, "--block-sigpipe") == 0) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGPIPE);
      if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return 126;
    } else if (std::strcmp(option, "--nonblocking-output") == 0) {
      const int flags = fcntl(STDOUT_FILENO, F_GETFL);
      if (flags < 0 || fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) return 126;
    } else if (std::strcmp(option, "--refuse-connect=EPERM") == 0) {
      if (vethdiag::test::refuseConnect(EPERM) != 0) return 126;
    } else if (std::strcmp(option, "--refuse-connect=EACCES") == 0) {
      if (vethdiag::test::refuseConnect(EACCES) != 0) return 126;
    } else {
      return 125;
    }
  }
  if (first == argc) return 125;
  execvp(argv[first], argv + first);
  return 127;
}
