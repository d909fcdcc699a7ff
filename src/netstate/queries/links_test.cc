// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/links.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <cerrno>
#include <cstddef>
#include <tuple>

#include "support/attribute_builders.h"
#include "support/decoders.h"
#include "support/named_rows.h"
#include "support/scripted_transport.h"

namespace vethdiag {
namespace {

using test::PrintTo;

using test::attribute;
using test::Buffer;
using test::decodedLink;
using test::joined;
using test::ScriptedMessage;
using test::text;
using test::TransportScript;
using test::u32Attribute;

// Checks link decoding, the bytes of the two link requests, and the dump and lookup exchanges, all
// without a kernel. Small builders make attribute bytes, and linkPayload puts an ifinfomsg in
// front of them. The result goes either straight to the decoder through decodedLink or into a
// scripted reply, which listLinks and findLinkByIndex receive through a scripted opener. Most
// cases are table rows that pair input with the expected outcome. The test keeps hold of the
// script it gave the opener, so it can afterwards read how many transports were closed or which
// bytes were sent.
Buffer ifname(std::string_view name) { return attribute(IFLA_IFNAME, text(name)); }
Buffer mac(const Buffer& bytes) { return attribute(IFLA_ADDRESS, bytes); }
Buffer mtu(std::uint32_t value) { return u32Attribute(IFLA_MTU, value); }
Buffer parent(std::uint32_t index) { return u32Attribute(IFLA_LINK, index); }
// The id is signed but the builder takes unsigned bits. The cast keeps them as they are: -2 goes
// out as 0xfffffffe and decodes to -2 again.
Buffer netnsId(std::int32_t id) {
  return u32Attribute(IFLA_LINK_NETNSID, static_cast<std::uint32_t>(id));
}
// The value of IFLA_LINKINFO is itself a list of attributes, so this takes finished attributes,
// headers included, such as the result of kind().
Buffer linkInfo(const Buffer& nested) { return attribute(IFLA_LINKINFO, nested); }
Buffer kind(std::string_view name) { return attribute(IFLA_INFO_KIND, text(name)); }

// ifinfomsg (Ethernet type, every change bit set) followed by attributes.
Buffer linkPayload(std::int32_t index, std::uint32_t flags, const Buffer& attributes) {
  ifinfomsg header{};
  header.ifi_type = ARPHRD_ETHER;
  header.ifi_index = index;
  header.ifi_flags = flags;
  // decodeLink takes only ifi_index and ifi_flags from the header. All ones in the field next to
  // the flags make a mix-up of the two visible: a row with flags 0 would then decode to
  // 0xffffffff.
  header.ifi_change = 0xffffffff;
  return joined({test::bytesOf(header), attributes});
}

// The fields a row sets; the rest are what a link without them decodes to.
struct ExpectedLink {
  // Rows set these fields with designated initializers, which C++20 accepts only in declaration
  // order, so moving a field here means reordering the rows that name it.
  std::string name{};
  std::int32_t index = 0;
  std::uint32_t flags = 0;
  Buffer hardwareAddress{};
  std::uint32_t mtu = 0;
  // Has to agree with the initial value of LinkInfo::kind, which stays in place when no
  // IFLA_INFO_KIND is decoded.
  std::string kind = "device";
  std::uint32_t parentIndex = 0;
  std::optional<std::int32_t> netnsId{};
};

// Every field of a link, the hardware address as its bytes.
auto fieldsOf(const LinkInfo& link) {
  // Tuples compare by position, so this order must match the overload for ExpectedLink.
  // parentIndex, mtu and flags share one type: swapping two of them in one overload alone would
  // still compile.
  return std::make_tuple(link.name, link.index, link.parentIndex,
                         Buffer(link.hardwareAddress.begin(), link.hardwareAddress.end()), link.mtu,
                         link.flags, link.kind, link.linkNetnsId);
}
auto fieldsOf(const ExpectedLink& link) {
  return std::make_tuple(link.name, link.index, link.parentIndex, link.hardwareAddress, link.mtu,
                         link.flags, link.kind, link.netnsId);
}

// The first octet, 0x02, marks a locally administered unicast address. The zeros inside it must
// survive decoding, since only an address made of zeros alone counts as empty.
const Buffer kMac = {0x02, 0xfc, 0, 0, 0, 0x01};

struct DecodeCase {
  std::string name;
  // What follows the netlink header in an RTM_NEWLINK message: an ifinfomsg, then the attributes.
  Buffer payload;
  ExpectedLink expected;
};

class DecodeLinkTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeLinkTest, FillsTheFields) {
  const auto result = decodedLink(GetParam().payload);
  // decodeLink fills fields while it walks the attributes and sets the index and flags last, so a
  // failed decode can leave a half-filled record. Stopping here keeps such a record from being
  // compared.
  ASSERT_FALSE(result.error.failed()) << result.error.text();
  EXPECT_EQ(fieldsOf(result.records), fieldsOf(GetParam().expected));
}

// Fields that a row leaves out are checked too, against their defaults. In TypeComparedInFull,
// NLA_F_NESTED (0x8000) turns IFLA_LINKINFO, 18, into 0x8012 and IFLA_IFNAME, 3, into 0x8003;
// neither equals an applied type, so name and kind keep their defaults. The three bytes of
// IFLA_STATS do no harm because that attribute's value is not read. In the last row three bytes
// remain after the name, too few for a 4-byte attribute header, and the walk ends there without an
// error.
INSTANTIATE_TEST_SUITE_P(
    Links, DecodeLinkTest,
    ::testing::Values(
        DecodeCase{.name = "LoopbackZeroAddressIsEmpty",
                   .payload = linkPayload(1, IFF_UP | IFF_RUNNING | IFF_LOOPBACK,
                                          joined({ifname("lo"), mtu(65536), mac(Buffer(6, 0))})),
                   .expected = {.name = "lo",
                                .index = 1,
                                .flags = IFF_UP | IFF_RUNNING | IFF_LOOPBACK,
                                .mtu = 65536}},
        // Only an address of zeros alone is none: a leading or a trailing
        // run of zeros is part of an address (00:16:3e is Xen's prefix).
        DecodeCase{.name = "AddressWithLeadingZeroByteKeptWhole",
                   .payload = linkPayload(4, 0, mac({0x00, 0x16, 0x3e, 0, 0, 0})),
                   .expected = {.index = 4, .hardwareAddress = Buffer{0x00, 0x16, 0x3e, 0, 0, 0}}},
        DecodeCase{.name = "AddressWithOnlyTheLastByteSetKeptWhole",
                   .payload = linkPayload(4, 0, mac({0, 0, 0, 0, 0, 0x01})),
                   .expected = {.index = 4, .hardwareAddress = Buffer{0, 0, 0, 0, 0, 0x01}}},
        DecodeCase{
            .name = "EthernetWithoutKindIsDevice",
            .payload = linkPayload(4, IFF_UP, joined({ifname("eth0"), mac(kMac), mtu(1400)})),
            .expected = {.name = "eth0",
                         .index = 4,
                         .flags = IFF_UP,
                         .hardwareAddress = kMac,
                         .mtu = 1400}},
        // The longest hardware address a link can have, and a zero one of
        // that length.
        DecodeCase{
            .name = "LongestAddressKeptWhole",
            .payload = linkPayload(4, 0, mac(Buffer(HardwareAddress::kCapacity, 0xab))),
            .expected = {.index = 4, .hardwareAddress = Buffer(HardwareAddress::kCapacity, 0xab)}},
        DecodeCase{.name = "LongestZeroAddressIsEmpty",
                   .payload = linkPayload(4, 0, mac(Buffer(HardwareAddress::kCapacity, 0))),
                   .expected = {.index = 4}},
        DecodeCase{.name = "NothingButTheHeader",
                   .payload = linkPayload(3, IFF_RUNNING, {}),
                   .expected = {.index = 3, .flags = IFF_RUNNING}},
        DecodeCase{.name = "VethWithPeerElsewhere",
                   .payload = linkPayload(
                       7, IFF_UP,
                       joined({ifname("veth0"), mac(kMac), parent(9), netnsId(0),
                               linkInfo(joined({kind("veth"),
                                                attribute(IFLA_INFO_DATA, Buffer(8, 1))}))})),
                   .expected = {.name = "veth0",
                                .index = 7,
                                .flags = IFF_UP,
                                .hardwareAddress = kMac,
                                .kind = "veth",
                                .parentIndex = 9,
                                .netnsId = 0}},
        DecodeCase{
            .name = "LinkInfoWithoutKindIsDevice",
            .payload = linkPayload(
                2, 0, joined({ifname("x"), linkInfo(attribute(IFLA_INFO_DATA, {1, 2, 3, 4}))})),
            .expected = {.name = "x", .index = 2}},
        DecodeCase{.name = "NegativeNetnsId",
                   .payload = linkPayload(5, 0, netnsId(-2)),
                   .expected = {.index = 5, .netnsId = -2}},
        DecodeCase{
            .name = "TypeComparedInFull",
            .payload = linkPayload(6, 0,
                                   joined({attribute(NLA_F_NESTED | IFLA_LINKINFO, kind("veth")),
                                           attribute(NLA_F_NESTED | IFLA_IFNAME, text("nested"))})),
            .expected = {.index = 6}},
        DecodeCase{
            .name = "UnusedAttributesOfAnyShapeIgnored",
            .payload = linkPayload(8, 0,
                                   joined({attribute(IFLA_STATS, Buffer(3, 9)), ifname("br0"),
                                           linkInfo(kind("bridge")), attribute(IFLA_NUM_VF, {})})),
            .expected = {.name = "br0", .index = 8, .kind = "bridge"}},
        DecodeCase{.name = "RemainderUnderAttributeHeaderIgnored",
                   .payload = joined({linkPayload(9, 0, ifname("a")), {0, 0, 0}}),
                   .expected = {.name = "a", .index = 9}}),
    test::rowName);

// No expected error is stored, because each row must end in the same one, whether the header, an
// attribute's length or an attribute's value is at fault.
struct MalformedCase {
  std::string name;
  Buffer payload;
};

class MalformedLinkTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLinkTest, IsAnInvalidArgument) {
  const auto error = decodedLink(GetParam().payload).error;
  // Kind and number are the same as for an EINVAL sent by the kernel, which the RefusedIndex row
  // further down expects, so a caller cannot tell the two apart by them.
  EXPECT_EQ(error.kind, QueryErrorKind::SystemError);
  EXPECT_EQ(error.errorNumber, EINVAL);
  EXPECT_EQ(error.text(), "invalid argument");
}

