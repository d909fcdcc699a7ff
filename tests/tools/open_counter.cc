// SPDX-License-Identifier: Apache-2.0
// Counts how often a file is opened while a command runs:
//
//   open_counter PATH COMMAND...
//
// Watches PATH with inotify, runs COMMAND and waits for it, then writes
// "opened N times" and a line feed to standard output, after whatever the
// command wrote there. Its status is the command's (128 + the signal when
// one ended it).
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/inotify_opens.h"

using vethdiag::test::queuedOpens;

int main(int argc, char** argv) {
  if (argc < 3) return 125;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, argv[1], IN_OPEN) < 0) return 126;
  const pid_t child = fork();
  if (child < 0) return 126;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 126;
  std::printf("opened %d times\n", queuedOpens(watch));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
