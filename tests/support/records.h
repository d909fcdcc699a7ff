// SPDX-License-Identifier: Apache-2.0
// Records as the queries return them, built from the few fields a test
// sets: links, addresses and routes for the report's tests.
#pragma once

#include <net/if.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "netstate/queries/addresses.h"
#include "netstate/queries/links.h"
#include "netstate/queries/routes.h"

namespace vethdiag::test {

using Buffer = std::vector<std::uint8_t>;

// A link with MTU 1500, up unless `flags` say otherwise.
inline LinkInfo link(std::int32_t index, std::string name, std::string kind = "device",
                     std::uint32_t parent = 0, std::uint32_t flags = IFF_UP) {
  LinkInfo info;
  info.index = index;
  info.name = std::move(name);
  info.kind = std::move(kind);
  info.parentIndex = parent;
  info.flags = flags;
  info.mtu = 1500;
  return info;
}

// A candidate for a peer, as a visited namespace lists it: of `kind`, with
// parent index `parent` and the link-namespace id `netnsId` of its peer.
inline LinkInfo link(std::string kind, std::uint32_t parent, std::optional<std::int32_t> netnsId) {
  LinkInfo info = link(0, "", std::move(kind), parent);
  info.linkNetnsId = netnsId;
  return info;
}

inline AddressInfo address(Buffer bytes, std::uint8_t prefix) { return {std::move(bytes), prefix}; }

inline RouteInfo route(Buffer destination, std::optional<std::uint8_t> prefix,
                       std::uint32_t outputIndex = 0) {
  RouteInfo info;
  info.destination = std::move(destination);
  info.prefixLength = prefix;
  info.outputIndex = outputIndex;
  return info;
}

}  // namespace vethdiag::test
