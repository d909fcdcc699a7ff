// SPDX-License-Identifier: Apache-2.0
// A hostile neighbour for end-to-end worlds: for as many seconds as its one
// argument says, it reads the routing-netlink sockets of its own network
// namespace from /proc/net/netlink and sends a 16-byte datagram to each of
// them but its own, again and again. Run it as root of a container to see
// whether a visitor's sockets take what it sends.
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The port ids of the NETLINK_ROUTE sockets listed now. The table's
// columns: sk, protocol, port id, groups, ...
std::vector<std::uint32_t> routeSocketPortIds() {
  std::vector<std::uint32_t> portIds;
  std::ifstream table("/proc/net/netlink");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string socket;
    int protocol = -1;
    long long portId = 0;
    if (fields >> socket >> protocol >> portId && protocol == NETLINK_ROUTE) {
      portIds.push_back(static_cast<std::uint32_t>(portId));
    }
  }
  return portIds;
}

void sendTo(int fd, std::uint32_t portId) {
  sockaddr_nl target{};
  target.nl_family = AF_NETLINK;
  target.nl_pid = portId;
  const std::uint8_t datagram[16] = {};
  ::sendto(fd, datagram, sizeof datagram, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&target),
           sizeof target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  sockaddr_nl own{};
  own.nl_family = AF_NETLINK;
  socklen_t length = sizeof own;
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) != 0) {
    return 1;
  }
  while (std::chrono::steady_clock::now() < end) {
    for (const std::uint32_t portId : routeSocketPortIds()) {
      if (portId != own.nl_pid && portId != 0) sendTo(fd, portId);
    }
  }
  ::close(fd);
  return 0;
}
