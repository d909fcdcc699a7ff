// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "report/driver.h"
#include "report/output.h"

namespace {

// A closed standard descriptor would be handed to the first socket or
// namespace file the report opens, and the report would then be written
// into it. /dev/null takes its place instead. Returns false when standard
// output was closed: the report then cannot be written at all.
bool reserveStandardDescriptors() {
  bool outputOpen = true;
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1) continue;
    if (descriptor == STDOUT_FILENO) outputOpen = false;
    const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }
  return outputOpen;
}

void unblockSigpipe() {
  sigset_t sigpipe;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  (void)::pthread_sigmask(SIG_UNBLOCK, &sigpipe, nullptr);  // cannot fail with these arguments
}

}  // namespace

// Arguments are ignored: the report has no options.
int main() {
  if (!reserveStandardDescriptors()) vethdiag::markOutputFailed();
  // A reader that has gone away ends the run at once, even when the parent
  // left SIGPIPE ignored or blocked.
  (void)std::signal(SIGPIPE, SIG_DFL);  // cannot fail for a valid signal
  unblockSigpipe();
  return vethdiag::runReport();
}
