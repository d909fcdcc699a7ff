// SPDX-License-Identifier: Apache-2.0
// The listed lines of the report, each list asked of the namespace the
// thread is in now: IPv4 addresses under an interface, in the starting
// namespace and in a peer's; the route lines of the main route section and
// of a peer's namespace.
#pragma once

#include <string>
#include <vector>

#include "netstate/queries/links.h"
#include "netstate/queries/routes.h"
#include "report/report_io.h"

namespace vethdiag {

// The addresses of `link`, listed in the namespace the thread is in now,
// one line each after `indent` spaces; nothing at all when the query
// fails.
void writeAddressLines(const LinkInfo& link, int indent, const ReportIo& io);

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
