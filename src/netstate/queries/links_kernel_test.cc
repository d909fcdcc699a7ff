// SPDX-License-Identifier: Apache-2.0
// The link queries against the kernel of the namespace the test runs in,
// reading only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "netstate/queries/links.h"
#include "support/kernel_netlink.h"

namespace vethdiag {
namespace {

using test::skipWithoutNetlink;

// Holds the link queries to what a live kernel answers: the loopback's index, its all-zero address
// and missing kind, and the different errors for an absent index and for zero. Each test ends
// early where the helper has marked it as skipped.
TEST(LinksKernelTest, ListsTheLoopback) {
  skipWithoutNetlink();
  // A skip raised inside a helper leaves only the helper, so the test has to return by itself.
  if (IsSkipped()) return;
  const auto result = listLinks();
  ASSERT_FALSE(result.error.failed()) << result.error.text();
  const auto lo = std::find_if(result.records.begin(), result.records.end(),
                               [](const LinkInfo& link) { return link.name == "lo"; });
  ASSERT_NE(lo, result.records.end());
  EXPECT_EQ(lo->index, 1);
  EXPECT_TRUE(lo->hardwareAddress.empty());
  EXPECT_EQ(lo->kind, "device");
}

TEST(LinksKernelTest, LooksLinksUpByIndex) {
  skipWithoutNetlink();
  if (IsSkipped()) return;
  const auto lo = findLinkByIndex(1);
  ASSERT_TRUE(lo.records.has_value()) << lo.error.text();
  EXPECT_EQ(lo.records->name, "lo");

  const auto none = findLinkByIndex(0x7ffffff0);
  EXPECT_TRUE(none.error.is(QueryErrorKind::LinkNotFound));

  // Zero selects no link, so the kernel answers EINVAL, which stays a system error; only ENODEV
  // becomes LinkNotFound.
  const auto zero = findLinkByIndex(0);
  EXPECT_TRUE(zero.error.is(QueryErrorKind::SystemError));
  EXPECT_EQ(zero.error.errorNumber, EINVAL);
}

}  // namespace
}  // namespace vethdiag
