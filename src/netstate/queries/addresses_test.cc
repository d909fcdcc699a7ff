// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/addresses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>

#include "netstate/wire/attributes.h"
#include "support/attribute_builders.h"
#include "support/byte_writer.h"
#include "support/decoders.h"
#include "support/named_rows.h"
#include "support/scripted_transport.h"

namespace vethdiag {
namespace {

using test::PrintTo;

using test::appendAttribute;
using test::appendValue;
using test::Buffer;
using test::decodedAddress;
using test::ScriptedMessage;
using test::TransportScript;

const Buffer kOwn = {192, 168, 1, 10};
const Buffer kPeer = {10, 0, 0, 2};
const Buffer kLocal = {10, 0, 0, 1};

// One attribute to append; a list of these keeps its order in the payload, so a case can put
// IFA_LOCAL ahead of IFA_ADDRESS.
struct Attr {
  std::uint16_t type;
  Buffer value;
};

// ifaddrmsg followed by attributes.
Buffer addressPayload(std::uint8_t family, std::uint8_t prefixLength, std::uint32_t index,
                      const std::vector<Attr>& attributes) {
  // Fields not set below stay zero, so equal arguments give equal bytes.
  ifaddrmsg header{};
  header.ifa_family = family;
  header.ifa_prefixlen = prefixLength;
  header.ifa_flags = IFA_F_PERMANENT;
  header.ifa_index = index;
  Buffer out;
  appendValue(out, header);
  for (const auto& a : attributes) appendAttribute(out, a.type, a.value);
  return out;
}

// What a payload should decode to after addressInfoOf has chosen between its two attributes. A
// null `address` means that no address is expected, which differs from an empty one.
struct DecodeCase {
  std::string name;
  Buffer payload;
  std::optional<Buffer> address;
  std::uint8_t prefixLength;
};

class DecodeAddressTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeAddressTest, ChoosesTheOwnAddress) {
  const auto& c = GetParam();
  const auto result = decodedAddress(c.payload);
  // Stops here on an error, since the record of a failed decode may be half filled and is not
  // worth choosing from.
  ASSERT_FALSE(result.error.failed()) << result.error.text();
  // The record holds views into the payload. They are still good here because the payload belongs
  // to the test parameter, which outlives the test body.
  const AddressInfo info = addressInfoOf(result.records);
  EXPECT_EQ(info.address, c.address);
  EXPECT_EQ(info.prefixLength, c.prefixLength);
}

// The prefix shows which branch was taken. With equal IPv4 values the header's 24 stays; with a
// differing or lone IFA_LOCAL it becomes 4 * 8 = 32, whatever the header said; with a lone
// IFA_ADDRESS the header's 16 stays. The point-to-point case also puts IFA_LOCAL first, so the
// choice can't depend on attribute order. Equal values under AF_INET6 give 16 * 8 = 128 instead of
// the header's 64.
INSTANTIATE_TEST_SUITE_P(
    Addresses, DecodeAddressTest,
    ::testing::Values(
        DecodeCase{
            .name = "LocalEqualsAddress",
            .payload = addressPayload(
                AF_INET, 24, 3, {{IFA_ADDRESS, kOwn}, {IFA_LOCAL, kOwn}, {IFA_LABEL, {'e', 0}}}),
            .address = kOwn,
            .prefixLength = 24},
        DecodeCase{
            .name = "PointToPointGivesLocalHost",
            .payload = addressPayload(AF_INET, 24, 3, {{IFA_LOCAL, kLocal}, {IFA_ADDRESS, kPeer}}),
            .address = kLocal,
            .prefixLength = 32},
        DecodeCase{.name = "OnlyLocalGivesLocalHost",
                   .payload = addressPayload(AF_INET, 8, 3, {{IFA_LOCAL, kLocal}}),
                   .address = kLocal,
                   .prefixLength = 32},
        DecodeCase{.name = "OnlyAddressKeepsPrefix",
                   .payload = addressPayload(AF_INET, 16, 3, {{IFA_ADDRESS, kPeer}}),
                   .address = kPeer,
                   .prefixLength = 16},
        DecodeCase{.name = "NoAddressAttribute",
                   .payload = addressPayload(AF_INET, 24, 3, {{IFA_LABEL, {'l', 'o', 0}}}),
                   .address = std::nullopt,
                   .prefixLength = 24},
        DecodeCase{
            .name = "EqualOutsideInetIsStillLocalHost",
            .payload = addressPayload(AF_INET6, 64, 3,
                                      {{IFA_ADDRESS, Buffer(16, 1)}, {IFA_LOCAL, Buffer(16, 1)}}),
            .address = Buffer(16, 1),
            .prefixLength = 128}),
    test::rowName);

// The four bytes of the index all differ, so a truncated or byte-swapped read would show. The
// header is a copy within the record, so it can be read after the temporary payload is gone.
TEST(AddressRecordTest, KeepsTheHeaderFieldsThatPickIt) {
  const auto result = decodedAddress(addressPayload(AF_INET, 24, 0x01020304, {}));
  EXPECT_EQ(result.records.header.ifa_family, AF_INET);
  EXPECT_EQ(result.records.header.ifa_index, 0x01020304u);
}

struct MalformedCase {
  std::string name;
  Buffer payload;
};

class MalformedAddressTest : public ::testing::TestWithParam<MalformedCase> {};

// Every way of being malformed has to surface as the same system error, EINVAL; callers get no
// finer distinction.
TEST_P(MalformedAddressTest, IsAnInvalidArgument) {
  const auto error = decodedAddress(GetParam().payload).error;
  EXPECT_EQ(error.kind, QueryErrorKind::SystemError);
  EXPECT_EQ(error.errorNumber, EINVAL);
}

// The sizes sit just past the limits: 7 bytes where ifaddrmsg takes 8, a prefix of 33 where IPv4
// allows 32, and 17 address bytes where the longest allowed is 16. The IPv4 length is checked for
// both attributes, once too short and once too long.
INSTANTIATE_TEST_SUITE_P(
    Addresses, MalformedAddressTest,
    ::testing::Values(
        MalformedCase{.name = "PayloadUnderIfaddrmsg", .payload = Buffer(7, 0)},
        MalformedCase{.name = "AttributeLengthUnderHeader",
                      .payload =
                          [] {
                            // An attribute header alone takes 4 bytes, so a stated length of 2
                            // (little-endian) can't even cover itself.
                            auto p = addressPayload(AF_INET, 24, 3, {});
                            p.insert(p.end(), {2, 0, 1, 0});
                            return p;
                          }()},
        MalformedCase{.name = "AttributeBeyondPayload",
                      .payload =
                          [] {
                            // The attribute states 4 + 4 = 8 bytes. A four-byte value needs no
                            // padding, so the byte removed is the value's last and only 7 are
                            // left.
                            auto p = addressPayload(AF_INET, 24, 3, {{IFA_ADDRESS, kOwn}});
                            p.pop_back();
                            return p;
                          }()},
        MalformedCase{.name = "InetAddressNotFourBytes",
                      .payload = addressPayload(AF_INET, 24, 3, {{IFA_ADDRESS, {1, 2, 3}}})},
        MalformedCase{.name = "InetLocalNotFourBytes",
                      .payload = addressPayload(AF_INET, 24, 3, {{IFA_LOCAL, Buffer(16, 1)}})},
        MalformedCase{.name = "InetPrefixOverThirtyTwo",
                      .payload = addressPayload(AF_INET, 33, 3, {})},
        MalformedCase{.name = "AddressLongerThanAnyFamily",
                      .payload = addressPayload(AF_INET6, 64, 3, {{IFA_LOCAL, Buffer(17, 1)}})}),
    test::rowName);

TEST(AddressRequestTest, DumpBytes) {
  const auto request = addressDumpRequest(AF_INET);
  // The length 24 is 16 bytes of nlmsghdr plus 8 of ifaddrmsg. Type 22 is RTM_GETADDR, and the
  // flag bytes 0x01, 0x03 read as 0x0301: NLM_F_REQUEST with NLM_F_DUMP. The layout is that of a
  // little-endian host.
  Buffer expected = {
      24, 0, 0, 0, 22, 0, 0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 0,  // header, sequence patched below
      2,  0, 0, 0, 0,  0, 0,    0,                             // ifaddrmsg: AF_INET, index 0
  };
  // The sequence number is drawn anew for each request, so it is taken from the request and
  // written at offset 8, behind the length (4), type (2) and flags (2).
  const std::uint32_t sequence = request.sequence();
  std::memcpy(expected.data() + 8, &sequence, 4);
  EXPECT_EQ(test::encodedRequest(request), expected);
}

// Both attributes carry the same address, so for IPv4 addressInfoOf takes the ordinary branch and
// the prefix is kept. The flags default to one part of a multipart reply; a case adds
// NLM_F_DUMP_INTR to mark the dump as interrupted.
ScriptedMessage newAddr(std::uint32_t index, Buffer address, std::uint8_t prefix = 24,
                        std::uint16_t flags = NLM_F_MULTI, std::uint8_t family = AF_INET) {
  return {RTM_NEWADDR, flags, 0, 0,
          addressPayload(family, prefix, index, {{IFA_ADDRESS, address}, {IFA_LOCAL, address}})};
}

// The index is the only field of the link that listAddresses reads, so the others keep their
// defaults.
LinkInfo linkWithIndex(std::int32_t index) {
  LinkInfo link;
  link.index = index;
  return link;
}

// Reduces each record to its address for comparison. A record without one becomes an empty buffer
// instead of vanishing, so an extra record still changes the list.
std::vector<Buffer> addressesOf(const std::vector<AddressInfo>& infos) {
  std::vector<Buffer> out;
  for (const auto& info : infos) out.push_back(info.address.value_or(Buffer{}));
  return out;
}

// A scripted dump and what listAddresses should return for it: records and error are both checked,
// because some failures come with the addresses gathered before them.
struct ListCase {
  std::string name;
  test::ScriptedReply reply;  // to every attempt
  std::vector<Buffer> addresses;
  QueryError error;
  // Only an interrupted dump is asked for again here, so the other cases expect one attempt.
  int attempts = 1;
};

class ListAddressesTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListAddressesTest, KeepsOnlyTheLinksOwn) {
  const auto& c = GetParam();
  // Each attempt gets its own copy of the reply, one for every attempt the case expects.
  auto script = test::scriptForAttempts(std::vector<test::ScriptedReply>(c.attempts, c.reply));
  const auto result = listAddresses(linkWithIndex(3), AF_INET, test::scriptedOpener(script));
  EXPECT_EQ(addressesOf(result.records), c.addresses);
  EXPECT_EQ(result.error.kind, c.error.kind);
  EXPECT_EQ(result.error.errorNumber, c.error.errorNumber);
  // Each attempt opens a transport of its own, and each must be closed again, also when the query
  // ends in an error.
  EXPECT_EQ(script->closed, c.attempts);
}

