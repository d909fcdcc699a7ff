// SPDX-License-Identifier: Apache-2.0
// The named network namespaces: the entries of /var/run/netns/.
#pragma once

#include <linux/limits.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "netns/namespace_entries.h"

namespace vethdiag {

inline constexpr char kNetnsDir[] = "/var/run/netns/";

// The path of one entry, kNetnsDir followed by the name, formed in place:
// a directory entry's name is at most NAME_MAX bytes.
class EntryPath {
 public:
  explicit EntryPath(std::string_view name);
  const char* c_str() const { return text_.data(); }

 private:
  std::array<char, sizeof kNetnsDir + NAME_MAX> text_{};
};

struct NamespaceListing {
  NamespaceEntries entries;  // none when the listing failed
  int errorNumber = 0;       // 0 on success
  // Why the status of each entry left out could not be read, in the order
  // read: ENOENT for one that vanished meanwhile, or any other error
  // number, which the caller judges.
  std::vector<int> statusErrors;
};

// Entry names other than "." and "..", sorted by byte value (a prefix
// first), each whatever its type. Left out: an entry whose own status (not
// that of a symbolic link's target) cannot be read, with its error number
// in statusErrors. Only a directory that cannot be opened or read fails
// the listing. The records are read into one static buffer: one listing
// at a time.
NamespaceListing listNamespaceEntries(const std::string& directory);

}  // namespace vethdiag