// Raw attributes begin with a 2-byte length and a 2-byte type, low byte first. {3, 0, 3, 0} claims
// 3 bytes, less than its own 4-byte header; {9, 0, 3, 0, ...} claims 9 where 8 are present; the
// nested {12, 0, 1, 0, 'v', 0} claims 12 where 6 are present. A payload of 15 bytes is one short
// of an ifinfomsg. The 33-byte address of zeros shows that the length limit also holds for an
// address that would otherwise decode to empty. EmptyName and EmptyKind lack even the terminating
// byte.
INSTANTIATE_TEST_SUITE_P(
    Links, MalformedLinkTest,
    ::testing::Values(
        MalformedCase{.name = "PayloadUnderIfinfomsg", .payload = Buffer(15, 0)},
        MalformedCase{.name = "AttributeLengthUnderHeader",
                      .payload = linkPayload(1, 0, {3, 0, 3, 0})},
        MalformedCase{.name = "AttributeBeyondPayload",
                      .payload = linkPayload(1, 0, {9, 0, 3, 0, 'l', 'o', 0, 0})},
        MalformedCase{.name = "MalformedLinkInfo",
                      .payload = linkPayload(1, 0, linkInfo({2, 0, 1, 0}))},
        MalformedCase{.name = "LinkInfoKindBeyondNest",
                      .payload = linkPayload(1, 0, linkInfo({12, 0, 1, 0, 'v', 0}))},
        // No link has a hardware address longer than MAX_ADDR_LEN.
        MalformedCase{.name = "AddressLongerThanAnyLinkHas",
                      .payload = linkPayload(1, 0, mac(Buffer(HardwareAddress::kCapacity + 1, 1)))},
        MalformedCase{.name = "ZeroAddressLongerThanAnyLinkHas",
                      .payload = linkPayload(1, 0, mac(Buffer(HardwareAddress::kCapacity + 1, 0)))},
        MalformedCase{.name = "ShortMtu",
                      .payload = linkPayload(1, 0, attribute(IFLA_MTU, {1, 2}))},
        MalformedCase{.name = "ShortParentIndex",
                      .payload = linkPayload(1, 0, attribute(IFLA_LINK, {1}))},
        MalformedCase{.name = "ShortNetnsId",
                      .payload = linkPayload(1, 0, attribute(IFLA_LINK_NETNSID, {1, 2, 3}))},
        MalformedCase{.name = "EmptyName",
                      .payload = linkPayload(1, 0, attribute(IFLA_IFNAME, {}))},
        MalformedCase{.name = "EmptyKind",
                      .payload = linkPayload(1, 0, linkInfo(attribute(IFLA_INFO_KIND, {})))}),
    test::rowName);

