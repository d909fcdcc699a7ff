/*
 * Checks how IPv4 routes are requested, filtered and decoded, from a single payload up to a whole
 * dump. Two table-driven groups hand bytes straight to decodeRoute and compare the route or the
 * error, and the request tests pin the bytes and numbering of routeDumpRequest. The last group
 * runs listRoutes against a scripted transport: its fixture scripts the datagrams for each attempt
 * and keeps the script, so a test can look afterwards at what was sent and what was left unread.
 * In the dump tests a failed result holds no routes, whichever error it reports.
 */
#include "netstate/routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "netstate/route_test_payloads.h"
#include "netstate/scripted_transport.h"

namespace vethdiag {
namespace {

using namespace route_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ScriptedMessage;
using testing::TransportScript;
using Address = std::optional<Buffer>;

const Buffer kGateway = {10, 0, 0, 1};
const Buffer kSource = {10, 0, 0, 5};
const Buffer kNet = {192, 168, 7, 0};

// For the two addresses, {} means the attribute was absent, while Buffer{} means it was present
// with no bytes. EmptyGatewayAndSourceArePresent depends on that difference, so the two must not
// be swapped.
RouteInfo route(Buffer destination, std::optional<std::uint8_t> prefixLength, Address gateway,
                Address preferredSource, std::uint32_t outputIndex) {
  return {std::move(destination), prefixLength, std::move(gateway), std::move(preferredSource),
          outputIndex};
}

// Compares with EXPECT field by field, so a single run shows all the fields that differ and not
// just the first.
void expectRoute(const RouteInfo& actual, const RouteInfo& expected) {
  EXPECT_EQ(actual.destination, expected.destination);
  EXPECT_EQ(actual.prefixLength, expected.prefixLength);
  EXPECT_EQ(actual.gateway, expected.gateway);
  EXPECT_EQ(actual.preferredSource, expected.preferredSource);
  EXPECT_EQ(actual.outputIndex, expected.outputIndex);
}

// ---- Payloads that decode -------------------------------------------------

struct DecodeCase {
  std::string name;
  Buffer payload;
  RouteInfo expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name on
// failure instead of the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class RouteDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RouteDecodeTest, Decodes) {
  const auto decoded = decodeRoute(GetParam().payload);
  // Stops the case here, since the fields of a route that failed to decode would only add
  // misleading differences.
  ASSERT_FALSE(decoded.error.failed()) << decoded.error.text;
  expectRoute(decoded.records, GetParam().expected);
}

// Sixteen bytes, so a prefix length of 128 still fits and 129 does not; the cases try both.
const Buffer kIpv6Net = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Serves as a via address and also as the gateway of an IPv4 route, because gateway bytes are
// taken at any length.
const Buffer kIpv6Hop = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

INSTANTIATE_TEST_SUITE_P(
    Routes, RouteDecodeTest,
    ::testing::Values(
        DecodeCase{
            "DefaultRouteWithoutDestination",
            routePayload({}, joined({attribute(kRtaGateway, kGateway), u32Attribute(kRtaOif, 2)})),
            route({0, 0, 0, 0}, 0, kGateway, {}, 2)},
        DecodeCase{"PrefixRoute",
                   routePayload({.destinationLength = 24},
                                joined({attribute(kRtaDst, kNet), u32Attribute(kRtaOif, 3),
                                        attribute(kRtaPrefsrc, kSource)})),
                   route(kNet, 24, {}, kSource, 3)},
        DecodeCase{"HostRouteOfFullWidth",
                   routePayload({.destinationLength = 32}, attribute(kRtaDst, kGateway)),
                   route(kGateway, 32, {}, {}, 0)},
        DecodeCase{"PrefixLongerThanFourByteDestination",
                   routePayload({.destinationLength = 33}, attribute(kRtaDst, kNet)),
                   route(kNet, std::nullopt, {}, {}, 0)},
        DecodeCase{"PrefixLongerThanDefaultDestination",
                   routePayload({.destinationLength = 33}, {}),
                   route({0, 0, 0, 0}, std::nullopt, {}, {}, 0)},
        DecodeCase{"SixteenByteDestinationOfFullWidth",
                   routePayload({.destinationLength = 128}, attribute(kRtaDst, kIpv6Net)),
                   route(kIpv6Net, 128, {}, {}, 0)},
        DecodeCase{"PrefixLongerThanSixteenByteDestination",
                   routePayload({.destinationLength = 129}, attribute(kRtaDst, kIpv6Net)),
                   route(kIpv6Net, std::nullopt, {}, {}, 0)},
        DecodeCase{"DestinationOfNeitherFourNorSixteenBytes",
                   routePayload({}, attribute(kRtaDst, {10, 0, 0, 0, 0})),
                   route({10, 0, 0, 0, 0}, std::nullopt, {}, {}, 0)},
        DecodeCase{"EmptyDestination", routePayload({}, attribute(kRtaDst, {})),
                   route({}, std::nullopt, {}, {}, 0)},
        DecodeCase{
            "EmptyGatewayAndSourceArePresent",
            routePayload({}, joined({attribute(kRtaGateway, {}), attribute(kRtaPrefsrc, {})})),
            route({0, 0, 0, 0}, 0, Buffer{}, Buffer{}, 0)},
        DecodeCase{"GatewayOfAnyLength", routePayload({}, attribute(kRtaGateway, kIpv6Hop)),
                   route({0, 0, 0, 0}, 0, kIpv6Hop, {}, 0)},
        DecodeCase{"LastOccurrenceWins",
                   routePayload({.destinationLength = 24},
                                joined({attribute(kRtaDst, {1, 2, 3, 0}), attribute(kRtaDst, kNet),
                                        attribute(kRtaGateway, {1, 1, 1, 1}),
                                        attribute(kRtaGateway, kGateway),
                                        attribute(kRtaPrefsrc, {2, 2, 2, 2}),
                                        attribute(kRtaPrefsrc, kSource), u32Attribute(kRtaOif, 7),
                                        u32Attribute(kRtaOif, 8)})),
                   route(kNet, 24, kGateway, kSource, 8)},
        DecodeCase{"ThirtyTwoBitValuesFromTheirFirstFourBytes",
                   routePayload({}, attribute(kRtaOif, {9, 0, 0, 0, 0xff, 0xff, 0xff, 0xff})),
                   route({0, 0, 0, 0}, 0, {}, {}, 9)},
        DecodeCase{
            "UnreportedThirtyTwoBitAttributes",
            routePayload({}, joined({u32Attribute(kRtaIif, 1), u32Attribute(kRtaPriority, 100),
                                     u32Attribute(kRtaFlow, 3), u32Attribute(kRtaTable, 1000)})),
            route({0, 0, 0, 0}, 0, {}, {}, 0)},
        // RTA_SRC, RTA_NEWDST (19) and the types nothing here reads, with values
        // too short for anything: passed over unread.
        DecodeCase{
            "IgnoredAttributes",
            routePayload({},
                         joined({attribute(0, {1}), attribute(2, {1}), attribute(10, {1}),
                                 attribute(12, {1}), attribute(13, {1}), attribute(14, {1}),
                                 attribute(16, {1}), attribute(17, {1}), attribute(19, {1}),
                                 attribute(20, {1}), attribute(23, {1}), attribute(0x8001, {1})})),
            route({0, 0, 0, 0}, 0, {}, {}, 0)},
        DecodeCase{"BlackholeWithoutGatewayOrInterface", routePayload({}, {}),
                   route({0, 0, 0, 0}, 0, {}, {}, 0)},
        DecodeCase{"AttributeRemainderUnderFourBytesIgnored",
                   routePayload({}, joined({u32Attribute(kRtaOif, 4), {1, 2, 3}})),
                   route({0, 0, 0, 0}, 0, {}, {}, 4)},
        DecodeCase{"ViaOfSixBytesFillsNoGateway",
                   routePayload({}, joined({via(kInet, kGateway), u32Attribute(kRtaOif, 2)})),
                   route({0, 0, 0, 0}, 0, {}, {}, 2)},
        DecodeCase{"ViaOfEighteenBytes", routePayload({}, via(kInet6, kIpv6Hop)),
                   route({0, 0, 0, 0}, 0, {}, {}, 0)},
        DecodeCase{"ViaLongerThanItsFamilyNeeds", routePayload({}, via(kInet, {10, 0, 0, 1, 0, 0})),
                   route({0, 0, 0, 0}, 0, {}, {}, 0)},
        DecodeCase{"Metrics",
                   routePayload({}, attribute(kRtaMetrics,
                                              joined({u32Attribute(2, 1400), u32Attribute(8, 10),
                                                      attribute(16, text("cubic"))}))),
                   route({0, 0, 0, 0}, 0, {}, {}, 0)},
        DecodeCase{
            "MultipathFeedsNeitherGatewayNorInterface",
            routePayload({}, attribute(kRtaMultipath,
                                       joined({nextHop(attribute(kRtaGateway, kGateway), 2),
                                               nextHop(joined({attribute(kRtaGateway, kSource),
                                                               u32Attribute(kRtaFlow, 1)}),
                                                       3)}))),
            route({0, 0, 0, 0}, 0, {}, {}, 0)},
        // A hop's gateway and other attributes are not examined, whatever their
        // length; only RTA_VIA and an MPLS encapsulation are.
        DecodeCase{"NextHopAttributesPassedOver",
                   routePayload({}, attribute(kRtaMultipath,
                                              joined({nextHop({}),
                                                      nextHop(joined({attribute(kRtaGateway, {1}),
                                                                      attribute(kRtaOif, {1}),
                                                                      attribute(19, {1})})),
                                                      nextHop(via(kInet6, kIpv6Hop))}))),
                   route({0, 0, 0, 0}, 0, {}, {}, 0)}),
    [](const auto& info) { return info.param.name; });

// ---- Payloads that fail -------------------------------------------------

struct FailCase {
  std::string name;
  Buffer payload;
  QueryErrorKind kind;
  std::string text;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class RouteFailureTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(RouteFailureTest, FailsWithItsFault) {
  const auto decoded = decodeRoute(GetParam().payload);
  EXPECT_EQ(decoded.error.kind, GetParam().kind);
  EXPECT_EQ(decoded.error.text, GetParam().text);
  // The SystemError cases are all built by invalid, and 22 is the number that belongs to its text
  // "invalid argument".
  if (GetParam().kind == QueryErrorKind::SystemError) {
    EXPECT_EQ(decoded.error.errorNumber, 22);
  }
}

FailCase invalid(std::string name, Buffer payload) {
  return {std::move(name), std::move(payload), QueryErrorKind::SystemError, "invalid argument"};
}

// Takes the whole text, prefix included, because kLackOfBytes is reported without the "decoding
// failed: " that the other protocol errors have.
FailCase protocol(std::string name, Buffer payload, std::string text) {
  return {std::move(name), std::move(payload), QueryErrorKind::ProtocolError, std::move(text)};
}

// The hop bytes go in as given, so a case can stop in the middle of a hop or give it a false
// length.
Buffer withMultipath(const Buffer& hops) {
  return routePayload({}, attribute(kRtaMultipath, hops));
}
Buffer withMetrics(const Buffer& metrics) {
  return routePayload({}, attribute(kRtaMetrics, metrics));
}

// Expected when the multipath ends before a hop does: too few bytes for the 8-byte hop header, or
// a hop length past the end. rawNextHop(16) followed by 4 bytes claims 16 and has 12. Leftover
// bytes count as well, so {8, 0, 0} after a good hop fails, while a remainder of three bytes after
// the route's own attributes is ignored.
const std::string kLackOfBytes = "lack of bytes";

// Several cases pin which check comes first. A via needs 6 bytes, 2 of family and 4 of address,
// before its family is judged: family 7 with 5 bytes is too small, and with 6 it is unknown. An
// IPv6 via needs 2 + 16 = 18, so 17 fails. A hop length under 8 has its own text; a length of 0
// would keep a walk over the hops on the same spot. Attributes are taken in order, so the last
// case reports the via and not the short interface behind it.
INSTANTIATE_TEST_SUITE_P(
    Routes, RouteFailureTest,
    ::testing::Values(
        invalid("PayloadUnderRtmsg", Buffer(11, 0)),
        invalid("AttributeBeyondPayload",
                routePayload({},
                             joined({u32Attribute(kRtaOif, 2), rawAttribute(12, kRtaDst, kNet)}))),
        invalid("AttributeLengthUnderHeader",
                routePayload({}, rawAttribute(3, kRtaDst, {0, 0, 0, 0}))),
        invalid("ShortOutputInterface", routePayload({}, attribute(kRtaOif, {1, 0, 0}))),
        invalid("ShortInputInterface", routePayload({}, attribute(kRtaIif, {1}))),
        invalid("ShortPriority", routePayload({}, attribute(kRtaPriority, {1, 0}))),
        invalid("ShortFlow", routePayload({}, attribute(kRtaFlow, {}))),
        invalid("ShortTable", routePayload({}, attribute(kRtaTable, {1, 0, 0}))),
        invalid("MalformedMetrics", withMetrics(rawAttribute(9, 2, {1, 0, 0, 0}))),
        invalid("ShortMetric", withMetrics(attribute(2, {1, 0}))),
        invalid("CongestionControlWithoutTerminator", withMetrics(attribute(16, {'b', 'b', 'r'}))),
        invalid("EmptyCongestionControl", withMetrics(attribute(16, {}))),
        protocol("MultipathUnderOneHeader", withMultipath({12, 0, 0, 0}), kLackOfBytes),
        protocol("NextHopBeyondMultipath", withMultipath(joined({rawNextHop(16), {0, 0, 0, 0}})),
                 kLackOfBytes),
        protocol("TruncatedSecondNextHop", withMultipath(joined({nextHop({}), {8, 0, 0}})),
                 kLackOfBytes),
        protocol("NextHopLengthUnderHeader", withMultipath(joined({rawNextHop(4), rawNextHop(4)})),
                 "decoding failed: next hop length 4 is shorter than its 8-byte header"),
        protocol("NextHopLengthZero", withMultipath(rawNextHop(0)),
                 "decoding failed: next hop length 0 is shorter than its 8-byte header"),
        invalid("MalformedNextHopAttributes",
                withMultipath(joined({rawNextHop(16), rawAttribute(12, kRtaGateway, kGateway)}))),
        protocol("NextHopViaTooSmall", withMultipath(nextHop(via(kInet, {10, 0, 0}))),
                 "decoding failed: buffer too small (5 bytes)"),
        protocol("NextHopViaOfUnknownFamily", withMultipath(nextHop(via(7, {1, 2, 3, 4}))),
                 "decoding failed: address family 7 unknown"),
        protocol("ViaOfFiveBytes", routePayload({}, via(kInet, {10, 0, 0})),
                 "decoding failed: buffer too small (5 bytes)"),
        protocol("EmptyVia", routePayload({}, attribute(kRtaVia, {})),
                 "decoding failed: buffer too small (0 bytes)"),
        protocol("Ipv6ViaOfSeventeenBytes",
                 routePayload({}, via(kInet6, Buffer(kIpv6Hop.begin(), kIpv6Hop.end() - 1))),
                 "decoding failed: buffer too small (17 bytes)"),
        protocol("ViaOfFamilySeven", routePayload({}, via(7, kGateway)),
                 "decoding failed: address family 7 unknown"),
        protocol("ShortViaOfUnknownFamily", routePayload({}, via(7, {1, 2, 3})),
                 "decoding failed: buffer too small (5 bytes)"),
        protocol("FirstFaultOfTheRouteCounts",
                 routePayload({}, joined({via(7, kGateway), attribute(kRtaOif, {1})})),
                 "decoding failed: address family 7 unknown")),
    [](const auto& info) { return info.param.name; });

// ---- The request -----------------------------------------------------------

TEST(RouteRequestTest, Bytes) {
  // Kept in a variable because each call takes a new sequence number; a second call would not
  // match the bytes compared below.
  const auto request = routeDumpRequest();
  // The length 28 is the 16-byte netlink header plus 12 bytes of rtmsg. Type 26 is RTM_GETROUTE,
  // and the bytes 0x01, 0x03 are the flags 0x0301 in little-endian order: NLM_F_REQUEST together
  // with NLM_F_DUMP.
  Buffer expected = {
      28, 0, 0, 0, 26, 0, 0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 0,  // header, sequence patched below
      2,  0, 0, 0, 0,  0, 0,    0,    0, 0, 0, 0,              // rtmsg: AF_INET, every table
  };
  // The sequence number sits at offset 8, after 4 bytes of length, 2 of type and 2 of flags.
  std::memcpy(expected.data() + 8, &request.sequence, 4);
  EXPECT_EQ(encodeRequest(request), expected);
}

// Netlink replies carry the sequence number of their request, so two requests must not share one.
// The comparison holds only while nothing else takes a number between the two calls.
TEST(RouteRequestTest, TakesTheNextSequenceNumber) {
  const auto first = routeDumpRequest().sequence;
  EXPECT_EQ(routeDumpRequest().sequence, first + 1);
}

// ---- The dump --------------------------------------------------------------

constexpr std::uint16_t kNewRoute = 24;
constexpr std::uint16_t kDelRoute = 25;
// Values as netlink puts them on the wire: NLMSG_ERROR and NLMSG_DONE are message types,
// NLM_F_MULTI and NLM_F_DUMP_INTR are header flags.
constexpr std::uint16_t kError = 2;
constexpr std::uint16_t kDone = 3;
constexpr std::uint16_t kMulti = 0x2;
// The kernel sets this flag when the table changed while it was being dumped, so the routes read
// may not belong together.
constexpr std::uint16_t kInterrupted = 0x10;

// An attribute whose rta_len runs past the payload.
const Buffer kBrokenAttribute = rawAttribute(40, kRtaDst, kNet);

// The defaults make one part of a multi-part answer that holds a new route. The attributes go in
// unchecked behind a well-formed rtmsg, so a reply can be broken in its attributes and still have
// header bytes that select or skip it.
ScriptedMessage reply(const Header& header, const Buffer& attributes, std::uint16_t flags = kMulti,
                      std::uint16_t type = kNewRoute) {
  return {type, flags, 0, 0, routePayload(header, attributes)};
}

// A main-table route to 10.0.<n>.0/24, told apart by its destination.
ScriptedMessage mainRoute(std::uint8_t n, std::uint16_t flags = kMulti) {
  return reply({.destinationLength = 24}, attribute(kRtaDst, {10, 0, n, 0}), flags);
}

// Ends a dump. Until it or an error arrives, the exchange goes on asking for the next datagram.
ScriptedMessage done(std::uint16_t flags = kMulti) { return {kDone, flags, 0, 0, {}}; }

class RouteDumpTest : public ::testing::Test {
 protected:
  using Reply = std::vector<std::vector<ScriptedMessage>>;

