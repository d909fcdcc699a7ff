// SPDX-License-Identifier: Apache-2.0
#include "report/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace vethdiag {

namespace {

// Standard output may be a non-blocking descriptor shared with the
// caller; a full pipe then answers EAGAIN, and the report waits for the
// reader as a blocking write would, instead of dropping text. An error or
// hang-up is left for the next write to meet, as a blocking write would:
// a reader that has gone away then ends the run by SIGPIPE.
bool waitUntilWritable() {
  pollfd entry{STDOUT_FILENO, POLLOUT, 0};
  while (::poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return (entry.revents & POLLNVAL) == 0;
}

// After an interrupted write, or once a non-blocking output has room.
bool canTryAgain(ssize_t written) {
  if (written >= 0) return false;
  return errno == EINTR || (errno == EAGAIN && waitUntilWritable());
}

bool writeFailed = false;

void writeOut(std::string_view text) {
  while (!text.empty() && !writeFailed) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
    } else if (!canTryAgain(written)) {
      writeFailed = true;
    }
  }
}

}  // namespace

TextSink standardOutputSink() {
  return TextSink(writeOut, [] { return writeFailed; });
}

void markOutputFailed() { writeFailed = true; }

}  // namespace vethdiag
