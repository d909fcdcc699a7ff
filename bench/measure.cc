// SPDX-License-Identifier: Apache-2.0
// Runs two commands side by side, round after round, and appends the cost of
// each run to a file:
//
//   measure ROUNDS RESULT_FILE COMMAND_A [ARG...] -- COMMAND_B [ARG...]
//
// After one unrecorded warm-up of each, round r runs A then B when r is odd
// and B then A when it is even, so that neither always finds the caches the
// other one left. Each round is one line:
//
//   round first  A-columns  B-columns
//
// where first is "a" or "b" and each program's columns are
//
//   wall_s user_s sys_s maxrss_kib minor_faults major_faults
//   voluntary_switches involuntary_switches exit_status
//
// Wall time is the monotonic clock around fork and wait4; the rest is the
// rusage wait4 returns, which includes every descendant the child reaped
// (a shell script of many `ip` calls is measured whole). /usr/bin/time
// rounds wall time to 10 ms, too coarse for a run of a few milliseconds.
// Standard output of both goes to /dev/null; standard error and the
// environment are this program's own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct Command {
  char** argv;
};

struct Sample {
  double wall = 0;
  rusage usage{};
  int status = 0;
};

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

[[noreturn]] void execWithOutputDiscarded(const Command& command) {
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(126);
  execvp(command.argv[0], command.argv);
  std::fprintf(stderr, "measure: cannot run %s: %s\n", command.argv[0], std::strerror(errno));
  _exit(127);
}

Sample runOnce(const Command& command) {
  Sample sample;
  double start = monotonicSeconds();
  pid_t pid = fork();
  if (pid == 0) execWithOutputDiscarded(command);
  if (pid < 0 || wait4(pid, &sample.status, 0, &sample.usage) < 0) {
    std::fprintf(stderr, "measure: %s\n", std::strerror(errno));
    std::exit(2);
  }
  sample.wall = monotonicSeconds() - start;
  return sample;
}

void writeSample(std::FILE* file, const Sample& s) {
  const rusage& u = s.usage;
  std::fprintf(file, " %.6f %.6f %.6f %ld %ld %ld %ld %ld %d", s.wall, secondsOf(u.ru_utime),
               secondsOf(u.ru_stime), u.ru_maxrss, u.ru_minflt, u.ru_majflt, u.ru_nvcsw,
               u.ru_nivcsw, exitStatusOf(s.status));
}

void runRound(std::FILE* file, long round, const Command& a, const Command& b) {
  bool aFirst = round % 2 == 1;
  Sample first = runOnce(aFirst ? a : b);
  Sample second = runOnce(aFirst ? b : a);
  std::fprintf(file, "%ld %s", round, aFirst ? "a" : "b");
  writeSample(file, aFirst ? first : second);
  writeSample(file, aFirst ? second : first);
  std::fputc('\n', file);
  std::fflush(file);  // between rounds, so that a watcher sees them come
}

int usage() {
  std::fprintf(stderr, "usage: measure ROUNDS RESULT_FILE COMMAND_A... -- COMMAND_B...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return usage();
  char* end = nullptr;
  long rounds = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || rounds < 1) return usage();
  int separator = 3;
  while (separator < argc && std::strcmp(argv[separator], "--") != 0) separator++;
  if (separator == 3 || separator >= argc - 1) return usage();
  argv[separator] = nullptr;
  Command a{argv + 3};
  Command b{argv + separator + 1};

  std::FILE* result = std::fopen(argv[2], "a");
  if (result == nullptr) {
    std::fprintf(stderr, "measure: %s: %s\n", argv[2], std::strerror(errno));
    return 2;
  }
  runOnce(a);
  runOnce(b);
  for (long round = 1; round <= rounds; round++) runRound(result, round, a, b);
  return std::fclose(result) == 0 ? 0 : 2;
}