  // `datagrams` answer each of `attempts` requests.
  QueryResult<std::vector<RouteInfo>> dump(const Reply& datagrams, int attempts = 1) {
    // Each attempt gets the same datagrams. The new script replaces that of an earlier call, so
    // what a test reads from script_ belongs to the latest dump only.
    script_ = testing::scriptForAttempts(std::vector<Reply>(attempts, datagrams));
    sequence_ = script_->firstSequence;
    return listRoutes(testing::scriptedOpener(script_));
  }

  // Reduces routes to the number that mainRoute puts in the third byte of the destination, which
  // makes order and selection easy to compare. at(2) throws on a destination of under three bytes,
  // so a wrong route fails the test instead of reading past its end.
  static std::vector<std::uint8_t> thirdBytes(const std::vector<RouteInfo>& routes) {
    std::vector<std::uint8_t> tags;
    for (const auto& r : routes) tags.push_back(r.destination.at(2));
    return tags;
  }

  // Starts as an empty script, so the pointer is not null before the first dump.
  std::shared_ptr<TransportScript> script_ = std::make_shared<TransportScript>();
  std::uint32_t sequence_ = 0;  // of the latest dump's request
};

// The end marker alone completes the exchange, so the one datagram sent must be the request.
// ElementsAre with a single element also fails if a second request goes out.
TEST_F(RouteDumpTest, SendsTheDumpRequest) {
  dump({{done()}});
  Buffer expected = {28, 0, 0, 0, 26, 0, 0x01, 0x03, 0, 0, 0, 0, 0, 0,
                     0,  0, 2, 0, 0,  0, 0,    0,    0, 0, 0, 0, 0, 0};
  std::memcpy(expected.data() + 8, &sequence_, 4);
  EXPECT_THAT(script_->sent, ElementsAre(expected));
}

// The only route is in table 255, so it is skipped. A table without matching routes is a success
// with no records, not an error.
TEST_F(RouteDumpTest, EmptyMainTable) {
  const auto result = dump({{reply({.table = 255}, {}), done()}});
  EXPECT_FALSE(result.error.failed());
  EXPECT_THAT(result.records, IsEmpty());
}

// Only the header bytes choose: a skipped reply is never decoded, so a
// broken one cannot fail the dump; a kept one is kept whatever its message
// type or RTA_TABLE.
TEST_F(RouteDumpTest, KeepsMainTableIpv4RoutesInOrder) {
  const auto result = dump({
      {mainRoute(1), reply({.family = kInet6}, kBrokenAttribute),
       reply({.flags = kCloned}, kBrokenAttribute), reply({.table = 255}, kBrokenAttribute),
       reply({.table = 100}, kBrokenAttribute),
       reply({.destinationLength = 24, .table = 252},
             joined({attribute(kRtaDst, {10, 0, 9, 0}), u32Attribute(kRtaTable, 1000)}))},
      {reply({.destinationLength = 24},
             joined({attribute(kRtaDst, {10, 0, 2, 0}), u32Attribute(kRtaTable, 1000)})),
       reply({.destinationLength = 24}, attribute(kRtaDst, {10, 0, 3, 0}), kMulti, kDelRoute),
       mainRoute(4), done()},
  });
  ASSERT_FALSE(result.error.failed()) << result.error.text;
  // The order runs across both datagrams. 9 is missing because its header names table 252,
  // although its attributes are good. 2 also carries RTA_TABLE 1000 but stays, since its header
  // names the main table, and 3 stays although its message type is kDelRoute.
  EXPECT_THAT(thirdBytes(result.records), ElementsAre(1, 2, 3, 4));
}

TEST_F(RouteDumpTest, ReturnsDecodedFields) {
  const auto result = dump(
      {{reply({}, joined({attribute(kRtaGateway, kGateway), u32Attribute(kRtaOif, 2)})), done()}});
  // Must stop the test on a wrong count, because the next line reads the first record.
  ASSERT_EQ(result.records.size(), 1u);
  expectRoute(result.records[0], route({0, 0, 0, 0}, 0, kGateway, {}, 2));
}

// Routes 1 and 2 are already decoded when the broken one arrives in the next datagram. They are
// dropped with it, and route 3 behind it does not bring the result back.
TEST_F(RouteDumpTest, MalformedRouteAfterGoodOnesEmptiesTheResult) {
  const auto result =
      dump({{mainRoute(1), mainRoute(2)}, {reply({}, kBrokenAttribute), mainRoute(3), done()}});
  EXPECT_EQ(result.error.kind, QueryErrorKind::SystemError);
  EXPECT_EQ(result.error.errorNumber, 22);
  EXPECT_EQ(result.error.text, "invalid argument");
  EXPECT_THAT(result.records, IsEmpty());
}

TEST_F(RouteDumpTest, ShortPayloadFailsRatherThanBeingSkipped) {
  auto shortReply = reply({.family = kInet6}, {});
  // One byte less than the 12 of rtmsg. With a whole header this IPv6 reply would be skipped, so
  // the failure shows that the length is checked before the header bytes are used to choose.
  shortReply.payload.resize(11);
  const auto result = dump({{mainRoute(1), shortReply, done()}});
  EXPECT_EQ(result.error.text, "invalid argument");
  EXPECT_THAT(result.records, IsEmpty());
}

// Once a route has failed the consumer wants no more, so a later fault is
// never seen; the exchange still reads the dump to its end.
TEST_F(RouteDumpTest, FirstDecodingFailureCounts) {
  const auto result =
      dump({{reply({}, via(7, kGateway)), reply({}, kBrokenAttribute)}, {mainRoute(1), done()}});
  EXPECT_EQ(result.error.kind, QueryErrorKind::ProtocolError);
  EXPECT_EQ(result.error.text, "decoding failed: address family 7 unknown");
  EXPECT_THAT(result.records, IsEmpty());
  // Nothing is left in the script, so the second datagram was read although the very first message
  // had already failed. Unread datagrams would otherwise remain in the stream for whatever is
  // received next.
  EXPECT_TRUE(script_->receives.empty());
}

// The flag on one message is enough to spoil a whole attempt, although route 1 and the end marker
// lack it. The script answers kQueryAttempts requests alike, so no attempt can succeed and the
// error comes back with no partial list.
TEST_F(RouteDumpTest, EveryAttemptInterruptedReturnsNoRoutes) {
  const auto result =
      dump({{mainRoute(1), mainRoute(2, kMulti | kInterrupted), done()}}, kQueryAttempts);
  EXPECT_EQ(result.error.kind, QueryErrorKind::DumpInterrupted);
  EXPECT_EQ(result.error.text, "results may be incomplete or inconsistent");
  EXPECT_THAT(result.records, IsEmpty());
}

// The flag comes before the broken route, yet the route's error is returned, so the order of
// arrival does not decide between the two.
TEST_F(RouteDumpTest, DecodingFailureOutranksInterruption) {
  const auto result = dump(
      {{mainRoute(1, kMulti | kInterrupted), reply({}, kBrokenAttribute), done()}}, kQueryAttempts);
  EXPECT_EQ(result.error.text, "invalid argument");
  EXPECT_THAT(result.records, IsEmpty());
}

// The broken route comes first and would give error 22, but the error message that ends the
// exchange wins. The kernel sends the status as a negative number, so -105 is reported as 105.
TEST_F(RouteDumpTest, ExchangeFailureOutranksDecodingFailure) {
  const auto result = dump({{mainRoute(1), reply({}, kBrokenAttribute)},
                            {{kError, 0, 0, 0, testing::statusPayload(-105)}}});
  EXPECT_EQ(result.error.kind, QueryErrorKind::SystemError);
  EXPECT_EQ(result.error.errorNumber, 105);
  EXPECT_EQ(result.error.text, "no buffer space available");
  EXPECT_THAT(result.records, IsEmpty());
}

TEST_F(RouteDumpTest, ExchangeFailureAfterGoodRoutesReturnsNoRoutes) {
  const auto result = dump({{mainRoute(1), mainRoute(2)}});  // then the kernel goes quiet
  EXPECT_EQ(result.error.kind, QueryErrorKind::SystemError);
  // With no end marker in the script the exchange runs out of datagrams and ends in 11, which is
  // EAGAIN on Linux. The two good routes are dropped because the list may be incomplete.
  EXPECT_EQ(result.error.errorNumber, 11);
  EXPECT_THAT(result.records, IsEmpty());
}

}  // namespace
}  // namespace vethdiag
