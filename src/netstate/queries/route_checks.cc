// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/route_checks.h"

#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstddef>

#include "netstate/queries/address_sizes.h"
#include "netstate/queries/route_encap.h"
#include "netstate/queries/route_layout.h"
#include "netstate/wire/attributes.h"

namespace vethdiag {

namespace {

constexpr std::size_t kViaFamilySize = offsetof(rtvia, rtvia_addr);
constexpr std::size_t kViaIpv4Size = kViaFamilySize + kIpv4AddressSize;
constexpr std::size_t kViaIpv6Size = kViaFamilySize + kIpv6AddressSize;
constexpr std::size_t kNextHopHeaderSize = sizeof(rtnexthop);

QueryError viaTooSmall(std::size_t size) {
  return QueryError::protocol("decoding failed: buffer too small ({} bytes)", size);
}

// A next hop that runs past the value, or a value too short for one more.
QueryError lackOfBytes() { return QueryError::protocol("lack of bytes"); }

// The kernel ends the name with a zero byte; a name without one is treated
// like any other metric value too short for its type.
bool isWellFormedMetric(const Attribute& metric) {
  if (metric.type == RTAX_CC_ALGO) return !metric.value.empty() && metric.value.back() == 0;
  return attributeNumber<std::uint32_t>(metric).has_value();
}

// A next hop's gateway, interface and the like are not examined; an
// RTA_NEWDST (MPLS labels, meaningless on an IPv4 route) is passed over
// here as at the top level.
QueryError checkNextHopAttributes(Bytes bytes) {
  EncapAttributes encap;
  const auto check = [&encap](const Attribute& attribute) {
    noteEncapAttribute(encap, attribute);
    return attribute.type == RTA_VIA ? checkVia(attribute.value) : QueryError{};
  };
  if (auto error = checkEachAttribute(bytes, check, QueryError::malformed()); error.failed()) {
    return error;
  }
  return checkEncapsulation(encap, EncapScope::NextHop);
}

}  // namespace

QueryError checkVia(Bytes value) {
  if (value.size() < kViaIpv4Size) return viaTooSmall(value.size());
  const auto family = *loadAt<decltype(rtvia::rtvia_family)>(value, offsetof(rtvia, rtvia_family));
  if (family == AF_INET) return {};
  if (family == AF_INET6) {
    return value.size() < kViaIpv6Size ? viaTooSmall(value.size()) : QueryError{};
  }
  return QueryError::protocol("decoding failed: address family {} unknown", family);
}

QueryError checkMetrics(Bytes value) {
  const auto check = [](const Attribute& metric) {
    return isWellFormedMetric(metric) ? VisitResult::Continue : VisitResult::Fail;
  };
  return forEachAttribute(value, check) == VisitResult::Fail ? QueryError::malformed()
                                                             : QueryError{};
}

// Each hop starts rtnh_len bytes after the one before. A length below the
// header would never advance the walk, so it fails too.
QueryError checkMultipath(Bytes value) {
  ByteCursor hops(value);
  while (hops.remaining() > 0) {
    const auto header = hops.peek<rtnexthop>();
    if (!header) return lackOfBytes();
    const std::size_t length = header->rtnh_len;
    const auto hop = hops.take(length);
    if (!hop) return lackOfBytes();
    if (length < kNextHopHeaderSize) return QueryError::malformed();
    if (auto error = checkNextHopAttributes(hop->subspan(kNextHopHeaderSize)); error.failed()) {
      return error;
    }
  }
  return {};
}

}  // namespace vethdiag
