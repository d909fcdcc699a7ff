// SPDX-License-Identifier: Apache-2.0
#include "netns/namespace_entries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/entry_names.h"

namespace vethdiag {
namespace {

using test::entriesOf;
using test::namesOf;

// Names of different lengths land at different offsets of the pool; each
// comes back whole after the sort moved only their places. A byte of 0x80
// or more counts as large wherever it stands: "a\xe9" before "b".
TEST(NamespaceEntriesTest, SortsByByteValueAPrefixFirst) {
  NamespaceEntries entries = entriesOf(
      {"ns10", "\xc3\xa9", "b", "ns1", "B", std::string_view("a\0b", 3), "a\xe9", "a", ""});
  entries.sortByName();
  EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"", "B", "a", std::string("a\0b", 3),
                                                        "a\xe9", "b", "ns1", "ns10", "\xc3\xa9"}));
}

// Names that agree in their first eight bytes, and short names that differ
// only by zero bytes after them, are ordered by the whole name.
TEST(NamespaceEntriesTest, NamesAlikeInTheirFirstEightBytesSortByTheRest) {
  using namespace std::string_view_literals;
  NamespaceEntries entries = entriesOf({"namespace-b", "namespace", "namespace-a", "x\0\0"sv,
                                        "x\0"sv, "x", "namespac\xff", "namespacf"});
  entries.sortByName();
  EXPECT_EQ(namesOf(entries),
            (std::vector<std::string>{"namespace", "namespace-a", "namespace-b", "namespacf",
                                      "namespac\xff", "x", std::string("x\0", 2),
                                      std::string("x\0\0", 3)}));
}

TEST(NamespaceEntriesTest, RemoveLastTakesBackOnlyTheLastName) {
  NamespaceEntries entries = entriesOf({"ns1"});
  entries.add(std::string_view("fifo"));
  EXPECT_STREQ(entries.lastName(), "fifo");
  entries.removeLast();
  entries.add(std::string_view("ns2"));
  EXPECT_STREQ(entries.lastName(), "ns2");
  EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"ns1", "ns2"}));
}

TEST(NamespaceEntriesTest, TheLongestNameIsKeptWhole) {
  const std::string longest(255, 'n');
  NamespaceEntries entries;
  entries.add(longest);
  EXPECT_EQ(entries[0], longest);
  EXPECT_EQ(std::strlen(entries.lastName()), longest.size());
}

}  // namespace
}  // namespace vethdiag
