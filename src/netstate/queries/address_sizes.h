// SPDX-License-Identifier: Apache-2.0
// Lengths of the addresses that replies carry, from the C library's types.
#pragma once

#include <netinet/in.h>

#include <cstddef>

namespace vethdiag {

inline constexpr std::size_t kIpv4AddressSize = sizeof(in_addr);
inline constexpr std::size_t kIpv6AddressSize = sizeof(in6_addr);

}  // namespace vethdiag
