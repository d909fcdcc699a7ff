// SPDX-License-Identifier: Apache-2.0
// The monotonic clock read straight from the C library, for deadlines. The
// standard library's steady clock is the same clock, but its now() lives
// in the compiled part of libstdc++, which the program does not link.
#pragma once

#include <time.h>

#include <chrono>

namespace vethdiag {

struct MonotonicClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<MonotonicClock>;
  static constexpr bool is_steady = true;

  // CLOCK_MONOTONIC cannot fail with a valid address.
  static time_point now() noexcept {
    timespec now{};
    (void)::clock_gettime(CLOCK_MONOTONIC, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
  }
};

}  // namespace vethdiag
