// SPDX-License-Identifier: Apache-2.0
// These talk to the kernel of the namespace the test runs in, reading only.
#include "netstate/rtnl/kernel_transport.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ostream>

#include "os/file_descriptor.h"
#include "support/kernel_netlink.h"
#include "support/named_rows.h"
#include "support/refuse_syscall.h"

namespace vethdiag {
namespace {

using namespace std::chrono_literals;

using test::PrintTo;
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

// A clock that moves on a second each time it is read: a limit of a
// minute passes after sixty-one readings, however fast the machine.
std::atomic<int> clockReadings{0};
MonotonicClock::time_point steppingClock() {
  return MonotonicClock::time_point(std::chrono::seconds(++clockReadings));
}

enum class Direction { Send, Receive };

struct EndlessFailure {
  const char* name;
  test::SyscallRefusal refusal;  // what the sandbox makes fail every time
  Direction direction;
  bool requestFirst;  // a real request sent first, so that the socket polls ready
};

class EndlessFailureTest : public ::testing::TestWithParam<EndlessFailure> {};

enum EndlessFailureOutcome { kGaveUpInTime = 0, kNoFilter, kNotOpened, kOtherResult, kTooLong };

EndlessFailureOutcome failEndlessly(const EndlessFailure& row) {
  constexpr auto kLimit = std::chrono::milliseconds(60s);
  KernelTransport transport(kLimit, steppingClock);
  if (transport.open() != 0) return kNotOpened;
  const RtnlRequest request(RTM_GETLINK, kDumpRequestFlags, nextSequenceNumber(), ifinfomsg{});
  if (row.requestFirst && transport.send(request.bytes()) != 0) return kNotOpened;
  if (test::refuseSyscall(row.refusal) != 0) return kNoFilter;
  clockReadings = 0;
  std::vector<std::uint8_t> buffer(64);
  std::size_t received = 0;
  std::uint32_t sender = 0;
  const int result = row.direction == Direction::Send ? transport.send(request.bytes())
                                                      : transport.receive(buffer, received, sender);
  if (result != EAGAIN) return kOtherResult;
  return clockReadings <= 61 ? kGaveUpInTime : kTooLong;
}

// A call that fails at every try, or a socket that polls ready and never
// yields, still gives up at the limit, as a timeout. The alarm only stops
// the child should it spin: the clock above reaches the limit at once.
TEST_P(EndlessFailureTest, GivesUpAtTheLimit) {
  skipWithoutNetlink();
  if (IsSkipped()) return;
  if (!test::kCanRefuseSyscalls) GTEST_SKIP() << "no seccomp filter is built for this architecture";
  EXPECT_EXIT(
      {
        ::alarm(30);
        std::_Exit(failEndlessly(GetParam()));
      },
      ::testing::ExitedWithCode(kGaveUpInTime), "");
}

INSTANTIATE_TEST_SUITE_P(
    KernelTransportTest, EndlessFailureTest,
    ::testing::Values(EndlessFailure{.name = "SendInterrupted",
                                     .refusal = {.call = __NR_sendto, .errorNumber = EINTR},
                                     .direction = Direction::Send,
                                     .requestFirst = false},
                      EndlessFailure{.name = "SendNeverDoneThoughWritable",
                                     .refusal = {.call = __NR_sendto, .errorNumber = EAGAIN},
                                     .direction = Direction::Send,
                                     .requestFirst = false},
                      EndlessFailure{.name = "ReceiveInterrupted",
                                     .refusal = {.call = __NR_recvfrom, .errorNumber = EINTR},
                                     .direction = Direction::Receive,
                                     .requestFirst = true},
                      EndlessFailure{.name = "ReceiveEmptyThoughReadable",
                                     .refusal = {.call = __NR_recvfrom, .errorNumber = EAGAIN},
                                     .direction = Direction::Receive,
                                     .requestFirst = true},
                      EndlessFailure{.name = "WaitInterrupted",
                                     .refusal = {.call = test::kPollCall, .errorNumber = EINTR},
                                     .direction = Direction::Receive,
                                     .requestFirst = false}),
    test::rowName);

struct ConnectRefusal {
  const char* name;
  int refusal;    // what the sandbox answers connect with
  int openError;  // what open() then returns
};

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
    test::rowName);

}  // namespace
}  // namespace vethdiag
