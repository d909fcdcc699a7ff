// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/decoders.h"
#include "support/named_rows.h"
#include "support/route_payloads.h"
#include "support/scripted_transport.h"

namespace vethdiag {
namespace {

using test::PrintTo;

using namespace test;
using test::ScriptedMessage;
using test::TransportScript;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Address = std::optional<Buffer>;

// Builds route payloads byte by byte and checks what decoding makes of them, first one payload at
// a time and then as replies within a whole dump. The single payloads are rows of two
// parameterized suites: one compares the decoded fields, the other only the kind of failure. The
// dump tests hand scripted datagrams to listRoutes through the RouteDumpTest fixture, whose script
// also records what was sent. They settle which replies are kept, in what order, and which fault
// wins when several meet in one dump.
const Buffer kGateway = {10, 0, 0, 1};
const Buffer kSource = {10, 0, 0, 5};
const Buffer kNet = {192, 168, 7, 0};

// The fields a row sets; a route without the others decodes to none.
struct ExpectedRoute {
  Buffer destination;
  // No value means the header's length does not fit the destination. That differs from 0, the
  // length of a default route, so rows write one or the other explicitly.
  std::optional<std::uint8_t> prefixLength;
  // An empty optional stands for an attribute that never came. A present but empty Buffer stands
  // for one that came without bytes, and the two compare unequal.
  Address gateway{};
  Address preferredSource{};
  std::uint32_t outputIndex = 0;
};

// The values are passed by position, so their order must follow the members of RouteInfo. Gateway
// and preferred source have the same type, and swapping them would still compile.
RouteInfo route(const ExpectedRoute& expected) {
  return {expected.destination, expected.prefixLength, expected.gateway, expected.preferredSource,
          expected.outputIndex};
}

// Compares field by field with EXPECT, so one run shows all the mismatches of a route. A field
// added to RouteInfo goes unchecked until it gets a line here.
void expectRoute(const RouteInfo& actual, const RouteInfo& expected) {
  EXPECT_EQ(actual.destination, expected.destination);
  EXPECT_EQ(actual.prefixLength, expected.prefixLength);
  EXPECT_EQ(actual.gateway, expected.gateway);
  EXPECT_EQ(actual.preferredSource, expected.preferredSource);
  EXPECT_EQ(actual.outputIndex, expected.outputIndex);
}

// ---- Payloads that decode -------------------------------------------------

struct DecodeCase {
  // Handed to GoogleTest through test::rowName. GoogleTest accepts only letters, digits and
  // underscores in such names and no duplicates within a suite.
  std::string name;
  Buffer payload;
  RouteInfo expected;
};

class RouteDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RouteDecodeTest, Decodes) {
  const auto decoded = test::decodedRoute(GetParam().payload);
  // Stops here on failure, because decodeRoute fills the record while it walks the attributes and
  // a failed one may be half written. The failure text is printed to show which check refused the
  // payload.
  ASSERT_FALSE(decoded.error.failed()) << decoded.error.text();
  expectRoute(decoded.records, GetParam().expected);
}

// Sixteen bytes, so the longest prefix that fits is 8 * 16 = 128. The rows with 128 and 129 sit on
// either side of that limit.
const Buffer kIpv6Net = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Buffer kIpv6Hop = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// Prefix rows follow the rule that a length fits when it is at most 8 times the destination's
// width and the width is 4 or 16. With four bytes 32 is kept and 33 gives no value, yet the route
// still decodes. An RTA_DST without bytes replaces the default zeros, leaving width 0 and so no
// prefix, even for length 0. The destination's own width decides, not the header's family. In the
// row with an eight-byte RTA_OIF only {9, 0, 0, 0} is read, which is 9 on a little-endian machine.
INSTANTIATE_TEST_SUITE_P(
    Routes, RouteDecodeTest,
    ::testing::Values(
        DecodeCase{.name = "DefaultRouteWithoutDestination",
                   .payload = routePayload({}, joined({attribute(RTA_GATEWAY, kGateway),
                                                       u32Attribute(RTA_OIF, 2)})),
                   .expected = route({.destination = {0, 0, 0, 0},
                                      .prefixLength = 0,
                                      .gateway = kGateway,
                                      .outputIndex = 2})},
        DecodeCase{
            .name = "PrefixRoute",
            .payload = routePayload({.destinationLength = 24},
                                    joined({attribute(RTA_DST, kNet), u32Attribute(RTA_OIF, 3),
                                            attribute(RTA_PREFSRC, kSource)})),
            .expected = route({.destination = kNet,
                               .prefixLength = 24,
                               .preferredSource = kSource,
                               .outputIndex = 3})},
        DecodeCase{.name = "HostRouteOfFullWidth",
                   .payload = routePayload({.destinationLength = 32}, attribute(RTA_DST, kGateway)),
                   .expected = route({.destination = kGateway, .prefixLength = 32})},
        DecodeCase{.name = "PrefixLongerThanFourByteDestination",
                   .payload = routePayload({.destinationLength = 33}, attribute(RTA_DST, kNet)),
                   .expected = route({.destination = kNet, .prefixLength = std::nullopt})},
        DecodeCase{.name = "PrefixLongerThanDefaultDestination",
                   .payload = routePayload({.destinationLength = 33}, {}),
                   .expected = route({.destination = {0, 0, 0, 0}, .prefixLength = std::nullopt})},
        DecodeCase{
            .name = "SixteenByteDestinationOfFullWidth",
            .payload = routePayload({.destinationLength = 128}, attribute(RTA_DST, kIpv6Net)),
            .expected = route({.destination = kIpv6Net, .prefixLength = 128})},
        DecodeCase{
            .name = "PrefixLongerThanSixteenByteDestination",
            .payload = routePayload({.destinationLength = 129}, attribute(RTA_DST, kIpv6Net)),
            .expected = route({.destination = kIpv6Net, .prefixLength = std::nullopt})},
        DecodeCase{
            .name = "DestinationOfNeitherFourNorSixteenBytes",
            .payload = routePayload({}, attribute(RTA_DST, {10, 0, 0, 0, 0})),
            .expected = route({.destination = {10, 0, 0, 0, 0}, .prefixLength = std::nullopt})},
        DecodeCase{.name = "EmptyDestination",
                   .payload = routePayload({}, attribute(RTA_DST, {})),
                   .expected = route({.destination = {}, .prefixLength = std::nullopt})},
        DecodeCase{.name = "EmptyGatewayAndSourceArePresent",
                   .payload = routePayload({}, joined({attribute(RTA_GATEWAY, {}),
                                                       attribute(RTA_PREFSRC, {})})),
                   .expected = route({.destination = {0, 0, 0, 0},
                                      .prefixLength = 0,
                                      .gateway = Buffer{},
                                      .preferredSource = Buffer{}})},
        DecodeCase{.name = "GatewayOfAnyLength",
                   .payload = routePayload({}, attribute(RTA_GATEWAY, kIpv6Hop)),
                   .expected = route(
                       {.destination = {0, 0, 0, 0}, .prefixLength = 0, .gateway = kIpv6Hop})},
        DecodeCase{
            .name = "LastOccurrenceWins",
            .payload = routePayload(
                {.destinationLength = 24},
                joined({attribute(RTA_DST, {1, 2, 3, 0}), attribute(RTA_DST, kNet),
                        attribute(RTA_GATEWAY, {1, 1, 1, 1}), attribute(RTA_GATEWAY, kGateway),
                        attribute(RTA_PREFSRC, {2, 2, 2, 2}), attribute(RTA_PREFSRC, kSource),
                        u32Attribute(RTA_OIF, 7), u32Attribute(RTA_OIF, 8)})),
            .expected = route({.destination = kNet,
                               .prefixLength = 24,
                               .gateway = kGateway,
                               .preferredSource = kSource,
                               .outputIndex = 8})},
        DecodeCase{
            .name = "ThirtyTwoBitValuesFromTheirFirstFourBytes",
            .payload = routePayload({}, attribute(RTA_OIF, {9, 0, 0, 0, 0xff, 0xff, 0xff, 0xff})),
            .expected = route({.destination = {0, 0, 0, 0}, .prefixLength = 0, .outputIndex = 9})},
        DecodeCase{.name = "UnreportedThirtyTwoBitAttributes",
                   .payload = routePayload(
                       {}, joined({u32Attribute(RTA_IIF, 1), u32Attribute(RTA_PRIORITY, 100),
                                   u32Attribute(RTA_FLOW, 3), u32Attribute(RTA_TABLE, 1000)})),
                   .expected = route({.destination = {0, 0, 0, 0}, .prefixLength = 0})},
        // RTA_SRC, RTA_NEWDST (19) and the types nothing here reads, with values
        // too short for anything: passed over unread.
        DecodeCase{.name = "IgnoredAttributes",
                   .payload = routePayload(
                       {}, joined({attribute(RTA_UNSPEC, {1}), attribute(RTA_SRC, {1}),
                                   attribute(RTA_PROTOINFO, {1}), attribute(RTA_CACHEINFO, {1}),
                                   attribute(RTA_SESSION, {1}), attribute(RTA_MP_ALGO, {1}),
                                   attribute(RTA_MARK, {1}), attribute(RTA_MFC_STATS, {1}),
                                   attribute(RTA_NEWDST, {1}), attribute(RTA_PREF, {1}),
                                   attribute(RTA_EXPIRES, {1}), attribute(0x8001, {1})})),
                   .expected = route({.destination = {0, 0, 0, 0}, .prefixLength = 0})},
        DecodeCase{.name = "BlackholeWithoutGatewayOrInterface",
                   .payload = routePayload({}, {}),
                   .expected = route({.destination = {0, 0, 0, 0}, .prefixLength = 0})},
        DecodeCase{
            .name = "AttributeRemainderUnderFourBytesIgnored",
            .payload = routePayload({}, joined({u32Attribute(RTA_OIF, 4), {1, 2, 3}})),
            .expected = route({.destination = {0, 0, 0, 0}, .prefixLength = 0, .outputIndex = 4})},
        DecodeCase{
            .name = "ViaOfSixBytesFillsNoGateway",
            .payload = routePayload({}, joined({via(AF_INET, kGateway), u32Attribute(RTA_OIF, 2)})),
            .expected = route({.destination = {0, 0, 0, 0}, .prefixLength = 0, .outputIndex = 2})},
        DecodeCase{.name = "ViaOfEighteenBytes",
                   .payload = routePayload({}, via(AF_INET6, kIpv6Hop)),
                   .expected = route({.destination = {0, 0, 0, 0}, .prefixLength = 0})},
        DecodeCase{.name = "ViaLongerThanItsFamilyNeeds",
                   .payload = routePayload({}, via(AF_INET, {10, 0, 0, 1, 0, 0})),
                   .expected = route({.destination = {0, 0, 0, 0}, .prefixLength = 0})},
        DecodeCase{
            .name = "Metrics",
            .payload = routePayload(
                {}, attribute(RTA_METRICS,
                              joined({u32Attribute(RTAX_MTU, 1400), u32Attribute(RTAX_ADVMSS, 10),
                                      attribute(RTAX_CC_ALGO, text("cubic"))}))),
            .expected = route({.destination = {0, 0, 0, 0}, .prefixLength = 0})},
        DecodeCase{.name = "MultipathFeedsNeitherGatewayNorInterface",
                   .payload = routePayload(
                       {}, attribute(RTA_MULTIPATH,
                                     joined({nextHop(attribute(RTA_GATEWAY, kGateway), 2),
                                             nextHop(joined({attribute(RTA_GATEWAY, kSource),
                                                             u32Attribute(RTA_FLOW, 1)}),
                                                     3)}))),
                   .expected = route({.destination = {0, 0, 0, 0}, .prefixLength = 0})},
        // A hop's gateway and other attributes are not examined, whatever their
        // length; only RTA_VIA and an MPLS encapsulation are.
        DecodeCase{
            .name = "NextHopAttributesPassedOver",
            .payload = routePayload(
                {}, attribute(RTA_MULTIPATH, joined({nextHop({}),
                                                     nextHop(joined({attribute(RTA_GATEWAY, {1}),
                                                                     attribute(RTA_OIF, {1}),
                                                                     attribute(RTA_NEWDST, {1})})),
                                                     nextHop(via(AF_INET6, kIpv6Hop))}))),
            .expected = route({.destination = {0, 0, 0, 0}, .prefixLength = 0})}),
    test::rowName);

// ---- Payloads that fail -------------------------------------------------

// Route failures never reach the report's text: the kind tells them apart.
struct FailCase {
  std::string name;
  Buffer payload;
  // SystemError stands for lists and values refused as malformed, ProtocolError for the faults
  // that the more specific checks describe in words.
  QueryErrorKind kind;
};

class RouteFailureTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(RouteFailureTest, FailsWithItsFault) {
  // Only the error is examined. The record beside it may hold whatever was decoded before the
  // fault and has no promised content.
  const auto decoded = test::decodedRoute(GetParam().payload);
  EXPECT_EQ(decoded.error.kind, GetParam().kind);
  // The error number is compared only for SystemError, where EINVAL tells a malformed payload from
  // a failing system call. For ProtocolError the kind alone is checked.
  if (GetParam().kind == QueryErrorKind::SystemError) {
    EXPECT_EQ(decoded.error.errorNumber, EINVAL);
  }
}

// Makes a row that must fail with SystemError; the test body then also demands EINVAL, so this
// fits only faults reported as malformed.
FailCase invalid(std::string name, Buffer payload) {
  return {
      .name = std::move(name), .payload = std::move(payload), .kind = QueryErrorKind::SystemError};
}

// Makes a row that must fail with ProtocolError, as a bad RTA_VIA or a next hop running past its
// RTA_MULTIPATH does.
FailCase protocol(std::string name, Buffer payload) {
  return {.name = std::move(name),
          .payload = std::move(payload),
          .kind = QueryErrorKind::ProtocolError};
}

// Wraps the hops in an otherwise valid route, so that a failure can only come from the hops
// themselves.
Buffer withMultipath(const Buffer& hops) {
  return routePayload({}, attribute(RTA_MULTIPATH, hops));
}
// Does the same for a metrics list: the outer attribute is well formed, and the fault lies one
// level down.
Buffer withMetrics(const Buffer& metrics) {
  return routePayload({}, attribute(RTA_METRICS, metrics));
}

// Raw helpers state a length that need not match the bytes. A 12-byte RTA_DST holding four value
// bytes really takes 4 + 4 = 8, so it runs past the payload, and a length of 3 is less than the
// 4-byte attribute header. Next hops split by fault: one that reaches beyond the multipath value
// is a ProtocolError, while one whose length is under its own 8-byte header is a SystemError. The
// last row puts a bad RTA_VIA before a short RTA_OIF, and ProtocolError proves that the walk
// stopped at the first.
INSTANTIATE_TEST_SUITE_P(
    Routes, RouteFailureTest,
    ::testing::Values(
        invalid("PayloadUnderRtmsg", Buffer(11, 0)),
        invalid("AttributeBeyondPayload",
                routePayload({},
                             joined({u32Attribute(RTA_OIF, 2), rawAttribute(12, RTA_DST, kNet)}))),
        invalid("AttributeLengthUnderHeader",
                routePayload({}, rawAttribute(3, RTA_DST, {0, 0, 0, 0}))),
        invalid("ShortOutputInterface", routePayload({}, attribute(RTA_OIF, {1, 0, 0}))),
        invalid("ShortInputInterface", routePayload({}, attribute(RTA_IIF, {1}))),
        invalid("ShortPriority", routePayload({}, attribute(RTA_PRIORITY, {1, 0}))),
        invalid("ShortFlow", routePayload({}, attribute(RTA_FLOW, {}))),
        invalid("ShortTable", routePayload({}, attribute(RTA_TABLE, {1, 0, 0}))),
        invalid("MalformedMetrics", withMetrics(rawAttribute(9, RTAX_MTU, {1, 0, 0, 0}))),
        invalid("ShortMetric", withMetrics(attribute(RTAX_MTU, {1, 0}))),
        invalid("CongestionControlWithoutTerminator",
                withMetrics(attribute(RTAX_CC_ALGO, {'b', 'b', 'r'}))),
        invalid("EmptyCongestionControl", withMetrics(attribute(RTAX_CC_ALGO, {}))),
        protocol("MultipathUnderOneHeader", withMultipath({12, 0, 0, 0})),
        protocol("NextHopBeyondMultipath", withMultipath(joined({rawNextHop(16), {0, 0, 0, 0}}))),
        protocol("TruncatedSecondNextHop", withMultipath(joined({nextHop({}), {8, 0, 0}}))),
        invalid("NextHopLengthUnderHeader", withMultipath(joined({rawNextHop(4), rawNextHop(4)}))),
        invalid("NextHopLengthZero", withMultipath(rawNextHop(0))),
        invalid("MalformedNextHopAttributes",
                withMultipath(joined({rawNextHop(16), rawAttribute(12, RTA_GATEWAY, kGateway)}))),
        protocol("NextHopViaTooSmall", withMultipath(nextHop(via(AF_INET, {10, 0, 0})))),
        protocol("NextHopViaOfUnknownFamily", withMultipath(nextHop(via(7, {1, 2, 3, 4})))),
        protocol("ViaOfFiveBytes", routePayload({}, via(AF_INET, {10, 0, 0}))),
        protocol("EmptyVia", routePayload({}, attribute(RTA_VIA, {}))),
        protocol("Ipv6ViaOfSeventeenBytes",
                 routePayload({}, via(AF_INET6, Buffer(kIpv6Hop.begin(), kIpv6Hop.end() - 1)))),
        protocol("ViaOfFamilySeven", routePayload({}, via(7, kGateway))),
        protocol("ShortViaOfUnknownFamily", routePayload({}, via(7, {1, 2, 3}))),
        protocol("FirstFaultOfTheRouteCounts",
                 routePayload({}, joined({via(7, kGateway), attribute(RTA_OIF, {1})})))),
    test::rowName);

// ---- The dump --------------------------------------------------------------

// An attribute whose rta_len runs past the payload.
const Buffer kBrokenAttribute = rawAttribute(40, RTA_DST, kNet);

// Wraps a route payload as one message of a multipart dump. The header argument decides whether
// listRoutes keeps it; left at its defaults it describes an IPv4 route of the main table, so tests
// set only the field that should make a difference.
ScriptedMessage reply(const Header& header, const Buffer& attributes,
                      std::uint16_t flags = NLM_F_MULTI, std::uint16_t type = RTM_NEWROUTE) {
  return {type, flags, 0, 0, routePayload(header, attributes)};
}

// A main-table route to 10.0.<n>.0/24, told apart by its destination.
ScriptedMessage mainRoute(std::uint8_t n, std::uint16_t flags = NLM_F_MULTI) {
  // A caller's flags replace the default instead of adding to it, so a test that marks a reply as
  // interrupted has to pass NLM_F_MULTI again.
  return reply({.destinationLength = 24}, attribute(RTA_DST, {10, 0, n, 0}), flags);
}

// Holds the script of the latest dump after listRoutes has returned, so that a test can look at
// the requests sent and at the replies left unread.
class RouteDumpTest : public ::testing::Test {
 protected:
  using Reply = std::vector<std::vector<ScriptedMessage>>;

