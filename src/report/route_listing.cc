// SPDX-License-Identifier: Apache-2.0
#include "report/route_listing.h"

#include "report/lines.h"

namespace vethdiag {

namespace {

// Turns routes into report lines, asking for each output interface's name just before its line is
// formed. The thread must still be in the namespace the routes came from, since an interface index
// has meaning only there. A failed lookup and an unknown index both give no name.
std::optional<std::string> deviceNameOf(const RouteInfo& route, const NamespaceQueries& ask) {
  const auto found = ask.linkByIndex(route.outputIndex);
  if (found.error.failed() || !found.records) return std::nullopt;
  return found.records->name;
}

}  // namespace

std::string composeRouteLine(const RouteInfo& route, const ReportIo& io) {
  return io.lines.joinRouteLine(route, deviceNameOf(route, io.ask));
}

void writeRouteLines(const std::vector<RouteInfo>& routes, int indent, const ReportIo& io) {
  for (const auto& route : routes) io.write(indentedLine(indent, composeRouteLine(route, io)));
}

void writeMainRouteSection(const ReportIo& io) {
  io.write(io.lines.mainRoutesLine());
  const auto routes = io.ask.routes();
  if (!routes.error.failed()) writeRouteLines(routes.records, kMainRouteIndent, io);
  io.write("\n");
}

}  // namespace vethdiag
