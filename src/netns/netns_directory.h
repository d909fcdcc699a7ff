// The named network namespaces: the entries of /var/run/netns/.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vethdiag {

inline constexpr const char* kNetnsDir = "/var/run/netns/";

// Entry names other than "." and "..", sorted by byte value (a prefix
// first). An entry that vanished before its status was read is left out;
// any other failure fails the whole listing.
std::optional<std::vector<std::string>> listNamespaceEntries(const std::string& directory);

}  // namespace vethdiag
