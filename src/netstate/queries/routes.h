// SPDX-License-Identifier: Apache-2.0
// Route query: the IPv4 routes of the main table.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "netstate/rtnl/rtnl.h"
#include "netstate/wire/query_error.h"

namespace vethdiag {

struct RouteInfo {
  std::vector<std::uint8_t> destination;  // 0.0.0.0 when the kernel sends none
  std::optional<std::uint8_t> prefixLength;
  std::optional<std::vector<std::uint8_t>> gateway;
  std::optional<std::vector<std::uint8_t>> preferredSource;
  std::uint32_t outputIndex = 0;
};

RtnlRequest routeDumpRequest();

// Decodes one route payload in full into `route`, a default RouteInfo;
// any fault fails it.
QueryError decodeRoute(Bytes payload, RouteInfo& route);

QueryResult<std::vector<RouteInfo>> listRoutes(const TransportOpener& opener = {});

}  // namespace vethdiag
