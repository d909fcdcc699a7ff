// SPDX-License-Identifier: Apache-2.0
#include "netstate/rtnl/kernel_transport.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "os/file_descriptor.h"
#include "os/monotonic_clock.h"

namespace vethdiag {

namespace {

using Clock = MonotonicClock;

// Port id 0 with no groups: the kernel as peer, or "choose for me" in bind.
sockaddr_nl kernelAddress() {
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  return address;
}

// Waits until the socket is ready for `events` or the deadline has passed.
// A signal does not end the wait early and is never reported.
int waitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready > 0) return 0;
    if (ready == 0) return EAGAIN;
    if (errno != EINTR) return errno;
  }
}

// Tries the call at once; only when the socket is not ready does it wait,
// against a deadline taken then. The kernel usually has a dump's next
// datagram queued before it is asked for, so most calls never wait.
template <typename Call>
int retryUntilReady(int fd, std::chrono::milliseconds limit, short events, const Call& call) {
  std::optional<Clock::time_point> deadline;
  for (;;) {
    if (call() >= 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (!deadline) deadline = Clock::now() + limit;
    if (int error = waitReady(fd, events, *deadline)) return error;
  }
}

// What a seccomp filter or a security module answers for a call that it
// forbids.
bool isRefusedByPolicy(int errorNumber) { return errorNumber == EPERM || errorNumber == EACCES; }

}  // namespace

int KernelTransport::open() {
  FileDescriptor fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (fd.get() < 0) return errno;
  const sockaddr_nl local = kernelAddress();
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    return errno;
  }
  // Connected to the kernel, the socket takes datagrams from no one else:
  // the kernel refuses every other sender at its source. A sandbox that
  // forbids connect leaves it unconnected, which still serves: the reading
  // of the reply passes over every datagram but the kernel's.
  const sockaddr_nl kernel = kernelAddress();
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) != 0 &&
      !isRefusedByPolicy(errno)) {
    return errno;
  }
  fd_ = std::move(fd);
  return 0;
}

int KernelTransport::send(Bytes datagram) {
  const sockaddr_nl kernel = kernelAddress();
  return retryUntilReady(fd_.get(), limit_, POLLOUT, [&] {
    return ::sendto(fd_.get(), datagram.data(), datagram.size(), 0,
                    reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  });
}

int KernelTransport::ownPortId(std::uint32_t& portId) {
  sockaddr_nl local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return errno;
  portId = local.nl_pid;
  return 0;
}

int KernelTransport::receive(std::span<std::uint8_t> buffer, std::size_t& received,
                             std::uint32_t& senderPortId) {
  sockaddr_nl sender{};
  return retryUntilReady(fd_.get(), limit_, POLLIN, [&] {
    socklen_t length = sizeof sender;
    // MSG_TRUNC: the count is the datagram's whole length, also when the
    // buffer held only part of it.
    const ssize_t count = ::recvfrom(fd_.get(), buffer.data(), buffer.size(), MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&sender), &length);
    if (count >= 0) {
      received = static_cast<std::size_t>(count);
      senderPortId = sender.nl_pid;
    }
    return count;
  });
}

}  // namespace vethdiag
