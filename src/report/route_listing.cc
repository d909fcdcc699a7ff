#include "report/route_listing.h"

#include "netstate/links.h"
#include "report/output.h"
#include "report/shown_name.h"
#include "report/text_forms.h"
#include "term/style.h"

namespace vethdiag {

namespace {

std::string optionalPiece(const char* label,
                          const std::optional<std::vector<std::uint8_t>>& value) {
  return value ? label + ipv4Text(*value) : std::string();
}

}  // namespace

std::string joinRouteLine(const RouteInfo& route, const std::optional<std::string>& deviceName) {
  const std::string dst = prefixText(route.destination, route.prefixLength);
  const std::string dev = deviceName ? "dev " + shownName(*deviceName) : std::string();
  return dst + " " + optionalPiece("via ", route.gateway) + " " + dev + " " +
         optionalPiece("src ", route.preferredSource);
}

std::string composeRouteLine(const RouteInfo& route) {
  // Looked up for every route, index 0 included: the kernel refuses that
  // lookup, which leaves the piece empty.
  const auto found = findLinkByIndex(route.outputIndex);
  std::optional<std::string> deviceName;
  if (!found.error.failed() && found.records) deviceName = found.records->name;
  return joinRouteLine(route, deviceName);
}

void writeMainRouteSection() {
  writeOut(styleText(reportStyles().headerStyle, "Routes in main namespace:") + "\n");
  const auto routes = listRoutes();
  if (!routes.error.failed()) {
    for (const auto& route : routes.records) writeOut("  " + composeRouteLine(route) + "\n");
  }
  writeOut("\n");
}

}  // namespace vethdiag