// The length, 40, is 16 bytes of nlmsghdr, 16 of ifinfomsg and 8 of attribute. Type 18 is
// RTM_GETLINK, and the flags 0x0301 are NLM_F_DUMP (0x300) with NLM_F_REQUEST (0x001). The
// attribute's own length, 8, counts its 4-byte header and the 4-byte mask. The bytes are written
// out for a little-endian host.
TEST(LinkRequestTest, DumpBytes) {
  const auto request = linkDumpRequest();
  const Buffer expected = {
      40, 0, 0,  0, 18, 0, 0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 0,  // header, sequence patched below
      0,  0, 0,  0, 0,  0, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // ifinfomsg, all zero
      8,  0, 29, 0, 1,  0, 0,    0,                             // IFLA_EXT_MASK = RTEXT_FILTER_VF
  };
  auto withSequence = expected;
  // Each request takes the next sequence number, so the table cannot state it. It is copied from
  // the request to offset 8, behind the 4-byte length, the 2-byte type and the 2-byte flags.
  const std::uint32_t sequence = request.sequence();
  std::memcpy(withSequence.data() + 8, &sequence, 4);
  EXPECT_EQ(test::encodedRequest(request), withSequence);
}

// Differs from the dump in two places. The flags are 0x0005, NLM_F_REQUEST (1) with NLM_F_ACK (4),
// and the index fills bytes 20 to 23, behind the nlmsghdr and the first 4 bytes of ifinfomsg. An
// index of four different bytes shows both its position and its order: 0x01020304 is sent as 4, 3,
// 2, 1.
TEST(LinkRequestTest, LookupBytes) {
  const auto request = linkLookupRequest(0x01020304);
  Buffer expected = {
      40, 0, 0,  0, 18, 0, 0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,  // header, sequence patched below
      0,  0, 0,  0, 4,  3, 2,    1,    0, 0, 0, 0, 0, 0, 0, 0,  // ifinfomsg with ifi_index
      8,  0, 29, 0, 1,  0, 0,    0,
  };
  const std::uint32_t sequence = request.sequence();
  std::memcpy(expected.data() + 8, &sequence, 4);
  EXPECT_EQ(test::encodedRequest(request), expected);
}

