// SPDX-License-Identifier: Apache-2.0
#include "report/lines.h"

#include <gtest/gtest.h>

namespace vethdiag {
namespace {

using ByteVector = std::vector<std::uint8_t>;

RouteInfo route(ByteVector destination, std::optional<std::uint8_t> prefixLength) {
  RouteInfo info;
  info.destination = std::move(destination);
  info.prefixLength = prefixLength;
  return info;
}

TEST(JoinRouteLine, ThreeSeparatingSpacesWhateverIsEmpty) {
  RouteInfo defaultRoute = route({0, 0, 0, 0}, 0);
  defaultRoute.gateway = ByteVector{192, 168, 1, 1};
  EXPECT_EQ(joinRouteLine(defaultRoute, "eth0"), "0.0.0.0/0 via 192.168.1.1 dev eth0 ");

  RouteInfo connected = route({192, 168, 1, 0}, 24);
  connected.preferredSource = ByteVector{192, 168, 1, 10};
  EXPECT_EQ(joinRouteLine(connected, "eth0"), "192.168.1.0/24  dev eth0 src 192.168.1.10");

  EXPECT_EQ(joinRouteLine(route({10, 0, 0, 0}, 8), std::nullopt), "10.0.0.0/8   ");
}

TEST(JoinRouteLine, PresentButEmptyAddressesAndMissingPrefix) {
  RouteInfo odd = route({10, 0, 0, 0}, std::nullopt);
  odd.gateway = ByteVector{};
  odd.preferredSource = ByteVector{};
  EXPECT_EQ(joinRouteLine(odd, std::nullopt), "<nil> via <nil>  src <nil>");
}

}  // namespace
}  // namespace vethdiag
