// SPDX-License-Identifier: Apache-2.0
#include "report/listings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/fake_world.h"
#include "support/records.h"

namespace vethdiag {
namespace {

using test::route;

// Both sections compose each line with one lookup of its own, in the order
// of the routes, index 0 and repeated indices included.
TEST(ComposeRouteLine, OneLookupPerRouteForBothSections) {
  test::FakeWorld world;
  LinkInfo veth;
  veth.index = 2;
  // The ESC byte in the name shows up as \x1b in the expected lines, which proves that looked-up
  // names are escaped on this path.
  veth.name = "veth\x1b";
  const std::vector<RouteInfo> routes = {route({10, 0, 0, 0}, 24, 2), route({10, 9, 0, 0}, 16, 0),
                                         route({0, 0, 0, 0}, 0, 2)};
  world.namespaces[""].links = {veth};
  world.namespaces[""].routes = routes;
  std::string text;
  const TextSink write = [&](std::string_view piece) { text += piece; };
  const LineFormer lines({.profile = ColorProfile::Ansi256, .escapeNames = true});
  ReportCompleteness completeness;
  const NamespaceHandle origNS;
  const ReportIo io{world, write, lines, completeness, origNS};

  // This call returns its text without writing it, so it adds a lookup but no line to the
  // collected text.
  EXPECT_EQ(composeRouteLine(routes[0], io), "10.0.0.0/24  dev veth\\x1b ");
  writeRouteLines(routes, kNamespaceRouteIndent, io);
  writeMainRouteSection(io);
  // The first 2 is the direct call above; then writeRouteLines and writeMainRouteSection each add
  // 2, 0, 2. A cached name for index 2 would shorten this list.
  EXPECT_THAT(world.lookedUp, ::testing::ElementsAre(2, 2, 0, 2, 2, 0, 2));
  EXPECT_EQ(text,
            "     10.0.0.0/24  dev veth\\x1b \n"
            "     10.9.0.0/16   \n"
            "     0.0.0.0/0  dev veth\\x1b \n"
            "\x1b[1;38;5;63mRoutes in main namespace:\x1b[0m\n"
            "  10.0.0.0/24  dev veth\\x1b \n"
            "  10.9.0.0/16   \n"
            "  0.0.0.0/0  dev veth\\x1b \n"
            "\n");
}

}  // namespace
}  // namespace vethdiag