const Buffer kSecond = {192, 168, 1, 11};

// The queried link has index 3. The interrupted case expects a single address despite several
// attempts, since each restart empties the list. After a payload that fails to decode, later
// addresses of link 3 are not taken, so kPeer and kSecond are missing there; with the bad payload
// first, nothing is left. ENOBUFS is a failed exchange and drops even the address already decoded.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ListAddressesTest,
    ::testing::Values(
        ListCase{.name = "SameAddressOnTwoLinks",
                 .reply = {{newAddr(2, kOwn), newAddr(3, kOwn)},
                           {newAddr(3, kSecond), newAddr(4, kOwn)},
                           {test::doneMessage()}},
                 .addresses = {kOwn, kSecond},
                 .error = {}},
        ListCase{.name = "OtherFamilyDropped",
                 .reply = {{newAddr(3, kOwn, 24, NLM_F_MULTI, AF_INET6), newAddr(3, kSecond)},
                           {test::doneMessage()}},
                 .addresses = {kSecond},
                 .error = {}},
        ListCase{.name = "NoAddresses",
                 .reply = {{newAddr(1, {127, 0, 0, 1}, 8)}, {test::doneMessage()}},
                 .addresses = {},
                 .error = {}},
        ListCase{.name = "EveryAttemptInterruptedKeepsTheLast",
                 .reply = {{newAddr(3, kOwn, 24, NLM_F_MULTI | NLM_F_DUMP_INTR)},
                           {test::doneMessage(NLM_F_DUMP_INTR)}},
                 .addresses = {kOwn},
                 .error = QueryError::dumpInterrupted(),
                 .attempts = kExchangeAttempts},
        ListCase{.name = "DecodingFailureKeepsEarlierAddresses",
                 .reply = {{newAddr(3, kOwn),
                            {RTM_NEWADDR, NLM_F_MULTI, 0, 0, Buffer(5, 0)},
                            newAddr(3, kPeer)},
                           {test::doneMessage()}},
                 .addresses = {kOwn},
                 .error = QueryError::system(EINVAL)},
        // Another link's addresses are not kept, but they are read whole.
        ListCase{.name = "UndecodableAddressOfAnotherLinkFails",
                 .reply = {{newAddr(3, kOwn),
                            {RTM_NEWADDR, NLM_F_MULTI, 0, 0,
                             addressPayload(AF_INET, 24, 2, {{IFA_ADDRESS, {1, 2, 3}}})},
                            newAddr(3, kSecond)},
                           {test::doneMessage()}},
                 .addresses = {kOwn},
                 .error = QueryError::system(EINVAL)},
        ListCase{.name = "ImplausiblePrefixOfAnotherLinkFails",
                 .reply = {{{RTM_NEWADDR, NLM_F_MULTI, 0, 0, addressPayload(AF_INET, 33, 7, {})},
                            newAddr(3, kOwn)},
                           {test::doneMessage()}},
                 .addresses = {},
                 .error = QueryError::system(EINVAL)},
        ListCase{.name = "FailedDumpReturnsNone",
                 .reply = {{newAddr(3, kOwn)}, {test::statusMessage(NLMSG_ERROR, -ENOBUFS)}},
                 .addresses = {},
                 .error = QueryError::system(ENOBUFS)}),
    test::rowName);

TEST(AddressRequestTest, AsksForTheFamilyGiven) {
  auto script = test::scriptFor({{test::doneMessage()}});
  // The result is of no interest here; the script records the request that was sent.
  listAddresses(linkWithIndex(3), AF_INET6, test::scriptedOpener(script));
  ASSERT_EQ(script->sent.size(), 1u);
  // The family lies in the ifaddrmsg behind the netlink header. `at` makes a request too short to
  // hold it fail the test instead of reading out of bounds.
  EXPECT_EQ(script->sent[0].at(sizeof(nlmsghdr) + offsetof(ifaddrmsg, ifa_family)), AF_INET6);
}

}  // namespace
}  // namespace vethdiag
