// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/nsid.h"

#include <gtest/gtest.h>

#include <linux/net_namespace.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <cstring>

#include "netstate/wire/attributes.h"
#include "support/attribute_builders.h"
#include "support/byte_writer.h"
#include "support/named_rows.h"
#include "support/scripted_transport.h"

namespace vethdiag {
namespace {

using test::PrintTo;

using test::appendAttributeU32;
using test::Buffer;
using test::ScriptedMessage;

// The length is 16 bytes of netlink header, 4 of padded rtgenmsg and 8 of attribute, 28 in all.
// The expected bytes are written low byte first, so they match on a little-endian host.
TEST(NsidRequestTest, Bytes) {
  const auto request = nsidRequest(7);
  Buffer expected = {
      28, 0, 0, 0, 90, 0, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,  // header, sequence patched below
      0,  0, 0, 0,                                             // rtgenmsg: AF_UNSPEC, padding
      8,  0, 3, 0, 7,  0, 0,    0,                             // NETNSA_FD
  };
  // nextSequenceNumber() supplies the sequence, so the test cannot spell it out; it is read back
  // from the request and copied over bytes 8 to 11, behind the length, type and flags of nlmsghdr.
  const std::uint32_t sequence = request.sequence();
  std::memcpy(expected.data() + 8, &sequence, 4);
  EXPECT_EQ(test::encodedRequest(request), expected);
}

// rtgenmsg followed by attributes.
Buffer nsidPayload(const Buffer& attributes) {
  Buffer out(NLMSG_ALIGN(sizeof(rtgenmsg)), 0);  // AF_UNSPEC, padding
  out.insert(out.end(), attributes.begin(), attributes.end());
  return out;
}

// The cast keeps the bit pattern: -1, which is NETNSA_NSID_NOT_ASSIGNED, goes out as 0xffffffff
// and must be read back as signed.
Buffer i32Attribute(std::uint16_t type, std::int32_t value) {
  Buffer out;
  appendAttributeU32(out, type, static_cast<std::uint32_t>(value));
  return out;
}

struct NsidCase {
  std::string name;
  std::vector<ScriptedMessage> reply;  // one datagram
  // Empty both for an unassigned id and for a failed query; error tells the two apart.
  std::optional<std::int32_t> id;
  QueryError error;
};

class QueryNamespaceIdTest : public ::testing::TestWithParam<NsidCase> {};

TEST_P(QueryNamespaceIdTest, ReadsTheFirstReply) {
  const auto& c = GetParam();
  auto script = test::scriptFor({c.reply});

  const auto result = queryNamespaceId(5, test::scriptedOpener(script));

  EXPECT_EQ(result.records, c.id);
  // Kind and error number are compared but not the message, so the wording given in a row is not
  // checked.
  EXPECT_EQ(result.error.kind, c.error.kind);
  EXPECT_EQ(result.error.errorNumber, c.error.errorNumber);
  // Holds for failing rows too: the transport is closed exactly once.
  EXPECT_EQ(script->closed, 1);
}

ScriptedMessage reply(const Buffer& payload, std::uint16_t type = RTM_NEWNSID) {
  return {type, 0, 0, 0, payload};
}

// OtherTypeSkipped puts an RTM_NEWLINK message first, so id 2 shows that the first record is
// chosen after filtering by type. NoReply is an acknowledgement with status 0, which ends the
// exchange without a record. ShortPayload has 2 bytes where the padded rtgenmsg takes 4,
// MalformedAttributes claims 9 bytes but holds 5, and ShortId claims 6, which leaves 2 bytes for a
// 4-byte id.
INSTANTIATE_TEST_SUITE_P(
    Nsid, QueryNamespaceIdTest,
    ::testing::Values(NsidCase{.name = "Assigned",
                               .reply = {reply(nsidPayload(i32Attribute(NETNSA_NSID, 3)))},
                               .id = 3,
                               .error = {}},
                      NsidCase{.name = "NotAssigned",
                               .reply = {reply(nsidPayload(i32Attribute(NETNSA_NSID, -1)))},
                               .id = {},
                               .error = {}},
                      NsidCase{.name = "AttributeMissing",
                               .reply = {reply(nsidPayload(i32Attribute(NETNSA_PID, 3)))},
                               .id = {},
                               .error = {}},
                      NsidCase{
                          .name = "OtherTypeSkipped",
                          .reply = {reply(nsidPayload(i32Attribute(NETNSA_NSID, 1)), RTM_NEWLINK),
                                    reply(nsidPayload(i32Attribute(NETNSA_NSID, 2)))},
                          .id = 2,
                          .error = {}},
                      NsidCase{.name = "NoReply",
                               .reply = {reply(test::statusPayload(0), NLMSG_ERROR)},
                               .id = {},
                               .error = QueryError::protocol("No namespace id in the reply")},
                      NsidCase{.name = "BadDescriptor",
                               .reply = {reply(test::statusPayload(-EBADF), NLMSG_ERROR)},
                               .id = {},
                               .error = QueryError::system(EBADF)},
                      NsidCase{.name = "ShortPayload",
                               .reply = {reply({0, 0})},
                               .id = {},
                               .error = QueryError::system(EINVAL)},
                      NsidCase{.name = "MalformedAttributes",
                               .reply = {reply(nsidPayload({9, 0, 1, 0, 1}))},
                               .id = {},
                               .error = QueryError::system(EINVAL)},
                      NsidCase{.name = "ShortId",
                               .reply = {reply(nsidPayload({6, 0, 1, 0, 1, 0, 0, 0}))},
                               .id = {},
                               .error = QueryError::system(EINVAL)}),
    test::rowName);

}  // namespace
}  // namespace vethdiag
