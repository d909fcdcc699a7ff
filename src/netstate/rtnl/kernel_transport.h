// SPDX-License-Identifier: Apache-2.0
// The routing-netlink transport that talks to the kernel.
#pragma once

#include <chrono>

#include "netstate/rtnl/rtnl.h"
#include "os/file_descriptor.h"
#include "os/monotonic_clock.h"

namespace vethdiag {

// A NETLINK_ROUTE socket in the calling thread's namespace, opened by
// open(): bound, then connected to the kernel, so that no other process
// can put a datagram in its queue from then on (where a policy refuses the
// connect with EPERM or EACCES, it goes on unconnected). The send and each
// receive give up with EAGAIN once `limit` has passed on `clock`, counted
// from their first try that could not finish at once: neither a signal
// nor a socket that polls ready and yields nothing holds them past it. No
// socket option is set, so a kernel error arrives as a bare error number
// (no extended ack). The socket is non-blocking so that the limits can be
// kept by polling against a deadline, and only when the kernel is not
// ready.
class KernelTransport final : public RtnlTransport {
 public:
  static constexpr std::chrono::milliseconds kLimit{60000};
  // Where the limits are read: the monotonic clock, or one a test moves.
  using Clock = MonotonicClock::time_point (*)();

  explicit KernelTransport(std::chrono::milliseconds limit = kLimit,
                           Clock clock = MonotonicClock::now)
      : limit_(limit), clock_(clock) {}

  int open() override;
  int send(Bytes datagram) override;
  int ownPortId(std::uint32_t& portId) override;
  int receive(std::span<std::uint8_t> buffer, std::size_t& received,
              std::uint32_t& senderPortId) override;

 private:
  std::chrono::milliseconds limit_;
  Clock clock_;
  FileDescriptor fd_;
};

}  // namespace vethdiag
