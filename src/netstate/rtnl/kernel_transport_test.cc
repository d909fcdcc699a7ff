// SPDX-License-Identifier: Apache-2.0
// These talk to the kernel of the namespace the test runs in, reading only.
#include "netstate/rtnl/kernel_transport.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ostream>

#include "os/file_descriptor.h"
#include "support/kernel_netlink.h"
#include "support/refuse_syscall.h"

namespace vethdiag {
namespace {

using namespace std::chrono_literals;

using test::skipWithoutNetlink;

TEST(KernelTransportTest, ReceiveWithNothingQueuedTimesOut) {
  skipWithoutNetlink();
  if (IsSkipped()) return;
  KernelTransport transport(50ms);
  ASSERT_EQ(transport.open(), 0);
  std::vector<std::uint8_t> buffer(64);
  std::size_t received = 0;
  std::uint32_t sender = 0;
  EXPECT_EQ(transport.receive(buffer, received, sender), EAGAIN);
}

std::atomic<int> alarms{0};
void countAlarm(int) { ++alarms; }

// Interrupts the thread every 10 ms while alive, without SA_RESTART, so
// that every blocking call sees EINTR.
class AlarmStorm {
 public:
  AlarmStorm() {
    struct sigaction action {};
    action.sa_handler = countAlarm;
    sigaction(SIGALRM, &action, &previous_);
    const itimerval every10ms{{0, 10000}, {0, 10000}};
    setitimer(ITIMER_REAL, &every10ms, nullptr);
  }
  ~AlarmStorm() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }

 private:
  struct sigaction previous_ {};
};

TEST(KernelTransportTest, SignalsNeitherEndTheWaitNorSurface) {
  skipWithoutNetlink();
  if (IsSkipped()) return;
  KernelTransport transport(150ms);
  ASSERT_EQ(transport.open(), 0);
  std::vector<std::uint8_t> buffer(64);
  std::size_t received = 0;
  std::uint32_t sender = 0;
  alarms = 0;
  int result = 0;
  {
    AlarmStorm storm;
    result = transport.receive(buffer, received, sender);
  }
  EXPECT_EQ(result, EAGAIN);
  EXPECT_GT(alarms.load(), 1);
}

// Another process's socket sending to the transport's port id is turned
// away by the kernel, and nothing reaches the transport's queue.
TEST(KernelTransportTest, RefusesDatagramsFromAnyOtherSender) {
  skipWithoutNetlink();
  if (IsSkipped()) return;
  KernelTransport transport(50ms);
  ASSERT_EQ(transport.open(), 0);
  std::uint32_t portId = 0;
  ASSERT_EQ(transport.ownPortId(portId), 0);

  FileDescriptor sender(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  ASSERT_GE(sender.get(), 0);
  sockaddr_nl target{};
  target.nl_family = AF_NETLINK;
  target.nl_pid = portId;
  const std::uint8_t datagram[16] = {16};
  EXPECT_LT(::sendto(sender.get(), datagram, sizeof datagram, 0,
                     reinterpret_cast<const sockaddr*>(&target), sizeof target),
            0);
  EXPECT_EQ(errno, ECONNREFUSED);

  std::vector<std::uint8_t> buffer(64);
  std::size_t received = 0;
  std::uint32_t from = 0;
  EXPECT_EQ(transport.receive(buffer, received, from), EAGAIN);
}

struct ConnectRefusal {
  const char* name;
  int refusal;    // what the sandbox answers connect with
  int openError;  // what open() then returns
};

void PrintTo(const ConnectRefusal& row, std::ostream* out) { *out << row.name; }

class RefusedConnect : public ::testing::TestWithParam<ConnectRefusal> {};

enum RefusedConnectOutcome { kAsExpected = 0, kNoSandbox, kOtherOpenError, kLinksNotListed };

// The links of the namespace, one payload each: the loopback at least.
QueryResult<std::vector<std::vector<std::uint8_t>>> linkDump() {
  const RtnlRequest request(RTM_GETLINK, kDumpRequestFlags, nextSequenceNumber(), ifinfomsg{});
  return rtnlCollect(request, RTM_NEWLINK);
}

// Runs in a child of its own: the filter cannot be taken off again.
RefusedConnectOutcome openInSandbox(const ConnectRefusal& row) {
  if (test::refuseSyscall({.call = __NR_connect, .errorNumber = row.refusal}) != 0)
    return kNoSandbox;
  KernelTransport transport;
  if (transport.open() != row.openError) return kOtherOpenError;
  if (row.openError == 0 && linkDump().records.empty()) return kLinksNotListed;
  return kAsExpected;
}

// A policy's refusal leaves the socket unconnected and the queries
// answered; any other failure of the connect is the open's.
TEST_P(RefusedConnect, APolicysRefusalLeavesTheSocketUnconnectedOtherFailuresFail) {
  skipWithoutNetlink();
  if (IsSkipped()) return;
  if (!test::kCanRefuseSyscalls) GTEST_SKIP() << "no seccomp filter is built for this architecture";
  EXPECT_EXIT(std::_Exit(openInSandbox(GetParam())), ::testing::ExitedWithCode(kAsExpected), "");
}

INSTANTIATE_TEST_SUITE_P(
    KernelTransportTest, RefusedConnect,
    ::testing::Values(ConnectRefusal{.name = "Eperm", .refusal = EPERM, .openError = 0},
                      ConnectRefusal{.name = "Eacces", .refusal = EACCES, .openError = 0},
                      ConnectRefusal{.name = "Einval", .refusal = EINVAL, .openError = EINVAL}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vethdiag
