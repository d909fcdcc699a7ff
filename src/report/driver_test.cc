// SPDX-License-Identifier: Apache-2.0
// The layout of the whole report, from tables of records: the interface
// blocks, the peer search with its notes and peer block, and the route
// section, without a kernel and without root.
#include "report/driver.h"

#include <fcntl.h>
#include <net/if.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>

#include "support/entry_names.h"
#include "support/named_rows.h"
#include "support/presentations.h"

namespace vethdiag {
namespace {

using test::entriesOf;
using test::kPlainText;
using test::PrintTo;
using Buffer = std::vector<std::uint8_t>;

LinkInfo link(std::int32_t index, std::string name, std::string kind = "device",
              std::uint32_t parent = 0, std::uint32_t flags = IFF_UP) {
  LinkInfo info;
  info.index = index;
  info.name = std::move(name);
  info.kind = std::move(kind);
  info.parentIndex = parent;
  info.flags = flags;
  info.mtu = 1500;
  return info;
}

AddressInfo address(Buffer bytes, std::uint8_t prefix) { return {std::move(bytes), prefix}; }

RouteInfo route(Buffer destination, std::uint8_t prefix, std::uint32_t outputIndex) {
  RouteInfo info;
  info.destination = std::move(destination);
  info.prefixLength = prefix;
  info.outputIndex = outputIndex;
  return info;
}

// One namespace as tables of records.
struct FakeNamespace {
  std::vector<LinkInfo> links;
  std::map<std::int32_t, std::vector<AddressInfo>> addresses;  // by link index
  std::vector<RouteInfo> routes;
  std::optional<std::int32_t> idOfStart;  // the id it gives the starting namespace
  bool linksFail = false;
  std::set<std::int32_t> addressesFail;
};

// Namespaces by name, "" being the starting one, and entries of the
// namespace directory naming them. Handles are real descriptors (of
// /dev/null), so that closing them is real too.
class FakeWorld {
 public:
  std::map<std::string, FakeNamespace> namespaces;
  std::optional<NamespaceEntries> entries = NamespaceEntries{};
  std::map<std::string, std::string> entryTarget;  // entry -> namespace name
  bool probeFails = false;
  bool returnFails = false;
  std::vector<std::string> opened;
  int probes = 0;  // switches into the starting namespace while in it
  Presentation presentation = kPlainText;
  std::string text;

  NamespaceQueries queries() {
    return {[this] { return linksHere(); }, [this](const LinkInfo& l) { return addressesHere(l); },
            [this] {
              return QueryResult<std::vector<RouteInfo>>{here().routes, {}};
            },
            [this](std::uint32_t index) { return linkHere(index); }};
  }

  NamespaceAccess namespaceAccess() {
    return {[this] { return entries; }, [this](const char* path) { return open(path); },
            [this](const NamespaceHandle& handle) { return enter(handle); },
            [this](const NamespaceHandle& a, const NamespaceHandle& b) {
              return std::optional<bool>(nameOf(a) == nameOf(b));
            },
            [this](const NamespaceHandle&) {
              return QueryResult<std::optional<std::int32_t>>{here().idOfStart, {}};
            }};
  }

