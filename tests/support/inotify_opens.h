// SPDX-License-Identifier: Apache-2.0
// The IN_OPEN events queued on an inotify watch opened with IN_NONBLOCK,
// read until none is left. inotify merges identical events not yet read,
// so the count tells no open from some, not how many.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace vethdiag::test {

inline int queuedOpens(int watch) {
  alignas(inotify_event) char buffer[4096];
  int opens = 0;
  for (ssize_t count; (count = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < count;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      opens += (event.mask & IN_OPEN) != 0;
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  return opens;
}

}  // namespace vethdiag::test
