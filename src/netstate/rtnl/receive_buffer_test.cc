// SPDX-License-Identifier: Apache-2.0
#include "netstate/rtnl/receive_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vethdiag {
namespace {

// The static buffer goes to one exchange at a time; one that runs
// meanwhile gets a buffer of its own, and the static one is handed out
// again once it is given back.
TEST(ReceiveBufferTest, OneHolderOfTheStaticBufferAtATime) {
  std::uint8_t* first = nullptr;
  {
    ReceiveBuffer held;
    first = held.bytes().data();
    const ReceiveBuffer meanwhile;
    EXPECT_NE(meanwhile.bytes().data(), first);
    EXPECT_EQ(meanwhile.bytes().size(), ReceiveBuffer::kInitialSize);
  }
  const ReceiveBuffer again;
  EXPECT_EQ(again.bytes().data(), first);
}

TEST(ReceiveBufferTest, PadsWithZerosUpToFourAndNeverPastTheEnd) {
  ReceiveBuffer buffer;
  const auto bytes = buffer.bytes();
  std::fill(bytes.begin(), bytes.begin() + 8, 0xff);
  const Bytes datagram = buffer.padded(5);
  EXPECT_EQ(datagram.data(), bytes.data());
  ASSERT_EQ(datagram.size(), 8u);
  EXPECT_EQ(datagram[4], 0xff);
  EXPECT_EQ(datagram[5], 0);
  EXPECT_EQ(datagram[7], 0);
  EXPECT_EQ(buffer.padded(bytes.size()).size(), bytes.size());
}

TEST(ReceiveBufferTest, GrowsToHoldACutDatagramUpToItsBound) {
  ReceiveBuffer buffer;
  EXPECT_FALSE(buffer.growFor((std::size_t{16} << 20) + 1));
  ASSERT_TRUE(buffer.growFor(100001));
  EXPECT_EQ(buffer.bytes().size(), 100004u);
}

}  // namespace
}  // namespace vethdiag