  int run() {
    const NamespaceHandle origNS(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    origin_ = origNS.descriptor();
    const NamespaceQueries ask = queries();
    const TextSink write = [this](std::string_view piece) { text += piece; };
    const LineFormer lines(presentation);
    PeerSearchContext search{origNS, {ask, write, lines}, namespaceAccess()};
    return writeReport(namespaces[""].links, search);
  }

 private:
  FakeNamespace& here() { return namespaces[current_]; }

  std::string nameOf(const NamespaceHandle& handle) {
    return handle.descriptor() == origin_ ? "" : handleTarget_[handle.descriptor()];
  }

  QueryResult<std::vector<LinkInfo>> linksHere() {
    if (here().linksFail) return {{}, QueryError::system(EINVAL)};
    return {here().links, {}};
  }

  QueryResult<std::vector<AddressInfo>> addressesHere(const LinkInfo& l) {
    if (here().addressesFail.count(l.index)) return {{}, QueryError::system(ENOBUFS)};
    return {here().addresses[l.index], {}};
  }

  QueryResult<std::optional<LinkInfo>> linkHere(std::uint32_t index) {
    for (const auto& l : here().links) {
      if (static_cast<std::uint32_t>(l.index) == index) return {l, {}};
    }
    return {{}, QueryError::linkNotFound()};
  }

  NamespaceOpening open(const char* path) {
    opened.emplace_back(path);
    const std::string entry = opened.back().substr(sizeof kNetnsDir - 1);
    if (!entryTarget.count(entry)) return {NamespaceHandle(), ENOENT};
    NamespaceHandle handle(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    handleTarget_[handle.descriptor()] = entryTarget[entry];
    return {std::move(handle), 0};
  }

  int enter(const NamespaceHandle& handle) {
    const bool home = handle.descriptor() == origin_;
    if (home && current_.empty()) ++probes;
    if (home && current_.empty() && probeFails) return EPERM;
    if (home && !current_.empty() && returnFails) return EPERM;
    current_ = nameOf(handle);
    return 0;
  }

  int origin_ = -1;
  std::string current_;
  std::map<int, std::string> handleTarget_;
};

const char* const kNotFound = "   Peer not found \xE2\x80\x94 may be deleted or hidden\n";

// lo with an address; veth0 (index 2), whose peer veth1 lives in ns1 with
// index 7; ns1 holds the pair's end, an address and a connected route.
FakeWorld peerWorld() {
  FakeWorld world;
  auto& start = world.namespaces[""];
  start.links = {link(1, "lo"), link(2, "veth0", "veth", 7)};
  start.links[1].hardwareAddress = HardwareAddress(Buffer{2, 0, 0, 0, 0, 1});
  start.addresses[1] = {address({127, 0, 0, 1}, 8)};
  start.routes = {route({0, 0, 0, 0}, 0, 2)};
  start.routes[0].gateway = Buffer{10, 0, 0, 1};
  auto& ns1 = world.namespaces["ns1"];
  ns1.links = {link(1, "lo", "device", 0, 0), link(7, "veth1", "veth", 2)};
  ns1.links[1].linkNetnsId = 0;
  ns1.idOfStart = 0;
  ns1.addresses[7] = {address({10, 0, 0, 2}, 24)};
  ns1.routes = {route({10, 0, 0, 0}, 24, 7), route({10, 9, 0, 0}, 16, 0)};
  ns1.routes[0].preferredSource = Buffer{10, 0, 0, 2};
  world.entries = entriesOf({"ns1"});
  world.entryTarget["ns1"] = "ns1";
  return world;
}

const std::string kHead =
    "lo   1500 UP\n"
    "   127.0.0.1/8\n"
    "\n"
    "veth0  02:00:00:00:00:01 1500 UP\n"
    "   Veth interface\n";
const std::string kPeerBlock =
    "   Peer in namespace: ns1 as veth1\n"
    "      10.0.0.2/24\n"
    "   Interfaces in namespace: ns1\n"
    "     lo DOWN\n"
    "     veth1 UP\n"
    "        10.0.0.2/24\n"
    "   Routes in namespace: ns1\n"
    "     10.0.0.0/24  dev veth1 src 10.0.0.2\n"
    "     10.9.0.0/16   \n";
const std::string kTail =
    "\n"
    "Routes in main namespace:\n"
    "  0.0.0.0/0 via 10.0.0.1 dev veth0 \n"
    "\n";

TEST(ReportLayout, InterfaceBlocksPeerBlockAndRouteSection) {
  FakeWorld world = peerWorld();
  EXPECT_EQ(world.run(), 0);
  EXPECT_EQ(world.text, kHead + kPeerBlock + kTail);
}

// On a colour terminal the same layout carries the styles, and names from
// the kernel and the directory are escaped.
TEST(ReportLayout, OnAColourTerminalTextIsStyledAndNamesEscaped) {
  FakeWorld world = peerWorld();
  world.presentation = {.profile = ColorProfile::Ansi16, .escapeNames = true};
  world.namespaces[""].links = {world.namespaces[""].links[1]};
  world.namespaces[""].routes.clear();
  world.namespaces["ns1"].links = {world.namespaces["ns1"].links[1]};
  world.namespaces["ns1"].links[0].name = "veth\x1b]0;1";
  world.namespaces["ns1"].routes.resize(1);
  world.entries = entriesOf({"n\ts"});
  world.entryTarget["n\ts"] = "ns1";
  EXPECT_EQ(world.run(), 0);
  EXPECT_EQ(world.text,
            "\x1b[1;94mveth0\x1b[0m \x1b[2m 02:00:00:00:00:01\x1b[0m\x1b[2m 1500\x1b[0m "
            "\x1b[92mUP\x1b[0m\n"
            "   \x1b[94mVeth interface\x1b[0m\n"
            "   \x1b[94mPeer in namespace:\x1b[0m n\\x09s as veth\\x1b]0;1\n"
            "      \x1b[91m10.0.0.2/24\x1b[0m\n"
            "   \x1b[94mInterfaces in namespace:\x1b[0m n\\x09s\n"
            "     \x1b[1;94mveth\\x1b]0;1\x1b[0m \x1b[92mUP\x1b[0m\n"
            "        \x1b[91m10.0.0.2/24\x1b[0m\n"
            "   \x1b[94mRoutes in namespace:\x1b[0m n\\x09s\n"
            "     10.0.0.0/24  dev veth\\x1b]0;1 src 10.0.0.2\n"
            "\n"
            "\x1b[1;94mRoutes in main namespace:\x1b[0m\n"
            "\n");
}

TEST(ReportLayout, FailedQueriesLeaveOutOnlyTheirLines) {
  FakeWorld world = peerWorld();
  world.namespaces[""].addressesFail = {1};
  world.namespaces["ns1"].addressesFail = {7};
  world.namespaces["ns1"].routes.clear();
  EXPECT_EQ(world.run(), 0);
  EXPECT_EQ(world.text,
            "lo   1500 UP\n"
            "\n"
            "veth0  02:00:00:00:00:01 1500 UP\n"
            "   Veth interface\n"
            "   Peer in namespace: ns1 as veth1\n"
            "   Interfaces in namespace: ns1\n"
            "     lo DOWN\n"
            "     veth1 UP\n" +
                kTail);
}

// The search stops at the first namespace that holds the peer, so one
// reachable under two names gets one block.
TEST(ReportLayout, ANamespaceUnderTwoNamesGetsOnePeerBlock) {
  FakeWorld world = peerWorld();
  world.entries = entriesOf({"ns1", "ns1-again"});
  world.entryTarget["ns1-again"] = "ns1";
  EXPECT_EQ(world.run(), 0);
  EXPECT_EQ(world.text, kHead + kPeerBlock + kTail);
  EXPECT_THAT(world.opened, ::testing::ElementsAre("/var/run/netns/ns1"));
}

struct NotFoundCase {
  const char* name;
  void (*arrange)(FakeWorld&);
  std::string notes;
};

class NotFoundNotes : public ::testing::TestWithParam<NotFoundCase> {};

TEST_P(NotFoundNotes, EndTheVethBlock) {
  FakeWorld world = peerWorld();
  GetParam().arrange(world);
  EXPECT_EQ(world.run(), 0);
  EXPECT_EQ(world.text, kHead + GetParam().notes + kTail);
}

INSTANTIATE_TEST_SUITE_P(
    ReportLayout, NotFoundNotes,
    ::testing::Values(
        NotFoundCase{.name = "NoDirectory",
                     .arrange = [](FakeWorld& w) { w.entries.reset(); },
                     .notes = std::string("   Could not scan netns dir\n") + kNotFound},
        NotFoundCase{.name = "EmptyDirectory",
                     .arrange = [](FakeWorld& w) { w.entries = NamespaceEntries{}; },
                     .notes = kNotFound},
        NotFoundCase{.name = "EntryThatDoesNotOpen",
                     .arrange = [](FakeWorld& w) { w.entryTarget.clear(); },
                     .notes = kNotFound},
        NotFoundCase{.name = "LinkQueryFailsThere",
                     .arrange = [](FakeWorld& w) { w.namespaces["ns1"].linksFail = true; },
                     .notes = kNotFound},
        NotFoundCase{.name = "PeerPointsElsewhere",
                     .arrange = [](FakeWorld& w) { w.namespaces["ns1"].links[1].linkNetnsId = 3; },
                     .notes = kNotFound},
        NotFoundCase{.name = "CannotComeBackSoNeverLeaves",
                     .arrange = [](FakeWorld& w) { w.probeFails = true; },
                     .notes = kNotFound}),
    test::rowName);

// Tried once per run, before the first visit: a second veth does not ask
// again, and no entry is ever opened.
TEST(ReportLayout, WhereTheThreadCouldNotComeBackNoEntryIsOpened) {
  FakeWorld world = peerWorld();
  world.probeFails = true;
  world.namespaces[""].links.push_back(link(3, "veth2", "veth", 9));
  EXPECT_EQ(world.run(), 0);
  EXPECT_THAT(world.opened, ::testing::IsEmpty());
  EXPECT_EQ(world.probes, 1);
  EXPECT_EQ(world.text, kHead + kNotFound +
                            "\n"
                            "veth2   1500 UP\n"
                            "   Veth interface\n" +
                            kNotFound + kTail);
}

TEST(ReportLayout, AFailedSwitchBackEndsTheReportWithItsError) {
  FakeWorld world = peerWorld();
  world.returnFails = true;
  EXPECT_EQ(world.run(), 1);
  EXPECT_EQ(world.text, kHead + kPeerBlock +
                            "Error returning to the starting namespace: operation not permitted\n");
}

// A visit that found no peer and could not come back ends the search too:
// the next entry is never opened, and nothing is written for the block
// but the error.
TEST(ReportLayout, AFailedSwitchBackAfterAVisitWithoutPeerEndsTheReport) {
  FakeWorld world = peerWorld();
  world.namespaces["empty"].links = {link(1, "lo", "device", 0, 0)};
  world.entries = entriesOf({"empty", "ns1"});
  world.entryTarget["empty"] = "empty";
  world.returnFails = true;
  EXPECT_EQ(world.run(), 1);
  EXPECT_EQ(world.text,
            kHead + "Error returning to the starting namespace: operation not permitted\n");
  EXPECT_THAT(world.opened, ::testing::ElementsAre("/var/run/netns/empty"));
}

}  // namespace
}  // namespace vethdiag
