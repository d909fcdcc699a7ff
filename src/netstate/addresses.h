// SPDX-License-Identifier: Apache-2.0
// Address query: the addresses of one family held by one link.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "netstate/links.h"
#include "netstate/query_error.h"
#include "netstate/rtnl.h"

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

// One decoded RTM_NEWADDR payload with the header fields that pick it.
struct AddressRecord {
  std::uint8_t family = 0;
  std::uint32_t index = 0;
  AddressView info;
};

RtnlRequest addressDumpRequest(std::uint8_t family);
QueryResult<AddressRecord> decodeAddress(Bytes payload);

QueryResult<std::vector<AddressInfo>> listAddresses(const LinkInfo& link, std::uint8_t family,
                                                    const TransportOpener& opener = {});

}  // namespace vethdiag
