// SPDX-License-Identifier: Apache-2.0
// The layout of the whole report, from tables of records: the interface
// blocks, the peer search with its notes and peer block, and the route
// section, without a kernel and without root.
#include "report/driver.h"

#include <net/if.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "support/entry_names.h"
#include "support/fake_world.h"
#include "support/named_rows.h"
#include "support/records.h"

namespace vethdiag {
namespace {

using test::entriesOf;
using test::PrintTo;

using test::address;
using test::Buffer;
using test::link;
using test::route;

// The fake world with the text of its run. From the first piece that
// begins with `writesFailFrom`, if one is named, every write fails.
class FakeWorld : public test::FakeWorld {
 public:
  // The pieces the sink accepted, in order; a refused piece is not in it. A second run would
  // append to it, so a test that runs twice takes a new world in between.
  std::string text;
  // Compared with the beginning of each piece as the report hands it over, so it has to be the
  // start of one piece, leading spaces included. Left empty, it makes no write fail.
  std::string writesFailFrom;

  int run() {
    // Shared by reference between the two callbacks of the sink: the first sets it, the second
    // reports it to the driver. It lives on this stack frame, so the sink must not outlast the
    // run.
    bool failed = false;
    const TextSink sink(
        [&](std::string_view piece) {
          // Once set, the flag stays set, and later pieces are refused whatever they begin with.
          // The test for emptiness is needed because a string starts with the empty prefix in any
          // case.
          failed = failed || (!writesFailFrom.empty() && piece.starts_with(writesFailFrom));
          if (!failed) text += piece;
        },
        [&] { return failed; });
    // This overload takes the world and the sink, so neither the kernel nor standard output takes
    // part.
    return runReport(*this, sink);
  }
};

// Takes the place of the peer block when the search ends without a peer.
const char* const kNotFound = "   Peer not found \xE2\x80\x94 may be deleted or hidden\n";

// lo with an address; veth0 (index 2), whose peer veth1 lives in ns1 with
// index 7; ns1 holds the pair's end, an address and a connected route.
FakeWorld peerWorld() {
  FakeWorld world;
  auto& start = world.namespaces[""];
  // The two ends name each other: veth0 has index 2 and points at 7, while veth1 in ns1 has index
  // 7 and points at 2.
  start.links = {link(1, "lo"), link(2, "veth0", "veth", 7)};
  // lo gets no hardware address, so the expected text also shows the gap that an absent one
  // leaves: "lo   1500 UP".
  start.links[1].hardwareAddress = HardwareAddress(Buffer{2, 0, 0, 0, 0, 1});
  start.addresses[1] = {address({127, 0, 0, 1}, 8)};
  // A default route through index 2. The route section has to turn that index into the name veth0,
  // which the cases below make fail in two ways.
  start.routes = {route({0, 0, 0, 0}, 0, 2)};
  start.routes[0].gateway = Buffer{10, 0, 0, 1};
  auto& ns1 = world.namespaces["ns1"];
  // With its trailing zeros this lo is reported DOWN, while the one in the starting namespace is
  // UP.
  ns1.links = {link(1, "lo", "device", 0, 0), link(7, "veth1", "veth", 2)};
  // The id that veth1 gives for its peer's namespace has to equal the id ns1 gives the starting
  // namespace, here 0 and 0. PeerPointsElsewhere changes this one to 3, and the pair no longer
  // matches although the indexes still do.
  ns1.links[1].linkNetnsId = 0;
  ns1.idOfStart = 0;
  ns1.addresses[7] = {address({10, 0, 0, 2}, 24)};
  // The first route has a device and gets a source below. The second has neither, so its line ends
  // in bare spaces.
  ns1.routes = {route({10, 0, 0, 0}, 24, 7), route({10, 9, 0, 0}, 16, 0)};
  ns1.routes[0].preferredSource = Buffer{10, 0, 0, 2};
  // The listing and the targets are set apart from each other: a test can list a name that leads
  // nowhere, or two names that lead to one namespace.
  world.entries = entriesOf({"ns1"});
  world.entryTarget["ns1"] = "ns1";
  return world;
}

// Ends where the peer search begins, so a case can add either the peer block or the notes of a
// search without result.
const std::string kHead =
    "lo   1500 UP\n"
    "   127.0.0.1/8\n"
    "\n"
    "veth0  02:00:00:00:00:01 1500 UP\n"
    "   Veth interface\n";
// The peer's address stands here twice, once under the peer's own line and once under veth1 in the
// list of interfaces. A failed address query for veth1 therefore removes two lines.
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
// The first newline is the one that closes veth0's block. It belongs to the tail because the
// driver writes it after the peer search has come back; a run that cannot come back lacks it
// together with the route section.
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

struct RunStartCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table can capture nothing and work on the
  // world they are handed.
  void (*arrange)(FakeWorld&);
  std::string text;
  int status;
  // How the run's questions begin, and how often it tests the terminal.
  std::vector<std::string> firstAsked;
  int detections;
};

class RunStart : public ::testing::TestWithParam<RunStartCase> {};

// The terminal is tested once, after the link dump of the starting
// namespace and before the first line; a run that ends at its start
// tests it never. A failed link dump ends the run whatever came with it.
TEST_P(RunStart, TestsTheTerminalOnceAfterTheLinkDump) {
  FakeWorld world = peerWorld();
  // The case starts from a world whose report would be whole and changes it before the run.
  GetParam().arrange(world);
  EXPECT_EQ(world.run(), GetParam().status);
  EXPECT_EQ(world.text, GetParam().text);
  const auto& first = GetParam().firstAsked;
  // Has to be an ASSERT: with fewer questions than expected, the range built below would reach
  // past the end of the vector.
  ASSERT_GE(world.asked.size(), first.size());
  EXPECT_EQ(std::vector(world.asked.begin(), world.asked.begin() + first.size()), first);
  // The comparison above sees just the first questions; the count covers the whole run and would
  // catch a second test of the terminal further on.
  EXPECT_EQ(std::count(world.asked.begin(), world.asked.end(), "detect"), GetParam().detections);
}

// Both failed link dumps end with status 1, the interrupted one too, although an interrupted dump
// further into the report gives 2. Without the starting links there is nothing to report on, so
// runReport writes its one error line and returns before it asks for the presentation.
INSTANTIATE_TEST_SUITE_P(
    ReportLayout, RunStart,
    ::testing::Values(
        RunStartCase{.name = "WholeReport",
                     .arrange = [](FakeWorld&) {},
                     .text = kHead + kPeerBlock + kTail,
                     .status = 0,
                     .firstAsked = {"links", "detect", "addresses"},
                     .detections = 1},
        RunStartCase{
            .name = "LinkDumpInterrupted",
            .arrange =
                [](FakeWorld& w) { w.namespaces[""].linksError = QueryError::dumpInterrupted(); },
            .text = "Error listing links: results may be incomplete or inconsistent\n",
            .status = 1,
            .firstAsked = {"links"},
            .detections = 0},
        RunStartCase{
            .name = "LinkDumpFails",
            .arrange =
                [](FakeWorld& w) { w.namespaces[""].linksError = QueryError::system(EMFILE); },
            .text = "Error listing links: too many open files\n",
            .status = 1,
            .firstAsked = {"links"},
            .detections = 0},
        RunStartCase{.name = "NoStartingNamespace",
                     .arrange = [](FakeWorld& w) { w.currentError = ENOENT; },
                     .text = "Error getting current namespace: no such file or directory\n",
                     .status = 1,
                     .firstAsked = {},
                     .detections = 0}),
    test::rowName);

// On a colour terminal the same layout carries the styles, and names from
// the kernel and the directory are escaped.
TEST(ReportLayout, OnAColourTerminalTextIsStyledAndNamesEscaped) {
  FakeWorld world = peerWorld();
  world.presentation = {.profile = ColorProfile::Ansi16, .escapeNames = true};
  // Keeps veth0 alone, which leaves a single interface block to compare.
  world.namespaces[""].links = {world.namespaces[""].links[1]};
  world.namespaces[""].routes.clear();
  // veth1 moves from position 1 to position 0 here, and the next line relies on that.
  world.namespaces["ns1"].links = {world.namespaces["ns1"].links[1]};
  // The name carries a real escape character, as the entry name below carries a real tab. Both
  // must come out as visible text, or a name could steer the terminal.
  world.namespaces["ns1"].links[0].name = "veth\x1b]0;1";
  world.namespaces["ns1"].routes.resize(1);
  // The listed name now differs from the name of the namespace behind it. The headings must show
  // the listed one.
  world.entries = entriesOf({"n\ts"});
  world.entryTarget["n\ts"] = "ns1";
  EXPECT_EQ(world.run(), 0);
  // A doubled backslash is text that the report writes for an escaped name; a single one starts a
  // real control sequence of a style. The line of the route in ns1 carries no style, yet its
  // device name is escaped there too.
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

// The lines are left out as for any failure; the status tells that the
// report is incomplete.
TEST(ReportLayout, FailedQueriesLeaveOutOnlyTheirLines) {
  FakeWorld world = peerWorld();
  // The errors are keyed by link index: 1 is lo here, and 7 is veth1 in ns1.
  world.namespaces[""].addressErrors[1] = QueryError::system(ENOBUFS);
  world.namespaces["ns1"].addressErrors[7] = QueryError::dumpInterrupted();
  // Having no routes is not a failure, but in a peer's namespace the heading goes with them. The
  // status of 2 comes from the two address errors alone.
  world.namespaces["ns1"].routes.clear();
  EXPECT_EQ(world.run(), 2);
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
  // The text could not prove this by itself: a second visit whose result was thrown away would
  // leave the same report.
  EXPECT_THAT(world.opened, ::testing::ElementsAre("/var/run/netns/ns1"));
}

// Entries the listing left out, their status unread, count as any other
// failure: one that vanished is none, one the report could not read makes
// it incomplete, whatever it went on to show.
TEST(ReportLayout, EntriesLeftOutByTheListingAreJudgedByTheirReason) {
  FakeWorld world = peerWorld();
  // Both numbers are facts of the host, so the run still counts as whole.
  world.statusErrors = {ENOENT, ENOTCONN};
  EXPECT_EQ(world.run(), 0);
  EXPECT_EQ(world.text, kHead + kPeerBlock + kTail);
  world = peerWorld();
  // ENOENT stays beside EIO to show that a single failure of the report among facts of the host is
  // enough for status 2.
  world.statusErrors = {ENOENT, EIO};
  EXPECT_EQ(world.run(), 2);
  EXPECT_EQ(world.text, kHead + kPeerBlock + kTail);
}

struct NotFoundCase {
  const char* name;
  void (*arrange)(FakeWorld&);
  std::string notes;
  int status;  // 0 when the host holds no peer to show, 2 when the report could not look
};

class NotFoundNotes : public ::testing::TestWithParam<NotFoundCase> {};

TEST_P(NotFoundNotes, EndTheVethBlock) {
  FakeWorld world = peerWorld();
  GetParam().arrange(world);
  EXPECT_EQ(world.run(), GetParam().status);
  // The head and the tail stay as they are in each case: a search that ends without a peer costs
  // the report no other line, and the main routes still follow.
  EXPECT_EQ(world.text, kHead + GetParam().notes + kTail);
}

// The std::string is needed because a literal and a character pointer cannot be added. A directory
// that could not be listed gets its own note before the usual one.
const std::string kScanFailed = std::string("   Could not scan netns dir\n") + kNotFound;

// Stands for a listing that succeeded, came back empty and gives the reason for the entry it
// dropped. This differs from listingError, where the directory itself could not be read and the
// scan note appears.
void leftOutByTheListing(FakeWorld& world, int statusError) {
  world.entries = NamespaceEntries{};
  world.statusErrors = {statusError};
}

// Rows with the same notes differ in status by their error number. EACCES for the directory is a
// fact of the host and gives 0; EMFILE is not and gives 2. In the same way EINVAL on entering ns1
// gives 0 and ENOMEM gives 2.
INSTANTIATE_TEST_SUITE_P(
    ReportLayout, NotFoundNotes,
    ::testing::Values(
        NotFoundCase{.name = "NoDirectory",
                     .arrange = [](FakeWorld& w) { w.listingError = ENOENT; },
                     .notes = kScanFailed,
                     .status = 0},
        NotFoundCase{.name = "DirectoryNotReadable",
                     .arrange = [](FakeWorld& w) { w.listingError = EACCES; },
                     .notes = kScanFailed,
                     .status = 0},
        NotFoundCase{.name = "NoDescriptorForTheDirectory",
                     .arrange = [](FakeWorld& w) { w.listingError = EMFILE; },
                     .notes = kScanFailed,
                     .status = 2},
        NotFoundCase{.name = "EmptyDirectory",
                     .arrange = [](FakeWorld& w) { w.entries = NamespaceEntries{}; },
                     .notes = kNotFound,
                     .status = 0},
        NotFoundCase{.name = "EntryVanished",
                     .arrange = [](FakeWorld& w) { w.entryTarget.clear(); },
                     .notes = kNotFound,
                     .status = 0},
        // The listing left the only entry out, its status unread: the
        // reason decides.
        NotFoundCase{.name = "EntryVanishedBeforeItsStatus",
                     .arrange = [](FakeWorld& w) { leftOutByTheListing(w, ENOENT); },
                     .notes = kNotFound,
                     .status = 0},
        NotFoundCase{.name = "EntryADeadFuseMount",
                     .arrange = [](FakeWorld& w) { leftOutByTheListing(w, ENOTCONN); },
                     .notes = kNotFound,
                     .status = 0},
        NotFoundCase{.name = "NoMemoryForTheEntryStatus",
                     .arrange = [](FakeWorld& w) { leftOutByTheListing(w, ENOMEM); },
                     .notes = kNotFound,
                     .status = 2},
        NotFoundCase{.name = "EntryStatusInterrupted",
                     .arrange = [](FakeWorld& w) { leftOutByTheListing(w, EINTR); },
                     .notes = kNotFound,
                     .status = 2},
        NotFoundCase{.name = "NoDescriptorForTheEntry",
                     .arrange =
                         [](FakeWorld& w) {
                           // Without a target the entry cannot be opened, and openError says with
                           // which number that fails. EntryVanished clears the target alone and
                           // ends with 0; ENFILE turns the same notes into status 2.
                           w.entryTarget.clear();
                           w.openError = ENFILE;
                         },
                     .notes = kNotFound,
                     .status = 2},
        NotFoundCase{.name = "EntryIsNoNamespace",
                     .arrange = [](FakeWorld& w) { w.enterErrors["ns1"] = EINVAL; },
                     .notes = kNotFound,
                     .status = 0},
        NotFoundCase{.name = "NoMemoryToEnter",
                     .arrange = [](FakeWorld& w) { w.enterErrors["ns1"] = ENOMEM; },
                     .notes = kNotFound,
                     .status = 2},
        NotFoundCase{
            .name = "LinksThereNotPermitted",
            .arrange =
                [](FakeWorld& w) { w.namespaces["ns1"].linksError = QueryError::system(EPERM); },
            .notes = kNotFound,
            .status = 0},
        NotFoundCase{.name = "LinkDumpThereStillInterrupted",
                     .arrange =
                         [](FakeWorld& w) {
                           // The same error in the starting namespace ends the run with 1. Here it
                           // costs only a look into ns1, so the report goes on and ends with 2.
                           w.namespaces["ns1"].linksError = QueryError::dumpInterrupted();
                         },
                     .notes = kNotFound,
                     .status = 2},
        NotFoundCase{
            .name = "NoSocketThere",
            .arrange =
                [](FakeWorld& w) { w.namespaces["ns1"].linksError = QueryError::system(EMFILE); },
            .notes = kNotFound,
            .status = 2},
        NotFoundCase{.name = "PeerPointsElsewhere",
                     .arrange = [](FakeWorld& w) { w.namespaces["ns1"].links[1].linkNetnsId = 3; },
                     .notes = kNotFound,
                     .status = 0},
        NotFoundCase{.name = "CannotComeBackSoNeverLeaves",
                     .arrange = [](FakeWorld& w) { w.probeError = EPERM; },
                     .notes = kNotFound,
                     .status = 0},
        NotFoundCase{.name = "NoMemoryToTryComingBack",
                     .arrange = [](FakeWorld& w) { w.probeError = ENOMEM; },
                     .notes = kNotFound,
                     .status = 2}),
    test::rowName);

struct FailureCase {
  const char* name;
  void (*arrange)(FakeWorld&);
  std::string lines;  // what the report writes between kHead and kTail
  int status;
};

class MissingLines : public ::testing::TestWithParam<FailureCase> {};

// Each query's failure leaves out the same lines whatever its cause; only
// the status tells a report that could not look from a host without them.
// A failed write or switch back outranks them: the status is then 1.
TEST_P(MissingLines, LeaveTheirLinesOutAndSetTheStatus) {
  FakeWorld world = peerWorld();
  GetParam().arrange(world);
  EXPECT_EQ(world.run(), GetParam().status);
  // Compared with the whole text of the run, because some rows change the head, as RouteDeviceGone
  // does, and others stop before the tail.
  EXPECT_EQ(world.text, GetParam().lines);
}

// The heading of the route section is missing together with its routes.
const std::string kPeerBlockWithoutRoutes =
    "   Peer in namespace: ns1 as veth1\n"
    "      10.0.0.2/24\n"
    "   Interfaces in namespace: ns1\n"
    "     lo DOWN\n"
    "     veth1 UP\n"
    "        10.0.0.2/24\n";
// The address is gone from both places where it is shown, while the lines around it stay.
const std::string kPeerBlockWithoutAddresses =
    "   Peer in namespace: ns1 as veth1\n"
    "   Interfaces in namespace: ns1\n"
    "     lo DOWN\n"
    "     veth1 UP\n"
    "   Routes in namespace: ns1\n"
    "     10.0.0.0/24  dev veth1 src 10.0.0.2\n"
    "     10.9.0.0/16   \n";
// Unlike the section of a peer's namespace, the main section keeps its heading and its closing
// blank line when its query fails.
const std::string kMainRoutesLeftOut = "\nRoutes in main namespace:\n\n";

// RouteDeviceGone removes veth0 from the starting links, so its block and the peer search vanish
// as well, and the default route is written without a device. A link that is not found is a fact
// of the host, which keeps the status at 0.
INSTANTIATE_TEST_SUITE_P(
    ReportLayout, MissingLines,
    ::testing::Values(
        FailureCase{
            .name = "NamespaceRoutesTimedOut",
            .arrange =
                [](FakeWorld& w) { w.namespaces["ns1"].routesError = QueryError::system(EAGAIN); },
            .lines = kHead + kPeerBlockWithoutRoutes + kTail,
            .status = 2},
        FailureCase{.name = "NamespaceRoutesUnreadable",
                    .arrange =
                        [](FakeWorld& w) {
                          w.namespaces["ns1"].routesError =
                              QueryError::protocol("Got short response from netlink");
                        },
                    .lines = kHead + kPeerBlockWithoutRoutes + kTail,
                    .status = 2},
        FailureCase{
            .name = "MainRoutesMalformed",
            .arrange = [](FakeWorld& w) { w.namespaces[""].routesError = QueryError::malformed(); },
            .lines = kHead + kPeerBlock + kMainRoutesLeftOut,
            .status = 2},
        FailureCase{
            .name = "MainRoutesNotPermitted",
            .arrange =
                [](FakeWorld& w) { w.namespaces[""].routesError = QueryError::system(EPERM); },
            .lines = kHead + kPeerBlock + kMainRoutesLeftOut,
            .status = 0},
        FailureCase{.name = "RouteDeviceGone",
                    .arrange = [](FakeWorld& w) { w.namespaces[""].links.pop_back(); },
                    .lines = "lo   1500 UP\n"
                             "   127.0.0.1/8\n"
                             "\n"
                             "Routes in main namespace:\n"
                             "  0.0.0.0/0 via 10.0.0.1  \n"
                             "\n",
                    .status = 0},
        FailureCase{.name = "RouteDeviceLookupWithoutBuffers",
                    .arrange =
                        [](FakeWorld& w) {
                          // Index 2 is veth0, the device of the default route. The link is still
                          // listed and its block is written; what fails is the lookup by index, so
                          // the route line loses "dev veth0". ENOBUFS makes the status 2, where
                          // RouteDeviceGone shows the same route line with 0.
                          w.namespaces[""].lookupErrors[2] = QueryError::system(ENOBUFS);
                        },
                    .lines = kHead + kPeerBlock +
                             "\n"
                             "Routes in main namespace:\n"
                             "  0.0.0.0/0 via 10.0.0.1  \n"
                             "\n",
                    .status = 2},
        FailureCase{.name = "PeerAddressesInterrupted",
                    .arrange =
                        [](FakeWorld& w) {
                          w.namespaces["ns1"].addressErrors[7] = QueryError::dumpInterrupted();
                        },
                    .lines = kHead + kPeerBlockWithoutAddresses + kTail,
                    .status = 2},
        FailureCase{.name = "StartingAddressesWithoutMemory",
                    .arrange =
                        [](FakeWorld& w) {
                          // Index 1 is lo: its address line goes, and the blank line that closes
                          // its block stays.
                          w.namespaces[""].addressErrors[1] = QueryError::system(ENOMEM);
                        },
                    .lines = "lo   1500 UP\n"
                             "\n"
                             "veth0  02:00:00:00:00:01 1500 UP\n"
                             "   Veth interface\n" +
                             kPeerBlock + kTail,
                    .status = 2},
        FailureCase{.name = "IncompleteThenMainRouteNotWritten",
                    .arrange =
                        [](FakeWorld& w) {
                          // This error alone would give status 2. It is set so that the row can
                          // show the failed write winning: the driver tests the sink before it
                          // looks at completeness.
                          w.namespaces["ns1"].addressErrors[7] = QueryError::dumpInterrupted();
                          // The route line is the first piece to match, with its two leading
                          // spaces. The heading was accepted before it, so the text stops right
                          // after the heading.
                          w.writesFailFrom = "  0.0.0.0/0";
                        },
                    .lines = kHead + kPeerBlockWithoutAddresses +
                             "\n"
                             "Routes in main namespace:\n",
                    .status = 1},
        FailureCase{.name = "IncompleteThenNoWayBack",
                    .arrange =
                        [](FakeWorld& w) {
                          w.namespaces["ns1"].addressErrors[7] = QueryError::dumpInterrupted();
                          // The visit to ns1 itself works, so what it finds is written before the
                          // way back fails. The error line follows directly, and the tail is never
                          // reached.
                          w.returnFails = true;
                        },
                    .lines = kHead + kPeerBlockWithoutAddresses +
                             "Error returning to the starting namespace: operation not permitted\n",
                    .status = 1}),
    test::rowName);

// Tried once per run, before the first visit: a second veth does not ask
// again, and no entry is ever opened.
TEST(ReportLayout, WhereTheThreadCouldNotComeBackNoEntryIsOpened) {
  FakeWorld world = peerWorld();
  world.probeError = EPERM;
  // A second veth starts a second search in the same run, which is what the count of probes below
  // needs.
  world.namespaces[""].links.push_back(link(3, "veth2", "veth", 9));
  EXPECT_EQ(world.run(), 0);
  EXPECT_THAT(world.opened, ::testing::IsEmpty());
  // Two searches ran, and both ended with the note, but the second relied on the answer of the
  // first. EPERM is a fact of the host, so the status stays 0.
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
  // The blank line that would close veth0's block is missing too, since writeInterfaceBlock
  // returns the error before it writes that newline.
  EXPECT_EQ(world.text, kHead + kPeerBlock +
                            "Error returning to the starting namespace: operation not permitted\n");
}

// A visit that found no peer and could not come back ends the search too:
// the next entry is never opened, and nothing is written for the block
// but the error.
TEST(ReportLayout, AFailedSwitchBackAfterAVisitWithoutPeerEndsTheReport) {
  FakeWorld world = peerWorld();
  // This namespace can be entered and its links can be read, but it holds no veth, so the visit
  // ends without a peer and without an error of its own.
  world.namespaces["empty"].links = {link(1, "lo", "device", 0, 0)};
  // The search has to meet the namespace without a peer first. With ns1 in front, the peer would
  // be found on the first visit, and the case would only repeat the one above.
  world.entries = entriesOf({"empty", "ns1"});
  world.entryTarget["empty"] = "empty";
  world.returnFails = true;
  EXPECT_EQ(world.run(), 1);
  // The note about a missing peer is absent: a search that could not come back has not looked
  // everywhere, so it draws no conclusion.
  EXPECT_EQ(world.text,
            kHead + "Error returning to the starting namespace: operation not permitted\n");
  EXPECT_THAT(world.opened, ::testing::ElementsAre("/var/run/netns/empty"));
}

}  // namespace
}  // namespace vethdiag