// A scripted reply: datagrams of messages whose sequence number and port id
// are filled in for the request under test.
using Reply = test::ScriptedReply;

// Messages are multipart by default, as in a dump, which lasts until its done message. A row that
// plays the kernel's plain answer to a lookup passes 0 instead.
ScriptedMessage newLink(std::int32_t index, std::string_view name,
                        std::uint16_t flags = NLM_F_MULTI) {
  return {RTM_NEWLINK, flags, 0, 0, linkPayload(index, IFF_UP, ifname(name))};
}

// Keeps order and duplicates, so comparing the names also checks how many links came back and in
// which order.
std::vector<std::string> namesOf(const std::vector<LinkInfo>& links) {
  std::vector<std::string> names;
  for (const auto& link : links) names.push_back(link.name.str());
  return names;
}

// listLinks's errors reach the report ("Error listing links:"), so their
// texts are held to the letter.
struct ListCase {
  std::string name;
  Reply reply;  // to every attempt
  std::vector<std::string> names;
  // Not an alternative to the names: after an interrupted dump, listLinks returns both links and
  // an error.
  QueryError error;
  // Serves twice: as the number of times the reply is scripted, and as the number of transports
  // that must have been closed at the end.
  int attempts = 1;
};

class ListLinksTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListLinksTest, ReturnsTheDecodedDump) {
  const auto& c = GetParam();
  auto script = test::scriptForAttempts(std::vector<Reply>(c.attempts, c.reply));
  // Records and error are checked separately below, because a failed listing may still carry
  // records.
  const auto result = listLinks(test::scriptedOpener(script));
  EXPECT_EQ(namesOf(result.records), c.names);
  EXPECT_EQ(result.error.kind, c.error.kind);
  EXPECT_EQ(result.error.errorNumber, c.error.errorNumber);
  EXPECT_EQ(result.error.text(), c.error.text());
  // Shows that the query asked as often as expected, no more and no less, and closed a transport
  // for each attempt.
  EXPECT_EQ(script->closed, c.attempts);
}

