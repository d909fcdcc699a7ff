// SPDX-License-Identifier: Apache-2.0
// IPv4 routes in the report: the main route section, and the route lines
// that the peer search writes for a peer's namespace.
#pragma once

#include <string>
#include <vector>

#include "netstate/queries/routes.h"
#include "report/namespace_queries.h"

namespace vethdiag {

// The route text with its output interface looked up in the namespace the
// thread is in now: one lookup per route, index 0 included (the kernel
// refuses that one, which leaves the dev piece empty). No indent, no line
// feed.
std::string composeRouteLine(const RouteInfo& route, const ReportIo& io);

// One line per route after `indent` spaces, each composed and written in
// turn: the main route section and the peer block alike.
void writeRouteLines(const std::vector<RouteInfo>& routes, int indent, const ReportIo& io);

// "Routes in main namespace:", the routes of the main table, an empty line.
void writeMainRouteSection(const ReportIo& io);

}  // namespace vethdiag
