/*
 * Asks the kernel for network links over routing netlink and decodes the answers into LinkInfo.
 * Both queries build their request through linkRequest and hand it to rtnlQuery with a consumer
 * for payloads and a restart hook that discards what an earlier attempt gathered. listLinks
 * decodes each payload as it comes, while findLinkByIndex collects copies and decodes only when
 * exactly one arrived. decodeLink reads the fixed ifinfomsg header and then passes the attributes
 * to applyAttribute one by one.
 */
#include "netstate/links.h"

#include <algorithm>

#include "netstate/attributes.h"

namespace vethdiag {

namespace {

constexpr std::uint16_t kRtmNewLink = 16;
constexpr std::uint16_t kRtmGetLink = 18;
constexpr std::uint16_t kDumpFlags = 0x0301;    // NLM_F_REQUEST | NLM_F_DUMP
constexpr std::uint16_t kLookupFlags = 0x0005;  // NLM_F_REQUEST | NLM_F_ACK
constexpr std::size_t kIfinfomsgSize = 16;
constexpr int kNoSuchDevice = 19;  // ENODEV

enum LinkAttribute : std::uint16_t {
  IFLA_ADDRESS = 1,
  IFLA_IFNAME = 3,
  IFLA_MTU = 4,
  IFLA_LINK = 5,
  IFLA_LINKINFO = 18,
  IFLA_EXT_MASK = 29,
  IFLA_LINK_NETNSID = 37,
};
// Counts only inside IFLA_LINKINFO; at the top level the same number 1 is IFLA_ADDRESS.
constexpr std::uint16_t IFLA_INFO_KIND = 1;
constexpr std::uint32_t RTEXT_FILTER_VF = 1;

// ifinfomsg with only the index set, then IFLA_EXT_MASK.
RtnlRequest linkRequest(std::uint16_t flags, std::int32_t index) {
  // The sequence number is drawn on every build, so a request built again for another attempt
  // carries a new one.
  RtnlRequest request{kRtmGetLink, flags, nextSequenceNumber(), {}};
  appendValue(request.body, std::uint8_t{0});   // ifi_family AF_UNSPEC
  appendValue(request.body, std::uint8_t{0});   // pad
  appendValue(request.body, std::uint16_t{0});  // ifi_type
  // Lands at offset 4, where decodeLink reads the index in replies.
  appendValue(request.body, index);
  appendValue(request.body, std::uint32_t{0});  // ifi_flags
  appendValue(request.body, std::uint32_t{0});  // ifi_change
  appendAttributeU32(request.body, IFLA_EXT_MASK, RTEXT_FILTER_VF);
  return request;
}

// A value too short for what is read from it (a 32-bit number under 4
// bytes, a name without even its terminating byte) is refused like a
// malformed list: the kernel never sends one.
bool assignU32(std::uint32_t& field, const Attribute& attribute) {
  const auto value = attributeU32(attribute);
  if (value) field = *value;
  return value.has_value();
}

bool assignString(std::string& field, const Attribute& attribute) {
  const auto value = attributeString(attribute);
  if (value) field = *value;
  return value.has_value();
}

bool assignHardwareAddress(std::vector<std::uint8_t>& field, const Attribute& attribute) {
  const auto& value = attribute.value;
  // An all-zero address, such as the loopback's, counts as none and leaves the field empty; no
  // length is refused.
  if (std::any_of(value.begin(), value.end(), [](std::uint8_t byte) { return byte != 0; })) {
    field.assign(value.begin(), value.end());
  }
  return true;
}

bool assignKind(std::string& field, const Attribute& linkInfo) {
  return forEachAttribute(linkInfo.value, [&field](const Attribute& attribute) {
    // Other nested types answer true so that the walk goes on; a nest without a kind leaves the
    // field at its default.
    return attribute.type != IFLA_INFO_KIND || assignString(field, attribute);
  });
}

bool assignNetnsId(std::optional<std::int32_t>& field, const Attribute& attribute) {
  const auto value = loadAt<std::int32_t>(attribute.value, 0);
  if (value) field = *value;
  return value.has_value();
}

// False when the attribute cannot be decoded.
bool applyAttribute(LinkInfo& link, const Attribute& attribute) {
  // Types are compared with their flag bits, so 0x8000 | 18 is not IFLA_LINKINFO and is skipped
  // like an unknown type.
  switch (attribute.type) {
    case IFLA_ADDRESS:
      return assignHardwareAddress(link.hardwareAddress, attribute);
    case IFLA_IFNAME:
      return assignString(link.name, attribute);
    case IFLA_MTU:
      return assignU32(link.mtu, attribute);
    case IFLA_LINK:
      return assignU32(link.parentIndex, attribute);
    case IFLA_LINKINFO:
      return assignKind(link.kind, attribute);
    case IFLA_LINK_NETNSID:
      return assignNetnsId(link.linkNetnsId, attribute);
    default:
      return true;
  }
}

}  // namespace

RtnlRequest linkDumpRequest() { return linkRequest(kDumpFlags, 0); }

RtnlRequest linkLookupRequest(std::int32_t index) { return linkRequest(kLookupFlags, index); }

QueryResult<LinkInfo> decodeLink(Bytes payload) {
  const auto invalid = [] {
    return QueryResult<LinkInfo>{{}, QueryError::system(kInvalidArgument)};
  };
  // This check is what allows the two loads below to be dereferenced directly and the subspan to
  // start at 16.
  if (payload.size() < kIfinfomsgSize) return invalid();
  LinkInfo link;
  link.index = *loadAt<std::int32_t>(payload, 4);
  link.flags = *loadAt<std::uint32_t>(payload, 8);
  const bool decoded = forEachAttribute(
      payload.subspan(kIfinfomsgSize),
      [&link](const Attribute& attribute) { return applyAttribute(link, attribute); });
  if (!decoded) return invalid();
  return {std::move(link), {}};
}

QueryResult<std::vector<LinkInfo>> listLinks(const TransportOpener& opener) {
  // Decoded as each payload arrives, so none is copied; the first that
  // fails to decode empties the result.
  QueryResult<std::vector<LinkInfo>> result;
  QueryError decodingError;
  const RtnlConsumer decodeEach = [&](Bytes payload) {
    auto decoded = decodeLink(payload);
    if (decoded.error.failed()) {
      // Kept outside the consumer, which can only tell rtnlQuery that it failed, not why.
      decodingError = std::move(decoded.error);
      return false;
    }
    result.records.push_back(std::move(decoded.records));
    return true;
  };
  // Without clearing both, links of an interrupted attempt would be listed again and an old
  // decoding error would empty a good later result.
  const RtnlRestart restart = [&] {
    result.records.clear();
    decodingError = {};
  };
  result.error = rtnlQuery(linkDumpRequest, kRtmNewLink, decodeEach, restart, opener);
  if (result.error.failed() && !result.error.is(QueryErrorKind::DumpInterrupted)) {
    return {{}, std::move(result.error)};
  }
  // Tested after the exchange error, so a decoding failure also wins over an interruption. Links
  // gathered in an interrupted dump are returned together with that error.
  if (decodingError.failed()) return {{}, std::move(decodingError)};
  return result;
}

QueryResult<std::optional<LinkInfo>> findLinkByIndex(std::int64_t index,
                                                     const TransportOpener& opener) {
  std::vector<std::vector<std::uint8_t>> payloads;
  const RtnlConsumer keep = [&payloads](Bytes payload) {
    payloads.emplace_back(payload.begin(), payload.end());
    return true;
  };
  const RtnlRestart restart = [&payloads] { payloads.clear(); };
  // The kernel's ifi_index is 32 bits wide; the low 32 bits are sent as they are.
  const auto build = [index] { return linkLookupRequest(static_cast<std::int32_t>(index)); };
  const QueryError error = rtnlQuery(build, 0, keep, restart, opener);
  // A missing device is an ordinary answer, so ENODEV becomes linkNotFound; other errors, such as
  // 22, pass unchanged.
  if (error.is(QueryErrorKind::SystemError) && error.errorNumber == kNoSuchDevice) {
    return {{}, QueryError::linkNotFound()};
  }
  // Unlike in listLinks, an interruption also ends here without a link.
  if (error.failed()) return {{}, error};
  if (payloads.empty()) return {{}, QueryError::linkNotFound()};
  if (payloads.size() > 1) return {{}, QueryError::protocol("More than one link found")};
  auto decoded = decodeLink(payloads.front());
  if (decoded.error.failed()) return {{}, decoded.error};
  return {std::move(decoded.records), {}};
}

}  // namespace vethdiag
