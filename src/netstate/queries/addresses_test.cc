// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/addresses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include "netstate/wire/attributes.h"
#include "support/attribute_builders.h"
#include "support/decoders.h"
#include "support/scripted_transport.h"

namespace vethdiag {
namespace {

using test::Buffer;
using test::decodeAddress;
using test::ScriptedMessage;
using test::TransportScript;

const Buffer kOwn = {192, 168, 1, 10};
const Buffer kPeer = {10, 0, 0, 2};
const Buffer kLocal = {10, 0, 0, 1};

struct Attr {
  std::uint16_t type;
  Buffer value;
};

// ifaddrmsg followed by attributes.
Buffer addressPayload(std::uint8_t family, std::uint8_t prefixLength, std::uint32_t index,
                      const std::vector<Attr>& attributes) {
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

struct DecodeCase {
  std::string name;
  Buffer payload;
  std::optional<Buffer> address;
  std::uint8_t prefixLength;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeAddressTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeAddressTest, ChoosesTheOwnAddress) {
  const auto& c = GetParam();
  const auto result = decodeAddress(c.payload);
  ASSERT_FALSE(result.error.failed()) << result.error.text();
  EXPECT_EQ(copyOf(result.records.info).address, c.address);
  EXPECT_EQ(result.records.info.prefixLength, c.prefixLength);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DecodeAddressTest,
    ::testing::Values(
        DecodeCase{"LocalEqualsAddress",
                   addressPayload(AF_INET, 24, 3,
                                  {{IFA_ADDRESS, kOwn}, {IFA_LOCAL, kOwn}, {IFA_LABEL, {'e', 0}}}),
                   kOwn, 24},
        DecodeCase{"PointToPointGivesLocalHost",
                   addressPayload(AF_INET, 24, 3, {{IFA_LOCAL, kLocal}, {IFA_ADDRESS, kPeer}}),
                   kLocal, 32},
        DecodeCase{"OnlyLocalGivesLocalHost", addressPayload(AF_INET, 8, 3, {{IFA_LOCAL, kLocal}}),
                   kLocal, 32},
        DecodeCase{"OnlyAddressKeepsPrefix", addressPayload(AF_INET, 16, 3, {{IFA_ADDRESS, kPeer}}),
                   kPeer, 16},
        DecodeCase{"NoAddressAttribute",
                   addressPayload(AF_INET, 24, 3, {{IFA_LABEL, {'l', 'o', 0}}}), std::nullopt, 24},
        DecodeCase{"EqualOutsideInetIsStillLocalHost",
                   addressPayload(AF_INET6, 64, 3,
                                  {{IFA_ADDRESS, Buffer(16, 1)}, {IFA_LOCAL, Buffer(16, 1)}}),
                   Buffer(16, 1), 128}),
    [](const auto& info) { return info.param.name; });

TEST(AddressRecordTest, KeepsTheHeaderFieldsThatPickIt) {
  const auto result = decodeAddress(addressPayload(AF_INET, 24, 0x01020304, {}));
  EXPECT_EQ(result.records.family, AF_INET);
  EXPECT_EQ(result.records.index, 0x01020304u);
}

struct MalformedCase {
  std::string name;
  Buffer payload;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedAddressTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedAddressTest, IsAnInvalidArgument) {
  const auto error = decodeAddress(GetParam().payload).error;
  EXPECT_EQ(error.kind, QueryErrorKind::SystemError);
  EXPECT_EQ(error.errorNumber, 22);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, MalformedAddressTest,
    ::testing::Values(MalformedCase{"PayloadUnderIfaddrmsg", Buffer(7, 0)},
                      MalformedCase{"AttributeLengthUnderHeader",
                                    [] {
                                      auto p = addressPayload(AF_INET, 24, 3, {});
                                      p.insert(p.end(), {2, 0, 1, 0});
                                      return p;
                                    }()},
                      MalformedCase{
                          "AttributeBeyondPayload",
                          [] {
                            auto p = addressPayload(AF_INET, 24, 3, {{IFA_ADDRESS, kOwn}});
                            p.pop_back();
                            return p;
                          }()},
                      MalformedCase{"InetAddressNotFourBytes",
                                    addressPayload(AF_INET, 24, 3, {{IFA_ADDRESS, {1, 2, 3}}})},
                      MalformedCase{"InetLocalNotFourBytes",
                                    addressPayload(AF_INET, 24, 3, {{IFA_LOCAL, Buffer(16, 1)}})},
                      MalformedCase{"InetPrefixOverThirtyTwo", addressPayload(AF_INET, 33, 3, {})},
                      MalformedCase{"AddressLongerThanAnyFamily",
                                    addressPayload(AF_INET6, 64, 3, {{IFA_LOCAL, Buffer(17, 1)}})}),
    [](const auto& info) { return info.param.name; });

TEST(AddressRequestTest, DumpBytes) {
  const auto request = addressDumpRequest(AF_INET);
  Buffer expected = {
      24, 0, 0, 0, 22, 0, 0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 0,  // header, sequence patched below
      2,  0, 0, 0, 0,  0, 0,    0,                             // ifaddrmsg: AF_INET, index 0
  };
  std::memcpy(expected.data() + 8, &request.sequence, 4);
  EXPECT_EQ(test::encodedRequest(request), expected);
}

ScriptedMessage newAddr(std::uint32_t index, Buffer address, std::uint8_t prefix = 24,
                        std::uint16_t flags = NLM_F_MULTI, std::uint8_t family = AF_INET) {
  return {RTM_NEWADDR, flags, 0, 0,
          addressPayload(family, prefix, index, {{IFA_ADDRESS, address}, {IFA_LOCAL, address}})};
}

LinkInfo linkWithIndex(std::int32_t index) {
  LinkInfo link;
  link.index = index;
  return link;
}

std::vector<Buffer> addressesOf(const std::vector<AddressInfo>& infos) {
  std::vector<Buffer> out;
  for (const auto& info : infos) out.push_back(info.address.value_or(Buffer{}));
  return out;
}

struct ListCase {
  std::string name;
  test::ScriptedReply reply;  // to every attempt
  std::vector<Buffer> addresses;
  QueryError error;
  int attempts = 1;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListAddressesTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListAddressesTest, KeepsOnlyTheLinksOwn) {
  const auto& c = GetParam();
  auto script = test::scriptForAttempts(std::vector<test::ScriptedReply>(c.attempts, c.reply));
  const auto result = listAddresses(linkWithIndex(3), AF_INET, test::scriptedOpener(script));
  EXPECT_EQ(addressesOf(result.records), c.addresses);
  EXPECT_EQ(result.error.kind, c.error.kind);
  EXPECT_EQ(result.error.errorNumber, c.error.errorNumber);
  EXPECT_EQ(script->closed, c.attempts);
}

const Buffer kSecond = {192, 168, 1, 11};

INSTANTIATE_TEST_SUITE_P(
    Addresses, ListAddressesTest,
    ::testing::Values(
        ListCase{"SameAddressOnTwoLinks",
                 {{newAddr(2, kOwn), newAddr(3, kOwn)},
                  {newAddr(3, kSecond), newAddr(4, kOwn)},
                  {test::doneMessage()}},
                 {kOwn, kSecond},
                 {}},
        ListCase{"OtherFamilyDropped",
                 {{newAddr(3, kOwn, 24, NLM_F_MULTI, AF_INET6), newAddr(3, kSecond)},
                  {test::doneMessage()}},
                 {kSecond},
                 {}},
        ListCase{"NoAddresses", {{newAddr(1, {127, 0, 0, 1}, 8)}, {test::doneMessage()}}, {}, {}},
        ListCase{"EveryAttemptInterruptedKeepsTheLast",
                 {{newAddr(3, kOwn, 24, NLM_F_MULTI | NLM_F_DUMP_INTR)},
                  {test::doneMessage(NLM_F_DUMP_INTR)}},
                 {kOwn},
                 QueryError::dumpInterrupted(),
                 kExchangeAttempts},
        ListCase{
            "DecodingFailureKeepsEarlierAddresses",
            {{newAddr(3, kOwn), {RTM_NEWADDR, NLM_F_MULTI, 0, 0, Buffer(5, 0)}, newAddr(3, kPeer)},
             {test::doneMessage()}},
            {kOwn},
            QueryError::system(22)},
        // Another link's addresses are not kept, but they are read whole.
        ListCase{"UndecodableAddressOfAnotherLinkFails",
                 {{newAddr(3, kOwn),
                   {RTM_NEWADDR, NLM_F_MULTI, 0, 0,
                    addressPayload(AF_INET, 24, 2, {{IFA_ADDRESS, {1, 2, 3}}})},
                   newAddr(3, kSecond)},
                  {test::doneMessage()}},
                 {kOwn},
                 QueryError::system(22)},
        ListCase{"ImplausiblePrefixOfAnotherLinkFails",
                 {{{RTM_NEWADDR, NLM_F_MULTI, 0, 0, addressPayload(AF_INET, 33, 7, {})},
                   newAddr(3, kOwn)},
                  {test::doneMessage()}},
                 {},
                 QueryError::system(22)},
        ListCase{"FailedDumpReturnsNone",
                 {{newAddr(3, kOwn)}, {test::statusMessage(NLMSG_ERROR, -105)}},
                 {},
                 QueryError::system(105)}),
    [](const auto& info) { return info.param.name; });

TEST(AddressRequestTest, AsksForTheFamilyGiven) {
  auto script = test::scriptFor({{test::doneMessage()}});
  listAddresses(linkWithIndex(3), AF_INET6, test::scriptedOpener(script));
  ASSERT_EQ(script->sent.size(), 1u);
  EXPECT_EQ(script->sent[0].at(sizeof(nlmsghdr) + offsetof(ifaddrmsg, ifa_family)), AF_INET6);
}

}  // namespace
}  // namespace vethdiag
