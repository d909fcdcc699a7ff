// SPDX-License-Identifier: Apache-2.0
// The whole report of a world with as many named namespaces as this
// machine is set up for, checked line by line against the kernel's own
// view of that world. A correctness test at scale, not a timing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e/kernel_view.h"
#include "e2e/report_expect.h"

namespace vethdiag::e2e {
namespace {

constexpr int kPeerNamespaces = 250;

std::string numbered(const char* prefix, int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%03d", prefix, number);
  return text;
}

// The /30 of pair `number`: the local end holds .1, the peer .2.
std::string pairAddress(int number, int host) {
  return "10.1." + std::to_string(number) + "." + std::to_string(host);
}

// One batch for the starting namespace: every namespace, every pair with
// its peer moved at once, the local ends up and addressed, main routes.
std::string startingBatch() {
  std::string batch = "ip -batch - <<'EOF'\n";
  for (const char* name : {"a-lonely", "peer-125-idle", "peer-2", "zz-last"}) {
    batch += std::string("netns add ") + name + "\n";
  }
  for (int n = 1; n <= kPeerNamespaces; ++n) {
    const std::string local = numbered("v-", n);
    batch += "netns add " + numbered("peer-", n) + "\n";
    batch += "link add " + local + " type veth peer name " + numbered("p-", n) + " netns " +
             numbered("peer-", n) + "\n";
    batch += "link set " + local + " up\n";
    batch += "addr add " + pairAddress(n, 1) + "/30 dev " + local + "\n";
  }
  batch += "link add solo0 type veth peer name solo1\n";
  batch += "route add default via " + pairAddress(1, 2) + "\n";
  batch += "route add blackhole 10.200.0.0/16\n";
  return batch + "EOF\n";
}

// The peer's side, varied so that the blocks differ: some peers hold a
// second address, some namespaces have their loopback up, some lack the
// default route, and some peers are down, which leaves no route at all.
std::string peerBatch(int n) {
  const std::string peer = numbered("p-", n);
  std::string batch = "ip -n " + numbered("peer-", n) + " -batch - <<'EOF'\n";
  if (n % 5 == 0) batch += "link set lo up\n";
  if (n % 50 != 0) batch += "link set " + peer + " up\n";
  batch += "addr add " + pairAddress(n, 2) + "/30 dev " + peer + "\n";
  if (n % 10 == 0) batch += "addr add 10.250.0." + std::to_string(n) + "/32 dev " + peer + "\n";
  if (n % 50 != 0 && n % 25 != 0) batch += "route add default via " + pairAddress(n, 1) + "\n";
  return batch + "EOF\n";
}

// Namespaces without a peer, sorting before and among the others.
// "a-lonely" holds a pair of its own and one end of a pair whose other end
// lies in "zz-last"; their indexes coincide with those of local veths.
const char* const kNamespacesWithoutPeers = R"sh(
ip -n a-lonely link add x0 type veth peer name x1
ip -n a-lonely link add y0 type veth peer name y1 netns zz-last
ip -n peer-125-idle link add br0 type bridge
ip -n peer-125-idle addr add 192.168.7.1/24 dev br0
ip -n peer-125-idle link set br0 up
ip -n zz-last link set lo up
)sh";

std::string scaleWorld() {
  std::string script = startingBatch();
  for (int n = 1; n <= kPeerNamespaces; ++n) script += peerBatch(n);
  return script + kNamespacesWithoutPeers;
}

// Pair n's peer p-n lies in peer-n; solo0 and solo1, and the pairs of
// kNamespacesWithoutPeers, have none.
BuiltPeers scalePeers() {
  BuiltPeers peers;
  for (int n = 1; n <= kPeerNamespaces; ++n) {
    peers[numbered("v-", n)] = {numbered("peer-", n), numbered("p-", n)};
  }
  return peers;
}

class Scale : public WorldTest {};

TEST_F(Scale, EveryPeerOfTwoHundredFiftyNamespacesAsTheKernelSeesIt) {
  RunOptions options;
  options.probe = kernelViewProbe();
  const auto run = runChecked(scaleWorld(), options);
  ASSERT_FALSE(run.setupFailed);
  const auto view = parseKernelView(run.probeOutput);
  ASSERT_TRUE(view.has_value()) << run.probeOutput.substr(0, 2000);
  // The view itself must be whole, or the comparison would prove little.
  ASSERT_EQ(view->named.size(), kPeerNamespaces + 4u);
  ASSERT_EQ(view->start.links.size(), 1 + kPeerNamespaces + 2u);
  ASSERT_EQ(view->start.routeLines.size(), kPeerNamespaces + 2u);
  EXPECT_TRUE(sameLines(expectedReport(*view, scalePeers()), run.output));
  EXPECT_EQ(run.exitStatus, 0);
}

}  // namespace
}  // namespace vethdiag::e2e