  // `datagrams` answer each of `attempts` requests.
  QueryResult<std::vector<RouteInfo>> dump(const Reply& datagrams, int attempts = 1) {
    // Repeats the same datagrams once per attempt, so a retried request meets the same replies as
    // the first. A script from an earlier dump is dropped here.
    script_ = test::scriptForAttempts(std::vector<Reply>(attempts, datagrams));
    // The request's sequence number differs from dump to dump, so it is saved for the test that
    // compares the sent bytes.
    sequence_ = script_->firstSequence;
    return listRoutes(test::scriptedOpener(script_));
  }

  static std::vector<std::uint8_t> thirdBytes(const std::vector<RouteInfo>& routes) {
    std::vector<std::uint8_t> tags;
    // Uses at() so that a destination under three bytes throws and fails the test instead of being
    // read past its end.
    for (const auto& r : routes) tags.push_back(r.destination.at(2));
    return tags;
  }

  std::shared_ptr<TransportScript> script_ = std::make_shared<TransportScript>();
  std::uint32_t sequence_ = 0;  // of the latest dump's request
};

TEST_F(RouteDumpTest, SendsTheDumpRequest) {
  // The result is dropped, since only the request matters here. The done message ends the dump at
  // once, so no second request should follow.
  dump({{doneMessage()}});
  // The length is 16 bytes of nlmsghdr plus 12 of rtmsg, 28 in all. Type 26 is RTM_GETROUTE, and
  // the bytes 0x01, 0x03 are the flags 0x0301, NLM_F_REQUEST with NLM_F_DUMP, in little-endian
  // order. Byte 16 is the family, AF_INET. The table byte stays 0, so the kernel is asked for all
  // tables and the choice of the main one is left to listRoutes.
  Buffer expected = {28, 0, 0, 0, 26, 0, 0x01, 0x03, 0, 0, 0, 0, 0, 0,
                     0,  0, 2, 0, 0,  0, 0,    0,    0, 0, 0, 0, 0, 0};
  // Bytes 8 to 11 are nlmsg_seq. They are copied in host byte order, as netlink carries them.
  std::memcpy(expected.data() + 8, &sequence_, 4);
  // ElementsAre with one element also proves that exactly one request went out.
  EXPECT_THAT(script_->sent, ElementsAre(expected));
}

TEST_F(RouteDumpTest, EmptyMainTable) {
  // Table 255 is the local table, not the main one (254). Skipping the only route must give
  // success with no records, not an error.
  const auto result = dump({{reply({.table = 255}, {}), doneMessage()}});
  EXPECT_FALSE(result.error.failed());
  EXPECT_THAT(result.records, IsEmpty());
}

// Only the header bytes choose: a skipped reply is never decoded, so a
// broken one cannot fail the dump; a kept one is kept whatever its message
// type or RTA_TABLE.
TEST_F(RouteDumpTest, KeepsMainTableIpv4RoutesInOrder) {
  // Only replies tagged 1 to 4 may come back. The four broken ones differ from a main-table route
  // in family, the cloned flag or the table, and would fail the dump with EINVAL if decoded. The
  // route tagged 9 has 252 (RT_TABLE_COMPAT) in its header and is skipped, while the one tagged 2
  // carries the same RTA_TABLE of 1000 under a main-table header and is kept. The RTM_DELROUTE
  // reply is the one tagged 3.
  const auto result = dump({
      {mainRoute(1), reply({.family = AF_INET6}, kBrokenAttribute),
       reply({.flags = RTM_F_CLONED}, kBrokenAttribute), reply({.table = 255}, kBrokenAttribute),
       reply({.table = 100}, kBrokenAttribute),
       reply({.destinationLength = 24, .table = 252},
             joined({attribute(RTA_DST, {10, 0, 9, 0}), u32Attribute(RTA_TABLE, 1000)}))},
      {reply({.destinationLength = 24},
             joined({attribute(RTA_DST, {10, 0, 2, 0}), u32Attribute(RTA_TABLE, 1000)})),
       reply({.destinationLength = 24}, attribute(RTA_DST, {10, 0, 3, 0}), NLM_F_MULTI,
             RTM_DELROUTE),
       mainRoute(4), doneMessage()},
  });
  ASSERT_FALSE(result.error.failed()) << result.error.text();
  // The routes come from two datagrams, so this also checks that order holds from one to the next.
  EXPECT_THAT(thirdBytes(result.records), ElementsAre(1, 2, 3, 4));
}

TEST_F(RouteDumpTest, ReturnsDecodedFields) {
  const auto result =
      dump({{reply({}, joined({attribute(RTA_GATEWAY, kGateway), u32Attribute(RTA_OIF, 2)})),
             doneMessage()}});
  // Must stop the test when it fails, because records[0] below would be undefined on an empty
  // vector.
  ASSERT_EQ(result.records.size(), 1u);
  expectRoute(
      result.records[0],
      route(
          {.destination = {0, 0, 0, 0}, .prefixLength = 0, .gateway = kGateway, .outputIndex = 2}));
}

TEST_F(RouteDumpTest, MalformedRouteAfterGoodOnesEmptiesTheResult) {
  // The fault comes in the second datagram, when two routes have already been gathered, and a good
  // route follows it. Neither side may survive: the records must be empty, not cut off at the
  // fault.
  const auto result = dump(
      {{mainRoute(1), mainRoute(2)}, {reply({}, kBrokenAttribute), mainRoute(3), doneMessage()}});
  EXPECT_EQ(result.error.kind, QueryErrorKind::SystemError);
  EXPECT_EQ(result.error.errorNumber, EINVAL);
  EXPECT_THAT(result.records, IsEmpty());
}

TEST_F(RouteDumpTest, ShortPayloadFailsRatherThanBeingSkipped) {
  // The family is not IPv4, so at full length this reply would be skipped without an error.
  auto shortReply = reply({.family = AF_INET6}, {});
  // One byte less than the 12 of rtmsg. The family byte is still there, but the header is read as
  // a whole or not at all, so the reply cannot be ruled out and fails in decodeRoute.
  shortReply.payload.resize(11);
  const auto result = dump({{mainRoute(1), shortReply, doneMessage()}});
  EXPECT_EQ(result.error.kind, QueryErrorKind::SystemError);
  EXPECT_EQ(result.error.errorNumber, EINVAL);
  EXPECT_THAT(result.records, IsEmpty());
}

// Once a route has failed the consumer wants no more, so a later fault is
// never seen; the exchange still reads the dump to its end.
TEST_F(RouteDumpTest, FirstDecodingFailureCounts) {
  // The two bad routes fail with different kinds, ProtocolError for the RTA_VIA of family 7 and
  // SystemError for the broken list, so the kind shows which one was reported.
  const auto result = dump(
      {{reply({}, via(7, kGateway)), reply({}, kBrokenAttribute)}, {mainRoute(1), doneMessage()}});
  EXPECT_EQ(result.error.kind, QueryErrorKind::ProtocolError);
  EXPECT_THAT(result.records, IsEmpty());
  // An empty queue shows that the second datagram was read too, although the failure was already
  // known from the first.
  EXPECT_TRUE(script_->receives.empty());
}

TEST_F(RouteDumpTest, EveryAttemptInterruptedReturnsNoRoutes) {
  // A single reply with NLM_F_DUMP_INTR spoils the whole dump, even though the routes decode and
  // the done message arrives. The script holds kExchangeAttempts copies, so no attempt gets an
  // undisturbed answer.
  const auto result =
      dump({{mainRoute(1), mainRoute(2, NLM_F_MULTI | NLM_F_DUMP_INTR), doneMessage()}},
           kExchangeAttempts);
  EXPECT_EQ(result.error.kind, QueryErrorKind::DumpInterrupted);
  EXPECT_THAT(result.records, IsEmpty());
}

TEST_F(RouteDumpTest, DecodingFailureOutranksInterruption) {
  // The interrupted reply decodes well and the fault sits in the next one, so both conditions hold
  // in the same dump. EINVAL must win over DumpInterrupted. Replies for all attempts are scripted,
  // so the outcome cannot come from a script that ran out.
  const auto result = dump(
      {{mainRoute(1, NLM_F_MULTI | NLM_F_DUMP_INTR), reply({}, kBrokenAttribute), doneMessage()}},
      kExchangeAttempts);
  EXPECT_EQ(result.error.kind, QueryErrorKind::SystemError);
  EXPECT_EQ(result.error.errorNumber, EINVAL);
  EXPECT_THAT(result.records, IsEmpty());
}

TEST_F(RouteDumpTest, ExchangeFailureOutranksDecodingFailure) {
  // The decoding fault arrives first and the kernel's error only in the next datagram, so the
  // later failure has to replace the earlier one. Both are SystemError, which leaves the error
  // number to tell them apart: ENOBUFS, not EINVAL. Netlink sends it negated, hence the minus sign
  // here and the positive value below.
  const auto result =
      dump({{mainRoute(1), reply({}, kBrokenAttribute)}, {statusMessage(NLMSG_ERROR, -ENOBUFS)}});
  EXPECT_EQ(result.error.kind, QueryErrorKind::SystemError);
  EXPECT_EQ(result.error.errorNumber, ENOBUFS);
  EXPECT_THAT(result.records, IsEmpty());
}

TEST_F(RouteDumpTest, ExchangeFailureAfterGoodRoutesReturnsNoRoutes) {
  // Without a done message nobody can tell whether two routes are the whole table, so they must
  // not be returned as if they were.
  const auto result = dump({{mainRoute(1), mainRoute(2)}});  // then the kernel goes quiet
  EXPECT_EQ(result.error.kind, QueryErrorKind::SystemError);
  // EAGAIN is what a socket receive reports when its timeout runs out.
  EXPECT_EQ(result.error.errorNumber, EAGAIN);
  EXPECT_THAT(result.records, IsEmpty());
}

}  // namespace
}  // namespace vethdiag
