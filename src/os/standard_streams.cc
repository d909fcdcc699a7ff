// SPDX-License-Identifier: Apache-2.0
#include "os/standard_streams.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace vethdiag {

// Fills the gaps among descriptors 0 to 2 and gives SIGPIPE its default effect back. The loop must
// climb from 0: open returns the lowest free number, so a gap is the lowest one left when its turn
// comes, and /dev/null lands in it.
bool reserveStandardDescriptors() {
  bool outputOpen = true;
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1) continue;
    if (descriptor == STDOUT_FILENO) outputOpen = false;
    const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // A number other than the wanted one fills no gap, so it is given back.
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }
  return outputOpen;
}

void restoreSigpipe() {
  (void)std::signal(SIGPIPE, SIG_DFL);  // cannot fail for a valid signal
  sigset_t sigpipe;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  (void)::pthread_sigmask(SIG_UNBLOCK, &sigpipe, nullptr);  // cannot fail with these arguments
}

}  // namespace vethdiag
