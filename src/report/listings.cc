// SPDX-License-Identifier: Apache-2.0
#include "report/listings.h"

#include <optional>

#include "report/lines.h"

namespace vethdiag {

namespace {

std::optional<std::string> deviceNameOf(const RouteInfo& route, const ReportIo& io) {
  const auto found = io.world.linkByIndex(route.outputIndex);
  // A lookup that succeeds but finds no link is treated like a failed one: it is reported to
  // completeness, and the route is still written, without its dev piece.
  if (found.error.failed() || !found.records) {
    io.completeness.leftOut(found.error);
    return std::nullopt;
  }
  return found.records->name.str();
}

}  // namespace

void writeAddressLines(const LinkInfo& link, int indent, const ReportIo& io) {
  const auto addresses = io.world.addresses(link);
  if (addresses.error.failed()) {
    // Recording the error is what tells a failed query from an interface that has no addresses,
    // since neither writes a line.
    io.completeness.leftOut(addresses.error);
    return;
  }
  for (const auto& address : addresses.records) io.write(io.lines.addressLine(address, indent));
}

std::string composeRouteLine(const RouteInfo& route, const ReportIo& io) {
  return io.lines.joinRouteLine(route, deviceNameOf(route, io));
}

void writeRouteLines(const std::vector<RouteInfo>& routes, int indent, const ReportIo& io) {
  for (const auto& route : routes) io.write(indentedLine(indent, composeRouteLine(route, io)));
}

void writeMainRouteSection(const ReportIo& io) {
  // The heading goes out before the routes are asked for, so it and the closing empty line appear
  // even when the query fails.
  io.write(io.lines.mainRoutesLine());
  const auto routes = io.world.routes();
  if (routes.error.failed()) {
    io.completeness.leftOut(routes.error);
  } else {
    writeRouteLines(routes.records, kMainRouteIndent, io);
  }
  io.write("\n");
}

}  // namespace vethdiag
