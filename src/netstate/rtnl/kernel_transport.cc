// SPDX-License-Identifier: Apache-2.0
#include "netstate/rtnl/kernel_transport.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "os/file_descriptor.h"
#include "os/monotonic_clock.h"

namespace vethdiag {

namespace {

using std::chrono::milliseconds;

// Port id 0 with no groups: the kernel as peer, or "choose for me" in bind.
sockaddr_nl kernelAddress() {
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  return address;
}

// The limit of one send or receive, counted from the first reading of the
// time left; a reading never comes back negative.
class Deadline {
 public:
  Deadline(milliseconds limit, KernelTransport::Clock clock) : limit_(limit), clock_(clock) {}

  milliseconds left() {
    const auto now = clock_();
    if (!end_) end_ = now + limit_;
    return std::max(std::chrono::ceil<milliseconds>(*end_ - now), milliseconds(0));
  }

 private:
  milliseconds limit_;
  KernelTransport::Clock clock_;
  std::optional<MonotonicClock::time_point> end_;
};

// Waits until the socket is ready for `events`, EAGAIN once the deadline
// has passed. A signal does not end the wait early and is never reported.
int waitReady(int fd, short events, Deadline& deadline) {
  for (;;) {
    const milliseconds left = deadline.left();
    if (left.count() == 0) return EAGAIN;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return 0;
    if (ready == 0) return EAGAIN;
    if (errno != EINTR) return errno;
  }
}

// Tries the call at once; only when it cannot finish (a signal, or the
// socket not ready) does the deadline start, and every pass after that
// looks at it, so that a call that keeps failing gives up at the limit.
// The kernel usually has a dump's next datagram queued before it is asked
// for, so most calls neither wait nor read the clock.
template <typename Call>
int retryUntilReady(int fd, short events, Deadline deadline, const Call& call) {
  for (;;) {
    if (call() >= 0) return 0;
    const int error = errno;
    if (error == EINTR) {
      if (deadline.left().count() == 0) return EAGAIN;
      continue;
    }
    if (error != EAGAIN && error != EWOULDBLOCK) return error;
    if (int failure = waitReady(fd, events, deadline)) return failure;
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
  return retryUntilReady(fd_.get(), POLLOUT, Deadline(limit_, clock_), [&] {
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
  return retryUntilReady(fd_.get(), POLLIN, Deadline(limit_, clock_), [&] {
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
