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

// A route being decoded: its record, the encapsulation pair met so far,
// and the failure of the attribute that did not decode.
struct RouteDecoding {
  RouteInfo& route;
  EncapAttributes encap;
  QueryError failure;
};

// Continue, or Fail with the failure kept, as every attribute visitor.
VisitResult resultOf(QueryError error, RouteDecoding& decoding) {
  if (!error.failed()) return VisitResult::Continue;
  decoding.failure = error;
  return VisitResult::Fail;
}

// A 32-bit value shorter than 4 bytes is refused like a malformed list.
VisitResult readU32(const Attribute& attribute, std::uint32_t& field, RouteDecoding& decoding) {
  const auto value = attributeNumber<std::uint32_t>(attribute);
  if (!value) return resultOf(QueryError::malformed(), decoding);
  field = *value;
  return VisitResult::Continue;
}

// Later occurrences overwrite earlier ones. RTA_NEWDST and the attributes
// the report has no use for are passed over.
VisitResult applyAttribute(const Attribute& attribute, RouteDecoding& decoding) {
  RouteInfo& route = decoding.route;
  std::uint32_t ignored = 0;
  switch (attribute.type) {
    case RTA_DST:
      route.destination = copyOf(attribute.value);
      return VisitResult::Continue;
    case RTA_GATEWAY:
      route.gateway = copyOf(attribute.value);
      return VisitResult::Continue;
    case RTA_PREFSRC:
      route.preferredSource = copyOf(attribute.value);
      return VisitResult::Continue;
    case RTA_OIF:
      return readU32(attribute, route.outputIndex, decoding);
    case RTA_IIF:
    case RTA_PRIORITY:
    case RTA_FLOW:
    case RTA_TABLE:
      return readU32(attribute, ignored, decoding);
    case RTA_METRICS:
      return resultOf(checkMetrics(attribute.value), decoding);
    case RTA_MULTIPATH:
      return resultOf(checkMultipath(attribute.value), decoding);
    case RTA_VIA:
      return resultOf(checkVia(attribute.value), decoding);
    case RTA_ENCAP_TYPE:
    case RTA_ENCAP:
      noteEncapAttribute(decoding.encap, attribute);
      return VisitResult::Continue;
    default:
      return VisitResult::Continue;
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
  // A list whose lengths do not fit is refused as a whole before any
  // attribute is decoded, so that it outranks whatever its attributes hold.
  const Bytes attributes = payload.subspan(kRtmsgSize);
  if (!isWellFormedAttributeList(attributes)) return QueryError::malformed();
  RouteDecoding decoding{route, {}, {}};
  const auto apply = [&decoding](const Attribute& attribute) {
    return applyAttribute(attribute, decoding);
  };
  if (forEachAttribute(attributes, apply) == VisitResult::Fail) return decoding.failure;
  if (auto error = checkEncapsulation(decoding.encap, EncapScope::Route); error.failed()) {
    return error;
  }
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
