// SPDX-License-Identifier: Apache-2.0
// Runs one command and appends its cost to a file as one line:
//   wall_seconds user_seconds sys_seconds maxrss_kib exit_status
// /usr/bin/time rounds wall time to 10 ms, too coarse for a report that
// takes a few milliseconds, so the clock and wait4's rusage are read here.
// wait4 gives the child's usage together with every descendant it reaped,
// which is what a shell script of many `ip` calls needs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double secondsOf(const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

double monotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

int exitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

pid_t spawn(char** argv) {
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv);
    std::fprintf(stderr, "measure: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: measure RESULT_FILE COMMAND [ARG...]\n");
    return 2;
  }
  std::FILE* result = std::fopen(argv[1], "a");
  if (result == nullptr) {
    std::fprintf(stderr, "measure: %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  double start = monotonicSeconds();
  pid_t pid = spawn(argv + 2);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) {
    std::fprintf(stderr, "measure: %s\n", std::strerror(errno));
    std::fclose(result);
    return 2;
  }
  double wall = monotonicSeconds() - start;
  std::fprintf(result, "%.6f %.6f %.6f %ld %d\n", wall, secondsOf(usage.ru_utime),
               secondsOf(usage.ru_stime), usage.ru_maxrss, exitStatusOf(status));
  std::fclose(result);
  return exitStatusOf(status);
}
