// SPDX-License-Identifier: Apache-2.0
// The routing-netlink transport that talks to the kernel.
#pragma once

#include <chrono>

#include "netstate/rtnl/rtnl.h"
#include "os/file_descriptor.h"

namespace vethdiag {

// A NETLINK_ROUTE socket in the calling thread's namespace, opened by
// open(): bound, then connected to the kernel, so that no other process
// can put a datagram in its queue from then on (where a policy refuses the
// connect with EPERM or EACCES, it goes on unconnected). The send and each
// receive give up with EAGAIN once `limit` has passed. No socket option is
// set, so a kernel error arrives as a bare error number (no extended ack).
// The socket is non-blocking so that the limits can be kept by polling
// against a deadline, and only when the kernel is not ready.
class KernelTransport final : public RtnlTransport {
 public:
  static constexpr std::chrono::milliseconds kLimit{60000};

  explicit KernelTransport(std::chrono::milliseconds limit = kLimit) : limit_(limit) {}

  int open() override;
  int send(Bytes datagram) override;
  int ownPortId(std::uint32_t& portId) override;
  int receive(std::span<std::uint8_t> buffer, std::size_t& received,
              std::uint32_t& senderPortId) override;

 private:
  std::chrono::milliseconds limit_;
  FileDescriptor fd_;
};

}  // namespace vethdiag
