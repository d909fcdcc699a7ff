// SPDX-License-Identifier: Apache-2.0
// Holds a write lease on a file, as a file service does on a file it is
// about to rewrite, and counts the signals that tell it to let go:
//
//   lease_holder SECONDS FILE
//
// Opens FILE for writing, takes the lease (fcntl F_SETLEASE F_WRLCK) and
// writes "leased" and a line feed to standard output. An open of the file
// by anyone else breaks the lease, and the kernel sends SIGIO: each is
// counted, and the lease is given up at the first, so that the opener gets
// through. After SECONDS, or at SIGTERM, it writes "SIGIO N times" and a
// line feed and ends with status 0; 1 when the lease could not be taken.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
  sigset_t awaited;
  sigemptyset(&awaited);
  sigaddset(&awaited, SIGIO);
  sigaddset(&awaited, SIGTERM);
  if (::sigprocmask(SIG_BLOCK, &awaited, nullptr) != 0) return 1;
  const int file = ::open(argv[2], O_WRONLY | O_CLOEXEC);
  if (file < 0 || ::fcntl(file, F_SETLEASE, F_WRLCK) != 0) return 1;
  std::printf("leased\n");
  std::fflush(stdout);
  int signals = 0;
  for (auto now = std::chrono::steady_clock::now(); now < end;
       now = std::chrono::steady_clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - now).count();
    const timespec wait{left / 1000000000, left % 1000000000};
    if (::sigtimedwait(&awaited, nullptr, &wait) != SIGIO) break;  // SIGTERM, or the time is up
    if (signals++ == 0) ::fcntl(file, F_SETLEASE, F_UNLCK);
  }
  std::printf("SIGIO %d times\n", signals);
  return 0;
}