// A single message marked NLM_F_DUMP_INTR interrupts the whole dump and has it asked again. When
// the last attempt is interrupted as well, its links are returned beside the error; they appear
// once, not once per attempt, since each attempt starts over. An undecodable link in an
// interrupted dump is also asked for again, but then the decoding error is the one reported and no
// link is kept. A dump whose done message carries an error drops the links received before it.
// Messages of another type, such as RTM_DELLINK, are passed over.
INSTANTIATE_TEST_SUITE_P(
    Links, ListLinksTest,
    ::testing::Values(
        ListCase{.name = "InKernelOrder",
                 .reply = {{newLink(1, "lo"), newLink(5, "veth1")},
                           {newLink(2, "eth0")},
                           {test::doneMessage()}},
                 .names = {"lo", "veth1", "eth0"},
                 .error = {}},
        ListCase{.name = "OnlyNewLinkMessages",
                 .reply = {{{RTM_DELLINK, NLM_F_MULTI, 0, 0, linkPayload(3, 0, ifname("gone"))},
                            newLink(1, "lo")},
                           {test::doneMessage()}},
                 .names = {"lo"},
                 .error = {}},
        ListCase{.name = "EveryAttemptInterruptedKeepsTheLastLinks",
                 .reply = {{newLink(1, "lo", NLM_F_MULTI | NLM_F_DUMP_INTR), newLink(2, "eth0")},
                           {test::doneMessage()}},
                 .names = {"lo", "eth0"},
                 .error = QueryError::dumpInterrupted(),
                 .attempts = kExchangeAttempts},
        ListCase{.name = "UndecodableLinkDropsAll",
                 .reply = {{newLink(1, "lo", NLM_F_MULTI | NLM_F_DUMP_INTR),
                            {RTM_NEWLINK, NLM_F_MULTI, 0, 0, Buffer(8, 0)}},
                           {test::doneMessage()}},
                 .names = {},
                 .error = QueryError::malformed(),
                 .attempts = kExchangeAttempts},
        ListCase{.name = "FailedDumpReturnsNoLinks",
                 .reply = {{newLink(1, "lo")}, {test::statusMessage(NLMSG_DONE, -EMSGSIZE)}},
                 .names = {},
                 .error = QueryError::system(EMSGSIZE)}),
    test::rowName);

struct LookupCase {
  std::string name;
  Reply reply;                                    // to every attempt
  std::optional<Reply> lastReply = std::nullopt;  // to the last one instead, if given
  // The name of the link to be found; empty in the rows that expect an error.
  std::optional<std::string> found;
  QueryError error;
  // Must be at least 1, since the last reply is replaced in place. With lastReply set it must be
  // at least 2 for the ordinary reply to be used at all.
  int attempts = 1;
};

class FindLinkTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(FindLinkTest, AnswersForOneIndex) {
  const auto& c = GetParam();
  std::vector<Reply> replies(c.attempts, c.reply);
  if (c.lastReply) replies.back() = *c.lastReply;
  auto script = test::scriptForAttempts(replies);
  // The script decides the reply, not the index given here; what is sent for an index is checked
  // by LinkLookupRequestTest.
  const auto result = findLinkByIndex(5, test::scriptedOpener(script));
  EXPECT_EQ(result.records.has_value(), c.found.has_value());
  // The line above has already reported a mismatch in presence; this guard keeps an empty optional
  // from being dereferenced after it.
  if (result.records && c.found) {
    EXPECT_EQ(result.records->name, *c.found);
  }
  EXPECT_EQ(result.error.kind, c.error.kind);
  EXPECT_EQ(result.error.errorNumber, c.error.errorNumber);
  EXPECT_EQ(script->closed, c.attempts);
}

