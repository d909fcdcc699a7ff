// SPDX-License-Identifier: Apache-2.0
// Address query: the addresses of one family held by one link.
#pragma once

#include <linux/if_addr.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "netstate/queries/links.h"
#include "netstate/rtnl/rtnl.h"
#include "netstate/wire/query_error.h"

namespace vethdiag {

struct AddressInfo {
  std::optional<std::vector<std::uint8_t>> address;  // 4 bytes for IPv4
  std::uint8_t prefixLength = 0;
};

// One RTM_NEWADDR payload, decoded: its header and address attributes,
// views into the payload that live as long as it does. Every payload of a
// dump is decoded; only the link's own addresses are then copied.
struct AddressMessage {
  ifaddrmsg header{};
  std::optional<Bytes> address;  // IFA_ADDRESS: on a point-to-point link, the peer
  std::optional<Bytes> local;    // IFA_LOCAL
};

RtnlRequest addressDumpRequest(std::uint8_t family);

// Decodes one RTM_NEWADDR payload into `message`, a default
// AddressMessage; EINVAL when the payload does not decode.
QueryError decodeAddress(Bytes payload, AddressMessage& message);

// The address a message stands for, copied: on a point-to-point link the
// local end, as a host address.
AddressInfo addressInfoOf(const AddressMessage& message);

QueryResult<std::vector<AddressInfo>> listAddresses(const LinkInfo& link, std::uint8_t family,
                                                    const TransportOpener& opener = {});

}  // namespace vethdiag
