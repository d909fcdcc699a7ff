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
#include <cstring>

namespace {

// The IN_OPEN events queued on the watch.
int queuedOpens(int watch) {
  alignas(inotify_event) char buffer[4096];
  int opens = 0;
  for (ssize_t count; (count = read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < count;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      opens += (event.mask & IN_OPEN) != 0;
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  return opens;
}

}  // namespace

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
