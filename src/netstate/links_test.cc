/*
 * Tests link decoding, the request bytes and the two link queries, with the kernel replaced by
 * scripted replies. Small builders turn names, numbers and addresses into attributes, linkPayload
 * puts them behind an ifinfomsg, and newLink, done and status make the messages of a script.
 * Tables of named cases then drive decodeLink, listLinks and findLinkByIndex, and for the two
 * queries they also fix how many transports must have been closed.
 */
#include "netstate/links.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include "netstate/addresses.h"
#include "netstate/attributes.h"
#include "netstate/scripted_transport.h"

namespace vethdiag {
namespace {

using testing::ScriptedMessage;
using testing::TransportScript;
using Buffer = std::vector<std::uint8_t>;

constexpr std::uint16_t kNewLink = 16;
constexpr std::uint16_t kDelLink = 17;
constexpr std::uint16_t kError = 2;
constexpr std::uint16_t kDone = 3;
constexpr std::uint16_t kMulti = 0x2;
constexpr std::uint16_t kInterrupted = 0x10;
constexpr std::uint32_t kUp = 0x1;
constexpr std::uint32_t kRunning = 0x40;

// Adds no padding of its own: each part but the last has to end on a 4-byte boundary, which
// attribute() provides.
Buffer joined(std::initializer_list<Buffer> parts) {
  Buffer out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Buffer attribute(std::uint16_t type, const Buffer& value) {
  Buffer out;
  appendAttribute(out, type, value);
  return out;
}

Buffer u32Attribute(std::uint16_t type, std::uint32_t value) {
  Buffer out;
  appendAttributeU32(out, type, value);
  return out;
}

Buffer text(std::string_view s) {
  Buffer out(s.begin(), s.end());
  out.push_back(0);
  return out;
}

// The numbers are the IFLA_ types that links.cc reads: 3 name, 1 hardware address, 4 MTU, 5 parent
// index, 37 network namespace id and 18 link info.
Buffer ifname(std::string_view name) { return attribute(3, text(name)); }
Buffer mac(const Buffer& bytes) { return attribute(1, bytes); }
Buffer mtu(std::uint32_t value) { return u32Attribute(4, value); }
Buffer parent(std::uint32_t index) { return u32Attribute(5, index); }
// The cast keeps the bits, so -2 travels as 0xfffffffe and must come back negative.
Buffer netnsId(std::int32_t id) { return u32Attribute(37, static_cast<std::uint32_t>(id)); }
Buffer linkInfo(const Buffer& nested) { return attribute(18, nested); }
// Type 1 means the kind only when nested in linkInfo(); at the top level it would be a hardware
// address, as in mac().
Buffer kind(std::string_view name) { return attribute(1, text(name)); }

// ifinfomsg (Ethernet type, every change bit set) followed by attributes.
Buffer linkPayload(std::int32_t index, std::uint32_t flags, const Buffer& attributes) {
  // Two zero bytes and the 16-bit type put the index at offset 4, the flags at 8 and the change
  // mask at 12, 16 bytes in all.
  Buffer out = {0, 0};
  appendValue(out, std::uint16_t{1});
  appendValue(out, index);
  appendValue(out, flags);
  appendValue(out, std::uint32_t{0xffffffff});
  out.insert(out.end(), attributes.begin(), attributes.end());
  return out;
}

// The tuple compares LinkInfo field by field. It holds references, so the link has to outlive it.
auto fieldsOf(const LinkInfo& link) {
  return std::tie(link.name, link.index, link.parentIndex, link.hardwareAddress, link.mtu,
                  link.flags, link.kind, link.linkNetnsId);
}

// The values are matched to LinkInfo's fields by position. "device" is the kind expected when no
// IFLA_INFO_KIND arrives.
LinkInfo expectedLink(std::string name, std::int32_t index, std::uint32_t flags,
                      Buffer hardwareAddress, std::uint32_t mtu, std::string kind = "device",
                      std::uint32_t parentIndex = 0, std::optional<std::int32_t> netnsId = {}) {
  return {std::move(name), index,           parentIndex, std::move(hardwareAddress), mtu,
          flags,           std::move(kind), netnsId};
}

const Buffer kMac = {0x02, 0xfc, 0, 0, 0, 0x01};

struct DecodeCase {
  std::string name;
  Buffer payload;
  LinkInfo expected;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeLinkTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeLinkTest, FillsTheFields) {
  const auto result = decodeLink(GetParam().payload);
  ASSERT_FALSE(result.error.failed()) << result.error.text;
  EXPECT_EQ(fieldsOf(result.records), fieldsOf(GetParam().expected));
}

// The loopback's zero address must come out empty, and a payload of the header alone is valid. For
// the veth, namespace id 0 has to stay distinct from no id at all. Type 0x8012 is 18 with a flag
// bit set and must not be read as link info, so the kind stays "device". Three bytes after the
// last attribute are too few for another header and are ignored.
INSTANTIATE_TEST_SUITE_P(
    Links, DecodeLinkTest,
    ::testing::Values(
        DecodeCase{"LoopbackZeroAddressIsEmpty",
                   linkPayload(1, kUp | kRunning | 0x8,
                               joined({ifname("lo"), mtu(65536), mac(Buffer(6, 0))})),
                   expectedLink("lo", 1, kUp | kRunning | 0x8, {}, 65536)},
        DecodeCase{"EthernetWithoutKindIsDevice",
                   linkPayload(4, kUp, joined({ifname("eth0"), mac(kMac), mtu(1400)})),
                   expectedLink("eth0", 4, kUp, kMac, 1400)},
        DecodeCase{"NothingButTheHeader", linkPayload(3, kRunning, {}),
                   expectedLink("", 3, kRunning, {}, 0)},
        DecodeCase{
            "VethWithPeerElsewhere",
            linkPayload(7, kUp,
                        joined({ifname("veth0"), mac(kMac), parent(9), netnsId(0),
                                linkInfo(joined({kind("veth"), attribute(2, Buffer(8, 1))}))})),
            expectedLink("veth0", 7, kUp, kMac, 0, "veth", 9, 0)},
        DecodeCase{"LinkInfoWithoutKindIsDevice",
                   linkPayload(2, 0, joined({ifname("x"), linkInfo(attribute(2, {1, 2, 3, 4}))})),
                   expectedLink("x", 2, 0, {}, 0)},
        DecodeCase{"NegativeNetnsId", linkPayload(5, 0, netnsId(-2)),
                   expectedLink("", 5, 0, {}, 0, "device", 0, -2)},
        DecodeCase{"TypeComparedInFull",
                   linkPayload(6, 0,
                               joined({attribute(0x8000 | 18, kind("veth")),
                                       attribute(0x8000 | 3, text("nested"))})),
                   expectedLink("", 6, 0, {}, 0)},
        DecodeCase{"UnusedAttributesOfAnyShapeIgnored",
                   linkPayload(8, 0,
                               joined({attribute(7, Buffer(3, 9)), ifname("br0"),
                                       linkInfo(kind("bridge")), attribute(23, {})})),
                   expectedLink("br0", 8, 0, {}, 0, "bridge")},
        DecodeCase{"RemainderUnderAttributeHeaderIgnored",
                   joined({linkPayload(9, 0, ifname("a")), {0, 0, 0}}),
                   expectedLink("a", 9, 0, {}, 0)}),
    [](const auto& info) { return info.param.name; });

struct MalformedCase {
  std::string name;
  Buffer payload;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedLinkTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLinkTest, IsAnInvalidArgument) {
  const auto error = decodeLink(GetParam().payload).error;
  EXPECT_EQ(error.kind, QueryErrorKind::SystemError);
  EXPECT_EQ(error.errorNumber, 22);
  EXPECT_EQ(error.text, "invalid argument");
}

// A length of 9 exceeds the 8 bytes present by one. The nested length 12 exceeds the 6 bytes of
// its nest, which are the limit even though padding follows them. The short and empty values sit
// in well-formed lists: a 2-byte MTU cannot give 32 bits, and an empty name lacks even its
// terminating zero.
INSTANTIATE_TEST_SUITE_P(
    Links, MalformedLinkTest,
    ::testing::Values(
        MalformedCase{"PayloadUnderIfinfomsg", Buffer(15, 0)},
        MalformedCase{"AttributeLengthUnderHeader", linkPayload(1, 0, {3, 0, 3, 0})},
        MalformedCase{"AttributeBeyondPayload", linkPayload(1, 0, {9, 0, 3, 0, 'l', 'o', 0, 0})},
        MalformedCase{"MalformedLinkInfo", linkPayload(1, 0, linkInfo({2, 0, 1, 0}))},
        MalformedCase{"LinkInfoKindBeyondNest", linkPayload(1, 0, linkInfo({12, 0, 1, 0, 'v', 0}))},
        MalformedCase{"ShortMtu", linkPayload(1, 0, attribute(4, {1, 2}))},
        MalformedCase{"ShortParentIndex", linkPayload(1, 0, attribute(5, {1}))},
        MalformedCase{"ShortNetnsId", linkPayload(1, 0, attribute(37, {1, 2, 3}))},
        MalformedCase{"EmptyName", linkPayload(1, 0, attribute(3, {}))},
        MalformedCase{"EmptyKind", linkPayload(1, 0, linkInfo(attribute(1, {})))}),
    [](const auto& info) { return info.param.name; });

TEST(LinkRequestTest, DumpBytes) {
  const auto request = linkDumpRequest();
  // The length 40 is 16 bytes of nlmsghdr, 16 of ifinfomsg and 8 for one 32-bit attribute; flags
  // 0x0301 ask for a dump.
  const Buffer expected = {
      40, 0, 0,  0, 18, 0, 0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 0,  // header, sequence patched below
      0,  0, 0,  0, 0,  0, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // ifinfomsg, all zero
      8,  0, 29, 0, 1,  0, 0,    0,                             // IFLA_EXT_MASK = RTEXT_FILTER_VF
  };
  auto withSequence = expected;
  std::memcpy(withSequence.data() + 8, &request.sequence, 4);
  EXPECT_EQ(encodeRequest(request), withSequence);
}

TEST(LinkRequestTest, LookupBytes) {
  const auto request = linkLookupRequest(0x01020304);
  // Flags 0x0005 ask for one link with an acknowledgement. The index 0x01020304 shows low byte
  // first at offset 20, and its four different bytes would expose a misplaced write.
  Buffer expected = {
      40, 0, 0,  0, 18, 0, 0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,  // header, sequence patched below
      0,  0, 0,  0, 4,  3, 2,    1,    0, 0, 0, 0, 0, 0, 0, 0,  // ifinfomsg with ifi_index
      8,  0, 29, 0, 1,  0, 0,    0,
  };
  std::memcpy(expected.data() + 8, &request.sequence, 4);
  EXPECT_EQ(encodeRequest(request), expected);
}

// Link and address requests draw from one counter, so the calls have to run in this order with no
// other request between them.
TEST(LinkRequestTest, EveryRequestTakesTheNextSequenceNumber) {
  const auto linkDump = linkDumpRequest().sequence;
  const auto lookup = linkLookupRequest(1).sequence;
  const auto addressDump = addressDumpRequest(2).sequence;
  EXPECT_EQ(lookup, linkDump + 1);
  EXPECT_EQ(addressDump, linkDump + 2);
}

// A scripted reply: datagrams of messages whose sequence number and port id
// are filled in for the request under test.
using Reply = testing::ScriptedReply;

ScriptedMessage newLink(std::int32_t index, std::string_view name, std::uint16_t flags = kMulti) {
  return {kNewLink, flags, 0, 0, linkPayload(index, kUp, ifname(name))};
}
ScriptedMessage done(std::uint16_t flags = kMulti) { return {kDone, flags, 0, 0, {}}; }
// The code is a negative errno, or 0 for an acknowledgement, and the same payload serves for
// kError and kDone.
ScriptedMessage status(std::uint16_t type, std::int32_t code) {
  return {type, 0, 0, 0, testing::statusPayload(code)};
}

std::vector<std::string> namesOf(const std::vector<LinkInfo>& links) {
  std::vector<std::string> names;
  for (const auto& link : links) names.push_back(link.name);
  return names;
}

struct ListCase {
  std::string name;
  Reply reply;  // to every attempt
  std::vector<std::string> names;
  QueryError error;
  int attempts = 1;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListLinksTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListLinksTest, ReturnsTheDecodedDump) {
  const auto& c = GetParam();
  auto script = testing::scriptForAttempts(std::vector<Reply>(c.attempts, c.reply));
  const auto result = listLinks(testing::scriptedOpener(script));
  EXPECT_EQ(namesOf(result.records), c.names);
  EXPECT_EQ(result.error.kind, c.error.kind);
  EXPECT_EQ(result.error.text, c.error.text);
  // A lower count would mean a missed retry or a transport left open.
  EXPECT_EQ(script->closed, c.attempts);
}

// Indexes 1, 5, 2 keep the order in which they came, without sorting, and a message of type 17 is
// passed over. The interrupted case lists each link once although every attempt delivered both.
// The undecodable case is interrupted as well: all attempts are used, yet error 22 is reported and
// "lo" is dropped. A dump can also fail in its closing message, here with -90, and then returns
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Links, ListLinksTest,
    ::testing::Values(
        ListCase{"InKernelOrder",
                 {{newLink(1, "lo"), newLink(5, "veth1")}, {newLink(2, "eth0")}, {done()}},
                 {"lo", "veth1", "eth0"},
                 {}},
        ListCase{"OnlyNewLinkMessages",
                 {{{kDelLink, kMulti, 0, 0, linkPayload(3, 0, ifname("gone"))}, newLink(1, "lo")},
                  {done()}},
                 {"lo"},
                 {}},
        ListCase{"EveryAttemptInterruptedKeepsTheLastLinks",
                 {{newLink(1, "lo", kMulti | kInterrupted), newLink(2, "eth0")}, {done()}},
                 {"lo", "eth0"},
                 QueryError::dumpInterrupted(),
                 kQueryAttempts},
        ListCase{"UndecodableLinkDropsAll",
                 {{newLink(1, "lo", kMulti | kInterrupted), {kNewLink, kMulti, 0, 0, Buffer(8, 0)}},
                  {done()}},
                 {},
                 QueryError::system(22),
                 kQueryAttempts},
        ListCase{"FailedDumpReturnsNoLinks",
                 {{newLink(1, "lo")}, {status(kDone, -90)}},
                 {},
                 QueryError::system(90)}),
    [](const auto& info) { return info.param.name; });

struct LookupCase {
  std::string name;
  Reply reply;  // to every attempt
  std::optional<std::string> found;
  QueryError error;
  int attempts = 1;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class FindLinkTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(FindLinkTest, AnswersForOneIndex) {
  const auto& c = GetParam();
  auto script = testing::scriptForAttempts(std::vector<Reply>(c.attempts, c.reply));
  const auto result = findLinkByIndex(5, testing::scriptedOpener(script));
  EXPECT_EQ(result.records.has_value(), c.found.has_value());
  // EXPECT_EQ does not stop the test, so both sides are checked before they are dereferenced.
  if (result.records && c.found) {
    EXPECT_EQ(result.records->name, *c.found);
  }
  EXPECT_EQ(result.error.kind, c.error.kind);
  EXPECT_EQ(result.error.text, c.error.text);
  EXPECT_EQ(script->closed, c.attempts);
}

// Error -19 and an acknowledgement without a link both mean that the link was not found, while -22
// keeps its number. Two links for one index are a protocol error. An interrupted lookup returns no
// link even though one was received, in contrast to the dump.
INSTANTIATE_TEST_SUITE_P(
    Links, FindLinkTest,
    ::testing::Values(
        // The acknowledgement after the link is left for the socket to drop.
        LookupCase{"Found", {{newLink(5, "veth1", 0)}, {status(kError, 0)}}, "veth1", {}},
        LookupCase{"NoSuchDevice", {{status(kError, -19)}}, {}, QueryError::linkNotFound()},
        LookupCase{"RefusedIndex", {{status(kError, -22)}}, {}, QueryError::system(22)},
        LookupCase{"NoPayload", {{status(kError, 0)}}, {}, QueryError::linkNotFound()},
        LookupCase{"MoreThanOne",
                   {{newLink(5, "a"), newLink(5, "b")}, {done()}},
                   {},
                   QueryError::protocol("More than one link found")},
        LookupCase{
            "Undecodable", {{{kNewLink, 0, 0, 0, Buffer(4, 0)}}}, {}, QueryError::system(22)},
        LookupCase{"InterruptedReturnsNoLink",
                   {{newLink(5, "a", kMulti | kInterrupted)}, {done()}},
                   {},
                   QueryError::dumpInterrupted(),
                   kQueryAttempts}),
    [](const auto& info) { return info.param.name; });

std::int32_t sentIndex(const TransportScript& script) {
  std::int32_t index = 0;
  // Skips the 16-byte nlmsghdr and the 4 bytes before ifi_index; memcpy copes with any alignment.
  std::memcpy(&index, script.sent.at(0).data() + 16 + 4, sizeof index);
  return index;
}

TEST(LinkLookupRequestTest, SendsTheIndexBitForBitAsIfiIndex) {
  // Each index is an unsigned number that widens to 64 bits without a sign, so 0xffffffff arrives
  // as 4294967295 and its low 32 bits are sent as -1.
  const std::vector<std::pair<std::uint32_t, std::int32_t>> cases = {
      {7, 7}, {0, 0}, {0xffffffff, -1}, {0x80000000, INT32_MIN}};
  for (const auto& [index, sent] : cases) {
    auto script = testing::scriptFor({{status(kError, -19)}});
    findLinkByIndex(index, testing::scriptedOpener(script));
    EXPECT_EQ(sentIndex(*script), sent) << index;
  }
}

}  // namespace
}  // namespace vethdiag
