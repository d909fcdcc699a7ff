// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/routes.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include "netstate/queries/address_sizes.h"
#include "netstate/queries/dump.h"
#include "netstate/queries/route_checks.h"
#include "netstate/queries/route_encap.h"
#include "netstate/wire/attributes.h"

namespace vethdiag {

namespace {

constexpr std::size_t kRtmsgSize = sizeof(rtmsg);

// The fields of rtmsg that choose and decode a reply.
struct RouteHeader {
  std::uint8_t family = 0;
  std::uint8_t destinationLength = 0;
  std::uint8_t table = 0;
  std::uint32_t flags = 0;
};

std::optional<RouteHeader> readRouteHeader(Bytes payload) {
  const auto header = loadAt<rtmsg>(payload, 0);
  if (!header) return std::nullopt;
  return RouteHeader{header->rtm_family, header->rtm_dst_len, header->rtm_table, header->rtm_flags};
}

// Tables above 255 come with rtm_table RT_TABLE_COMPAT, so the header byte
// alone decides; RTA_TABLE is never consulted.
bool isMainTableRoute(const RouteHeader& header) {
  return header.family == AF_INET && !(header.flags & RTM_F_CLONED) &&
         header.table == RT_TABLE_MAIN;
}

std::vector<std::uint8_t> copyOf(Bytes value) { return {value.begin(), value.end()}; }

// A 32-bit value shorter than 4 bytes is refused like a malformed list.
QueryError readU32(const Attribute& attribute, std::uint32_t& field) {
  const auto value = attributeU32(attribute);
  if (!value) return QueryError::malformed();
  field = *value;
  return {};
}

QueryError requireU32(const Attribute& attribute) {
  std::uint32_t ignored = 0;
  return readU32(attribute, ignored);
}

// Later occurrences overwrite earlier ones. RTA_NEWDST and the attributes
// the report has no use for are passed over.
QueryError applyAttribute(const Attribute& attribute, RouteInfo& route, EncapAttributes& encap) {
  switch (attribute.type) {
    case RTA_DST:
      route.destination = copyOf(attribute.value);
      return {};
    case RTA_GATEWAY:
      route.gateway = copyOf(attribute.value);
      return {};
    case RTA_PREFSRC:
      route.preferredSource = copyOf(attribute.value);
      return {};
    case RTA_OIF:
      return readU32(attribute, route.outputIndex);
    case RTA_IIF:
    case RTA_PRIORITY:
    case RTA_FLOW:
    case RTA_TABLE:
      return requireU32(attribute);
    case RTA_METRICS:
      return checkMetrics(attribute.value);
    case RTA_MULTIPATH:
      return checkMultipath(attribute.value);
    case RTA_VIA:
      return checkVia(attribute.value);
    case RTA_ENCAP_TYPE:
    case RTA_ENCAP:
      noteEncapAttribute(encap, attribute);
      return {};
    default:
      return {};
  }
}

std::optional<std::uint8_t> prefixLengthOf(std::uint8_t length,
                                           const std::vector<std::uint8_t>& destination) {
  const std::size_t width = destination.size();
  if (width != kIpv4AddressSize && width != kIpv6AddressSize) return std::nullopt;
  if (length > 8 * width) return std::nullopt;
  return length;
}

}  // namespace

RtnlRequest routeDumpRequest() {
  rtmsg header{};  // RT_TABLE_UNSPEC: every table
  header.rtm_family = AF_INET;
  return {RTM_GETROUTE, kDumpRequestFlags, nextSequenceNumber(), header};
}

QueryError decodeRoute(Bytes payload, RouteInfo& route) {
  const auto header = readRouteHeader(payload);
  if (!header) return QueryError::malformed();
  route.destination.assign(kIpv4AddressSize, 0);
  EncapAttributes encap;
  const auto apply = [&](const Attribute& attribute) {
    return applyAttribute(attribute, route, encap);
  };
  if (auto error = checkEachAttribute(payload.subspan(kRtmsgSize), apply, QueryError::malformed());
      error.failed()) {
    return error;
  }
  if (auto error = checkEncapsulation(encap, EncapScope::Route); error.failed()) return error;
  route.prefixLength = prefixLengthOf(header->destinationLength, route.destination);
  return {};
}

// A payload shorter than rtmsg cannot be told to be another table's or
// family's, so it goes on to decoding and fails there rather than being
// skipped: dropping it silently could hide a main-table route. No routes
// come back beside any error.
QueryResult<std::vector<RouteInfo>> listRoutes(const TransportOpener& opener) {
  const auto takeRetained = [](Bytes payload, std::vector<RouteInfo>& routes) {
    const auto header = readRouteHeader(payload);
    if (header && !isMainTableRoute(*header)) return QueryError{};
    return appendDecoded(routes, payload, decodeRoute);
  };
  return gatherDump<RouteInfo>(routeDumpRequest(), 0, takeRetained, PartialRecords::None, opener);
}

}  // namespace vethdiag
