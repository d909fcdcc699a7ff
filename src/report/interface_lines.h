// Pieces shared by the interface blocks of the starting namespace and of a
// peer's namespace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netstate/addresses.h"
#include "netstate/links.h"

namespace vethdiag {

// "UP" when IFF_UP is set, else "DOWN", styled; no other flag counts.
std::string stateText(std::uint32_t flags);

// Name, faint hardware address and MTU fields, state: no indent, no line feed.
std::string interfaceLine(const LinkInfo& link);

// One line per address, each after `indent` spaces, when the query
// succeeded; nothing at all when it failed.
void writeAddressLines(const QueryResult<std::vector<AddressInfo>>& addresses, int indent);

// The IPv4 addresses of `link`, listed in the current namespace.
void writeLinkAddresses(const LinkInfo& link, int indent);

}  // namespace vethdiag
