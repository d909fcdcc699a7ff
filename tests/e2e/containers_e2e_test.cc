// SPDX-License-Identifier: Apache-2.0
// Worlds with a container in them: a namespace owned by a user namespace of
// its own, whose root may do anything inside it while the report runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/report_expect.h"
#include "support/named_rows.h"

namespace vethdiag::e2e {
namespace {

using test::PrintTo;

// A rootless container: `unshare -U -r -n` keeps a sleeper in a user and a
// network namespace of its own, named "ct" with `ip netns attach`. The
// starting namespace's veth0 has its peer veth1 in ct, beside 40 more
// interfaces, so that ct's link dump spans several datagrams. The
// sleeper's pid is kept in /mnt/container.pid.
const std::string kContainerWorld = R"sh(
mount -t tmpfs tmpfs /mnt
unshare -U -r -n sleep )sh" + std::to_string(scaledSeconds(120)) +
                                    R"sh( &
echo $! >/mnt/container.pid
until [ "$(cat /proc/$!/comm)" = sleep ]; do sleep 0.01; done
ip netns attach ct $!
ip link add veth0 address 02:00:00:00:00:01 type veth peer name veth1 address 02:00:00:00:00:02 netns ct
ip link set veth0 up
ip -n ct link set veth1 up
ip -n ct addr add 10.0.0.2/24 dev veth1
{
  for n in $(seq 10 23); do echo "link add va$n type veth peer name vb$n"; done
  for n in $(seq 10 15); do echo "tuntap add tap$n mode tap"; done
  for n in $(seq 10 15); do echo "link add br$n type bridge"; done
} | ip -n ct -batch -
)sh";

// Runs the report once in the quiet world, then ten times while the
// container's root runs the sprayer inside the container's namespaces
// only; the sprayer and the sleeper are stopped by their pids. Every run's
// output is followed by "=== " and its status.
const std::string kSprayScript = std::string(R"sh(
cat >/mnt/spray.sh <<'EOF'
"$@"; echo "=== $?"
container=$(cat /mnt/container.pid)
nsenter -t $container -U -n --preserve-credentials )sh") +
                                 NETLINK_SPRAYER + " " + std::to_string(scaledSeconds(60)) +
                                 R"sh( &
sprayer=$!
sleep 0.2
for run in $(seq 1 10); do "$@"; echo "=== $?"; done
kill $sprayer $container
wait
EOF
)sh";

struct Sandbox {
  const char* name;
  const char* prefix;   // put before the binary by the spraying script
  bool connectRefused;  // whether the report's sockets stay unconnected
};

class Container : public WorldTestWithParam<Sandbox> {};

// The container's root sends datagrams to every routing-netlink socket it
// can see in its namespace, the report's among them: no run loses the
// peer or any line of the quiet run. Where a sandbox refuses connect, the
// sockets stay unconnected: the datagrams reach them and are passed over,
// so no line is ever wrong, but a full queue can crowd a reply out (the
// kernel then answers ENOBUFS); a run that misses a line says so with
// status 2, never with 0.
TEST_P(Container, ItsRootCannotHideThePeerByWritingToTheReportsSockets) {
  RunOptions options;
  options.commandPrefix = std::string("/bin/sh /mnt/spray.sh ") + GetParam().prefix;
  const auto run = runChecked(kContainerWorld + kSprayScript, options);
  const SeparatedRuns runs = splitRuns(run.output);
  ASSERT_EQ(runs.outputs.size(), 11u) << run.setupLog;
  const std::string& quiet = runs.outputs.front();
  EXPECT_NE(quiet.find("   Peer in namespace: ct as veth1\n"), std::string::npos) << quiet;
  EXPECT_NE(quiet.find("     br15 DOWN\n"), std::string::npos) << quiet;
  for (std::size_t i = 1; i < runs.outputs.size(); ++i) {
    if (GetParam().connectRefused && runs.outputs[i] != quiet) {
      EXPECT_EQ(runs.statuses[i], "2") << "run " << i << " misses lines:\n" << runs.outputs[i];
      continue;
    }
    EXPECT_EQ(runs.statuses[i], "0") << "run " << i;
    EXPECT_EQ(runs.outputs[i], quiet) << "run " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, Container,
    ::testing::Values(Sandbox{.name = "Connected", .prefix = "", .connectRefused = false},
                      Sandbox{.name = "UnconnectedWhereConnectIsRefused",
                              .prefix = UNUSUAL_PARENT " --refuse-connect=EPERM",
                              .connectRefused = true}),
    test::rowName);

}  // namespace
}  // namespace vethdiag::e2e
