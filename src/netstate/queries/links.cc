// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/links.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "netstate/queries/dump.h"
#include "netstate/wire/attributes.h"

namespace vethdiag {

namespace {

constexpr std::uint16_t kLookupFlags = NLM_F_REQUEST | NLM_F_ACK;

// ifinfomsg with only the index set, then IFLA_EXT_MASK: laid out as one
// value and appended at once. Both link requests ask for the lists of
// virtual functions too (RTEXT_FILTER_VF), though no record reads them:
// the request's bytes are fixed (links_test.cc holds them, and the
// benchmark's floor program sends the same), and a link without virtual
// functions is answered alike either way. A device that has some answers
// with IFLA_NUM_VF and IFLA_VFINFO_LIST as well, which the decoder passes
// over unread.
struct LinkRequestBody {
  ifinfomsg header;
  rtattr extMask;
  std::uint32_t extMaskValue;
};
RtnlRequest linkRequest(std::uint16_t flags, std::int32_t index) {
  LinkRequestBody body{};  // ifinfomsg: AF_UNSPEC, every other field 0
  body.header.ifi_index = index;
  body.extMask.rta_len = kAttributeHeaderSize + sizeof body.extMaskValue;
  body.extMask.rta_type = IFLA_EXT_MASK;
  body.extMaskValue = RTEXT_FILTER_VF;
  return {RTM_GETLINK, flags, nextSequenceNumber(), body};
}

// A value too short for what is read from it (a 32-bit number under 4
// bytes, a name without even its terminating byte) is refused like a
// malformed list: the kernel never sends one.
template <typename Number, typename Field>
VisitResult assignNumber(const Attribute& attribute, Field& field) {
  const auto value = attributeNumber<Number>(attribute);
  if (!value) return VisitResult::Fail;
  field = *value;
  return VisitResult::Continue;
}

// Copied straight into the field's own room. A text longer than the room
// is refused like a malformed list: the kernel never sends one.
template <std::size_t Capacity>
VisitResult assignText(const Attribute& attribute, ShortText<Capacity>& field) {
  const auto text = attributeText(attribute);
  if (!text || text->size() > Capacity) return VisitResult::Fail;
  field.assign({reinterpret_cast<const char*>(text->data()), text->size()});
  return VisitResult::Continue;
}

// A value longer than any hardware address is refused like a malformed
// list: the kernel never sends one.
VisitResult assignHardwareAddress(const Attribute& attribute, HardwareAddress& field) {
  const auto& value = attribute.value;
  const bool fits =
      std::none_of(value.begin(), value.end(), [](std::uint8_t byte) { return byte != 0; })
          ? value.size() <= HardwareAddress::kCapacity
          : field.assign(value);
  return fits ? VisitResult::Continue : VisitResult::Fail;
}

VisitResult assignKind(const Attribute& linkInfo, LinkKind& field) {
  const auto kind = [&field](const Attribute& attribute) {
    return attribute.type == IFLA_INFO_KIND ? assignText(attribute, field) : VisitResult::Continue;
  };
  return forEachAttribute(linkInfo.value, kind, attributeTypes({IFLA_INFO_KIND}));
}

// The types that applyAttribute reads: a link message carries some fifty
// attributes, and the walk passes the others over without a call.
constexpr AttributeTypes kAppliedAttributes = attributeTypes(
    {IFLA_ADDRESS, IFLA_IFNAME, IFLA_MTU, IFLA_LINK, IFLA_LINKINFO, IFLA_LINK_NETNSID});

// Fail when the attribute cannot be decoded.
VisitResult applyAttribute(const Attribute& attribute, LinkInfo& link) {
  switch (attribute.type) {
    case IFLA_ADDRESS:
      return assignHardwareAddress(attribute, link.hardwareAddress);
    case IFLA_IFNAME:
      return assignText(attribute, link.name);
    case IFLA_MTU:
      return assignNumber<std::uint32_t>(attribute, link.mtu);
    case IFLA_LINK:
      return assignNumber<std::uint32_t>(attribute, link.parentIndex);
    case IFLA_LINKINFO:
      return assignKind(attribute, link.kind);
    case IFLA_LINK_NETNSID:
      return assignNumber<std::int32_t>(attribute, link.linkNetnsId);
    default:
      return VisitResult::Continue;
  }
}

}  // namespace

RtnlRequest linkDumpRequest() { return linkRequest(kDumpRequestFlags, 0); }

RtnlRequest linkLookupRequest(std::int32_t index) { return linkRequest(kLookupFlags, index); }

QueryError decodeLink(Bytes payload, LinkInfo& link) {
  const auto header = loadAt<ifinfomsg>(payload, 0);
  if (!header) return QueryError::malformed();
  const auto apply = [&link](const Attribute& attribute) {
    return applyAttribute(attribute, link);
  };
  if (forEachAttribute(payload.subspan(sizeof(ifinfomsg)), apply, kAppliedAttributes) ==
      VisitResult::Fail) {
    return QueryError::malformed();
  }
  link.index = header->ifi_index;
  link.flags = header->ifi_flags;
  return {};
}

QueryError listLinks(std::vector<LinkInfo>& links, const TransportOpener& opener) {
  const auto take = [](Bytes payload, std::vector<LinkInfo>& into) {
    return appendDecoded(into, payload, decodeLink);
  };
  return gatherDumpInto(links, linkDumpRequest(), RTM_NEWLINK, take,
                        PartialRecords::BesideInterruption, opener);
}

QueryResult<std::vector<LinkInfo>> listLinks(const TransportOpener& opener) {
  QueryResult<std::vector<LinkInfo>> result;
  result.error = listLinks(result.records, opener);
  return result;
}

namespace {

// What a lookup's reply held: how many payloads (counted up to two), and
// the first one decoded.
struct LookupReply {
  int payloads = 0;
  LinkInfo link;
  QueryError decodingFailure;
};

}  // namespace

// The reply is counted before it is decoded: two links are "more than one"
// even when the first would not decode. Only the first is decoded.
QueryResult<std::optional<LinkInfo>> findLinkByIndex(std::uint32_t index,
                                                     const TransportOpener& opener) {
  LookupReply reply;
  const auto take = [&reply](Bytes payload) {
    if (reply.payloads == 0) reply.decodingFailure = decodeLink(payload, reply.link);
    reply.payloads = std::min(reply.payloads + 1, 2);
    return VisitResult::Continue;
  };
  const auto restart = [&reply] { reply = {}; };
  // ifi_index is signed; the bits go as they are (modular since C++20).
  const RtnlRequest request = linkLookupRequest(static_cast<std::int32_t>(index));
  const QueryError error = rtnlExchange(request, 0, take, restart, opener);
  if (error.is(QueryErrorKind::SystemError) && error.errorNumber == ENODEV) {
    return {{}, QueryError::linkNotFound()};
  }
  if (error.failed()) return {{}, error};
  if (reply.payloads == 0) return {{}, QueryError::linkNotFound()};
  if (reply.payloads > 1) return {{}, QueryError::protocol("More than one link found")};
  if (reply.decodingFailure.failed()) return {{}, reply.decodingFailure};
  return {reply.link, {}};
}

}  // namespace vethdiag
