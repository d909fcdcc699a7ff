/*
 * Checks address queries at three levels: the bytes of the dump request, the decoding of one
 * payload, and a whole listAddresses call over a scripted transport. addressPayload builds an
 * 8-byte ifaddrmsg plus attributes, and newAddr wraps such payloads into messages for the scripts.
 * Most of the checks are tables of named cases that hold an input beside its expected outcome, so
 * a new situation is usually one more row.
 */
#include "netstate/addresses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "netstate/attributes.h"
#include "netstate/scripted_transport.h"

namespace vethdiag {
namespace {

using testing::ScriptedMessage;
using testing::TransportScript;
using Buffer = std::vector<std::uint8_t>;

constexpr std::uint8_t kInet = 2;
constexpr std::uint8_t kInet6 = 10;
constexpr std::uint16_t kNewAddr = 20;
constexpr std::uint16_t kDone = 3;
constexpr std::uint16_t kMulti = 0x2;
constexpr std::uint16_t kInterrupted = 0x10;
constexpr std::uint16_t IFA_ADDRESS = 1;
constexpr std::uint16_t IFA_LOCAL = 2;
constexpr std::uint16_t IFA_LABEL = 3;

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
  // The third byte is ifa_flags and the fourth ifa_scope. With the 4-byte index they make 8 bytes,
  // so the first attribute starts aligned.
  Buffer out = {family, prefixLength, 0x80, 0};
  appendValue(out, index);
  for (const auto& a : attributes) appendAttribute(out, a.type, a.value);
  return out;
}

// prefixLength is the expected result, which can differ from the one in the payload's header; an
// empty address means that none is expected.
struct DecodeCase {
  std::string name;
  Buffer payload;
  std::optional<Buffer> address;
  std::uint8_t prefixLength;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeAddressTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeAddressTest, ChoosesTheOwnAddress) {
  const auto& c = GetParam();
  const auto result = decodeAddress(c.payload);
  ASSERT_FALSE(result.error.failed()) << result.error.text;
  EXPECT_EQ(result.records.info.address, c.address);
  EXPECT_EQ(result.records.info.prefixLength, c.prefixLength);
}

// In IPv4, IFA_LOCAL equal to IFA_ADDRESS keeps the header's prefix, here 24. When IFA_LOCAL
// differs or comes alone, it is the address chosen and counts as a single host, so header prefixes
// 24 and 8 both become 32. IFA_ADDRESS alone keeps its prefix. IPv6 gets the host prefix even when
// both are equal: 16 bytes of 8 bits give 128.
INSTANTIATE_TEST_SUITE_P(
    Addresses, DecodeAddressTest,
    ::testing::Values(
        DecodeCase{"LocalEqualsAddress",
                   addressPayload(kInet, 24, 3,
                                  {{IFA_ADDRESS, kOwn}, {IFA_LOCAL, kOwn}, {IFA_LABEL, {'e', 0}}}),
                   kOwn, 24},
        DecodeCase{"PointToPointGivesLocalHost",
                   addressPayload(kInet, 24, 3, {{IFA_LOCAL, kLocal}, {IFA_ADDRESS, kPeer}}),
                   kLocal, 32},
        DecodeCase{"OnlyLocalGivesLocalHost", addressPayload(kInet, 8, 3, {{IFA_LOCAL, kLocal}}),
                   kLocal, 32},
        DecodeCase{"OnlyAddressKeepsPrefix", addressPayload(kInet, 16, 3, {{IFA_ADDRESS, kPeer}}),
                   kPeer, 16},
        DecodeCase{"NoAddressAttribute", addressPayload(kInet, 24, 3, {{IFA_LABEL, {'l', 'o', 0}}}),
                   std::nullopt, 24},
        DecodeCase{"EqualOutsideInetIsStillLocalHost",
                   addressPayload(kInet6, 64, 3,
                                  {{IFA_ADDRESS, Buffer(16, 1)}, {IFA_LOCAL, Buffer(16, 1)}}),
                   Buffer(16, 1), 128}),
    [](const auto& info) { return info.param.name; });

TEST(AddressRecordTest, KeepsTheHeaderFieldsThatPickIt) {
  // Four different index bytes reveal a swapped or shortened read, and the empty attribute list
  // shows that the header alone is enough.
  const auto result = decodeAddress(addressPayload(kInet, 24, 0x01020304, {}));
  EXPECT_EQ(result.records.family, kInet);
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
  EXPECT_EQ(error.text, "invalid argument");
}

// The first three break the framing: 7 bytes are one short of ifaddrmsg, and two attribute lengths
// do not fit. The others are well framed but hold values out of range: an IPv4 address must have 4
// bytes, an IPv4 prefix may be at most 32, and 17 bytes exceed the 16 of an IPv6 address.
INSTANTIATE_TEST_SUITE_P(
    Addresses, MalformedAddressTest,
    ::testing::Values(MalformedCase{"PayloadUnderIfaddrmsg", Buffer(7, 0)},
                      MalformedCase{"AttributeLengthUnderHeader",
                                    [] {
                                      auto p = addressPayload(kInet, 24, 3, {});
                                      // An rta_len of 2 is less than the 4-byte attribute header
                                      // it has to count.
                                      p.insert(p.end(), {2, 0, 1, 0});
                                      return p;
                                    }()},
                      MalformedCase{"AttributeBeyondPayload",
                                    [] {
                                      auto p = addressPayload(kInet, 24, 3, {{IFA_ADDRESS, kOwn}});
                                      // The attribute's rta_len stays 8 while only 7 of its bytes
                                      // remain.
                                      p.pop_back();
                                      return p;
                                    }()},
                      MalformedCase{"InetAddressNotFourBytes",
                                    addressPayload(kInet, 24, 3, {{IFA_ADDRESS, {1, 2, 3}}})},
                      MalformedCase{"InetLocalNotFourBytes",
                                    addressPayload(kInet, 24, 3, {{IFA_LOCAL, Buffer(16, 1)}})},
                      MalformedCase{"InetPrefixOverThirtyTwo", addressPayload(kInet, 33, 3, {})},
                      MalformedCase{"AddressLongerThanAnyFamily",
                                    addressPayload(kInet6, 64, 3, {{IFA_LOCAL, Buffer(17, 1)}})}),
    [](const auto& info) { return info.param.name; });

TEST(AddressRequestTest, DumpBytes) {
  const auto request = addressDumpRequest(kInet);
  // The length 24 is the 16-byte nlmsghdr plus the 8-byte ifaddrmsg; type 22 is RTM_GETADDR and
  // 0x0301 is NLM_F_REQUEST | NLM_F_DUMP.
  Buffer expected = {
      24, 0, 0, 0, 22, 0, 0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 0,  // header, sequence patched below
      2,  0, 0, 0, 0,  0, 0,    0,                             // ifaddrmsg: AF_INET, index 0
  };
  // nlmsg_seq lies at offset 8 of the header and changes with each request, so it is copied from
  // the request instead of being fixed.
  std::memcpy(expected.data() + 8, &request.sequence, 4);
  EXPECT_EQ(encodeRequest(request), expected);
}

ScriptedMessage newAddr(std::uint32_t index, Buffer address, std::uint8_t prefix = 24,
                        std::uint16_t flags = kMulti, std::uint8_t family = kInet) {
  return {kNewAddr, flags, 0, 0,
          addressPayload(family, prefix, index, {{IFA_ADDRESS, address}, {IFA_LOCAL, address}})};
}

ScriptedMessage done(std::uint16_t flags = kMulti) { return {kDone, flags, 0, 0, {}}; }

LinkInfo linkWithIndex(std::int32_t index) {
  LinkInfo link;
  link.index = index;
  return link;
}

std::vector<Buffer> addressesOf(const std::vector<AddressInfo>& infos) {
  std::vector<Buffer> out;
  // A missing address becomes an empty buffer, so it still takes its place in the comparison.
  for (const auto& info : infos) out.push_back(info.address.value_or(Buffer{}));
  return out;
}

struct ListCase {
  std::string name;
  testing::ScriptedReply reply;  // to every attempt
  std::vector<Buffer> addresses;
  QueryError error;
  int attempts = 1;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListAddressesTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListAddressesTest, KeepsOnlyTheLinksOwn) {
  const auto& c = GetParam();
  auto script =
      testing::scriptForAttempts(std::vector<testing::ScriptedReply>(c.attempts, c.reply));
  const auto result = listAddresses(linkWithIndex(3), kInet, testing::scriptedOpener(script));
  EXPECT_EQ(addressesOf(result.records), c.addresses);
  EXPECT_EQ(result.error.kind, c.error.kind);
  EXPECT_EQ(result.error.text, c.error.text);
  // One close per attempt shows both that the query retried as often as expected and that no
  // transport was left open.
  EXPECT_EQ(script->closed, c.attempts);
}

const Buffer kSecond = {192, 168, 1, 11};

// Records for links 2 and 4 drop out even with the same address as link 3. Under repeated
// interruption kOwn appears once, not once per attempt, and the error stays beside it. The 5-byte
// payload fails to decode, so kOwn before it is kept and kPeer after it is not. A status of -105
// is reported as errno 105 and discards the address already received.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ListAddressesTest,
    ::testing::Values(
        ListCase{"SameAddressOnTwoLinks",
                 {{newAddr(2, kOwn), newAddr(3, kOwn)},
                  {newAddr(3, kSecond), newAddr(4, kOwn)},
                  {done()}},
                 {kOwn, kSecond},
                 {}},
        ListCase{"OtherFamilyDropped",
                 {{newAddr(3, kOwn, 24, kMulti, kInet6), newAddr(3, kSecond)}, {done()}},
                 {kSecond},
                 {}},
        ListCase{"NoAddresses", {{newAddr(1, {127, 0, 0, 1}, 8)}, {done()}}, {}, {}},
        ListCase{"EveryAttemptInterruptedKeepsTheLast",
                 {{newAddr(3, kOwn, 24, kMulti | kInterrupted)}, {done(kInterrupted)}},
                 {kOwn},
                 QueryError::dumpInterrupted(),
                 kQueryAttempts},
        ListCase{"DecodingFailureKeepsEarlierAddresses",
                 {{newAddr(3, kOwn), {kNewAddr, kMulti, 0, 0, Buffer(5, 0)}, newAddr(3, kPeer)},
                  {done()}},
                 {kOwn},
                 QueryError::system(22)},
        ListCase{"FailedDumpReturnsNone",
                 {{newAddr(3, kOwn)}, {{2, 0, 0, 0, testing::statusPayload(-105)}}},
                 {},
                 QueryError::system(105)}),
    [](const auto& info) { return info.param.name; });

TEST(AddressRequestTest, AsksForTheFamilyGiven) {
  auto script = testing::scriptFor({{done()}});
  listAddresses(linkWithIndex(3), kInet6, testing::scriptedOpener(script));
  ASSERT_EQ(script->sent.size(), 1u);
  // Byte 16 is the first after the nlmsghdr, which is ifa_family.
  EXPECT_EQ(script->sent[0].at(16), kInet6);
}

}  // namespace
}  // namespace vethdiag
