// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/nsid.h"

#include <linux/net_namespace.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include "netstate/wire/attributes.h"

namespace vethdiag {

namespace {

// The attributes follow rtgenmsg padded to the netlink alignment.
constexpr std::size_t kRtgenmsgSize = NLMSG_ALIGN(sizeof(rtgenmsg));

using NsidResult = QueryResult<std::optional<std::int32_t>>;

NsidResult decodeNamespaceId(Bytes payload) {
  const auto invalid = [] { return NsidResult{{}, QueryError::malformed()}; };
  if (payload.size() < kRtgenmsgSize) return invalid();
  const auto attributes = parseAttributes(payload.subspan(kRtgenmsgSize));
  if (!attributes) return invalid();
  std::optional<std::int32_t> id;
  for (const auto& attribute : *attributes) {
    if (attribute.type != NETNSA_NSID) continue;
    id = loadAt<std::int32_t>(attribute.value, 0);
    if (!id) return invalid();
  }
  if (id == NETNSA_NSID_NOT_ASSIGNED) id.reset();
  return {id, {}};
}

}  // namespace

RtnlRequest nsidRequest(int namespaceFd) {
  RtnlRequest request{RTM_GETNSID, NLM_F_REQUEST, nextSequenceNumber(), {}};
  appendValue(request.body, rtgenmsg{});  // rtgen_family AF_UNSPEC
  request.body.resize(kRtgenmsgSize, 0);
  appendAttributeU32(request.body, NETNSA_FD, static_cast<std::uint32_t>(namespaceFd));
  return request;
}

QueryResult<std::optional<std::int32_t>> queryNamespaceId(int namespaceFd,
                                                          const TransportOpener& opener) {
  const auto reply = rtnlCollect(nsidRequest(namespaceFd), RTM_NEWNSID, opener);
  if (reply.error.failed()) return {{}, reply.error};
  if (reply.records.empty()) return {{}, QueryError::protocol("No namespace id in the reply")};
  return decodeNamespaceId(reply.records.front());
}

}  // namespace vethdiag
