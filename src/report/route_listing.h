// IPv4 routes as report lines: the main route section, and the lines that
// the peer search writes for a peer's namespace.
#pragma once

#include <optional>
#include <string>

#include "netstate/routes.h"

namespace vethdiag {

// dst, via, dev and src joined by single spaces; an empty piece keeps both
// spaces around it. `deviceName` is the looked-up name, none when the
// lookup failed.
std::string joinRouteLine(const RouteInfo& route, const std::optional<std::string>& deviceName);

// The route line with its output interface looked up in the namespace the
// calling thread is in now.
std::string composeRouteLine(const RouteInfo& route);

// "Routes in main namespace:", the routes of the main table, an empty line.
void writeMainRouteSection();

}  // namespace vethdiag
