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

// An address as it lies in a reply: the bytes are a view into the payload
// and live as long as it does. Only the addresses a query keeps are copied.
struct AddressView {
  std::optional<Bytes> address;
  std::uint8_t prefixLength = 0;
};

AddressInfo copyOf(const AddressView& view);

// The address attributes of one RTM_NEWADDR payload.
struct AddressAttributes {
  std::optional<Bytes> address;  // IFA_ADDRESS: on a point-to-point link, the peer
  std::optional<Bytes> local;    // IFA_LOCAL
};

// One RTM_NEWADDR payload, checked: its header and address attributes.
struct CheckedAddress {
  ifaddrmsg header;
  AddressAttributes found;
};

RtnlRequest addressDumpRequest(std::uint8_t family);

// False when the payload does not decode; `checked` starts empty. Every
// payload of a dump is checked; only the link's own are then chosen.
bool checkAddressInto(Bytes payload, CheckedAddress& checked);
// The same into a value of its own; nothing when the payload does not decode.
std::optional<CheckedAddress> checkAddress(Bytes payload);
// The address a checked payload stands for: on a point-to-point link the
// local end, as a host address.
AddressView viewOf(const CheckedAddress& checked);

QueryResult<std::vector<AddressInfo>> listAddresses(const LinkInfo& link, std::uint8_t family,
                                                    const TransportOpener& opener = {});

}  // namespace vethdiag
