// SPDX-License-Identifier: Apache-2.0
// Listings of the namespace directory as tests write and read them: made
// from names in the order given, and read back as strings.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "netns/namespace_entries.h"

namespace vethdiag::test {

inline NamespaceEntries entriesOf(std::initializer_list<std::string_view> names) {
  NamespaceEntries entries;
  for (const std::string_view name : names) entries.add(name);
  return entries;
}

inline std::vector<std::string> namesOf(const NamespaceEntries& entries) {
  return {entries.begin(), entries.end()};
}

}  // namespace vethdiag::test