// ENODEV and an acknowledgement without a link both become LinkNotFound, while another error
// number passes through unchanged. A payload of 4 bytes is too short for the 16-byte ifinfomsg and
// cannot decode; beside a second link it still yields the protocol error, because the count is
// examined before the decoding failure. An interrupted exchange returns its error before either is
// looked at, so a link that decoded well is not returned.
INSTANTIATE_TEST_SUITE_P(
    Links, FindLinkTest,
    ::testing::Values(
        // The acknowledgement after the link is left for the socket to drop.
        LookupCase{.name = "Found",
                   .reply = {{newLink(5, "veth1", 0)}, {test::statusMessage(NLMSG_ERROR, 0)}},
                   .found = "veth1",
                   .error = {}},
        LookupCase{.name = "NoSuchDevice",
                   .reply = {{test::statusMessage(NLMSG_ERROR, -ENODEV)}},
                   .found = {},
                   .error = QueryError::linkNotFound()},
        LookupCase{.name = "RefusedIndex",
                   .reply = {{test::statusMessage(NLMSG_ERROR, -EINVAL)}},
                   .found = {},
                   .error = QueryError::system(EINVAL)},
        LookupCase{.name = "NoPayload",
                   .reply = {{test::statusMessage(NLMSG_ERROR, 0)}},
                   .found = {},
                   .error = QueryError::linkNotFound()},
        LookupCase{.name = "MoreThanOne",
                   .reply = {{newLink(5, "a"), newLink(5, "b")}, {test::doneMessage()}},
                   .found = {},
                   .error = QueryError::protocol("More than one link found")},
        LookupCase{.name = "MoreThanOneEvenWhenTheFirstDoesNotDecode",
                   .reply = {{{RTM_NEWLINK, NLM_F_MULTI, 0, 0, Buffer(4, 0)}, newLink(5, "b")},
                             {test::doneMessage()}},
                   .found = {},
                   .error = QueryError::protocol("More than one link found")},
        LookupCase{.name = "SecondUndecodableIsStillASecond",
                   .reply = {{newLink(5, "a"), {RTM_NEWLINK, NLM_F_MULTI, 0, 0, Buffer(4, 0)}},
                             {test::doneMessage()}},
                   .found = {},
                   .error = QueryError::protocol("More than one link found")},
        LookupCase{.name = "Undecodable",
                   .reply = {{{RTM_NEWLINK, 0, 0, 0, Buffer(4, 0)}}},
                   .found = {},
                   .error = QueryError::system(EINVAL)},
        LookupCase{
            .name = "InterruptedReturnsNoLink",
            .reply = {{newLink(5, "a", NLM_F_MULTI | NLM_F_DUMP_INTR)}, {test::doneMessage()}},
            .found = {},
            .error = QueryError::dumpInterrupted(),
            .attempts = kExchangeAttempts},
        // Asked again, the lookup forgets what the abandoned attempt handed
        // over. The kernel never marks a lookup's reply interrupted, and a
        // link message cut to the receive buffer is asked again before any
        // of it is handed over, so with the kernel the restart finds
        // nothing to forget; only a script reaches this.
        LookupCase{
            .name = "InterruptedOnceThenAnswered",
            .reply = {{newLink(5, "a", NLM_F_MULTI | NLM_F_DUMP_INTR)}, {test::doneMessage()}},
            .lastReply = Reply{{newLink(5, "veth1", 0)}, {test::statusMessage(NLMSG_ERROR, 0)}},
            .found = "veth1",
            .error = {},
            .attempts = 2}),
    test::rowName);

// Reads ifi_index from the first request sent, at byte 20: 16 for the nlmsghdr and 4 for the
// fields before it. memcpy is used because the bytes carry no promise of alignment, and at()
// throws if nothing was sent.
std::int32_t sentIndex(const TransportScript& script) {
  std::int32_t index = 0;
  std::memcpy(&index, script.sent.at(0).data() + sizeof(nlmsghdr) + offsetof(ifinfomsg, ifi_index),
              sizeof index);
  return index;
}

TEST(LinkLookupRequestTest, SendsTheIndexBitForBitAsIfiIndex) {
  // The last two pairs lie beyond the signed range. 0x80000000 is the first value that int32_t
  // cannot hold and becomes INT32_MIN; 0xffffffff becomes -1. In both the 32 bits are unchanged.
  const std::vector<std::pair<std::uint32_t, std::int32_t>> cases = {
      {7, 7}, {0, 0}, {0xffffffff, -1}, {0x80000000, INT32_MIN}};
  for (const auto& [index, sent] : cases) {
    // An error status ends the exchange on the first attempt. The lookup's result is ignored, as
    // only the request matters here.
    auto script = test::scriptFor({{test::statusMessage(NLMSG_ERROR, -ENODEV)}});
    findLinkByIndex(index, test::scriptedOpener(script));
    EXPECT_EQ(sentIndex(*script), sent) << index;
  }
}

}  // namespace
}  // namespace vethdiag
