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

// rtgenmsg padded to the netlink alignment, then NETNSA_FD.
struct NsidRequestBody {
  rtgenmsg header;
  // rtgenmsg is a single byte, so this is three bytes and puts fd at offset 4. rtattr needs only
  // 2-byte alignment and would otherwise land at offset 2.
  std::uint8_t padding[kRtgenmsgSize - sizeof(rtgenmsg)];
  rtattr fd;
  std::uint32_t fdValue;
};

VisitResult noteNamespaceId(const Attribute& attribute, std::optional<std::int32_t>& id) {
  if (attribute.type != NETNSA_NSID) return VisitResult::Continue;
  id = attributeNumber<std::int32_t>(attribute);
  // A value that yields no 32-bit number leaves id empty and makes the whole payload malformed.
  return id ? VisitResult::Continue : VisitResult::Fail;
}

// The id, or nothing when the kernel has assigned none.
QueryError decodeNamespaceId(Bytes payload, std::optional<std::int32_t>& id) {
  if (payload.size() < kRtgenmsgSize) return QueryError::malformed();
  const auto note = [&id](const Attribute& attribute) { return noteNamespaceId(attribute, id); };
  if (forEachAttribute(payload.subspan(kRtgenmsgSize), note) == VisitResult::Fail) {
    // An earlier NETNSA_NSID may already have filled id before a later attribute proved broken.
    id.reset();
    return QueryError::malformed();
  }
  // An empty id compares unequal here, so a reply without NETNSA_NSID and one carrying -1 both end
  // as no id and no error.
  if (id == NETNSA_NSID_NOT_ASSIGNED) id.reset();
  return {};
}

}  // namespace

RtnlRequest nsidRequest(int namespaceFd) {
  NsidRequestBody body{};  // rtgen_family AF_UNSPEC
  // 4 + 4 = 8: the length covers the attribute's own header but not the padding before it.
  body.fd.rta_len = kAttributeHeaderSize + sizeof body.fdValue;
  body.fd.rta_type = NETNSA_FD;
  body.fdValue = static_cast<std::uint32_t>(namespaceFd);
  return {RTM_GETNSID, NLM_F_REQUEST, nextSequenceNumber(), body};
}

QueryResult<std::optional<std::int32_t>> queryNamespaceId(int namespaceFd,
                                                          const TransportOpener& opener) {
  const auto reply = rtnlCollect(nsidRequest(namespaceFd), RTM_NEWNSID, opener);
  if (reply.error.failed()) return {{}, reply.error};
  // An exchange that succeeds without an RTM_NEWNSID record is an error, unlike a record that says
  // no id is assigned.
  if (reply.records.empty()) return {{}, QueryError::protocol("No namespace id in the reply")};
  QueryResult<std::optional<std::int32_t>> result;
  result.error = decodeNamespaceId(reply.records.front(), result.records);
  return result;
}

}  // namespace vethdiag
