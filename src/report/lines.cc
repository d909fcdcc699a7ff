// SPDX-License-Identifier: Apache-2.0
#include "report/lines.h"

#include <linux/if.h>

#include "report/shown_name.h"
#include "report/text_forms.h"
#include "term/style.h"

namespace vethdiag {

namespace {

std::string indent(int spaces) { return std::string(static_cast<std::size_t>(spaces), ' '); }

// "UP" when IFF_UP is set, else "DOWN", styled; no other flag counts.
std::string stateText(std::uint32_t flags) {
  const auto& styles = reportStyles();
  return (flags & IFF_UP) ? styleText(styles.upStyle, "UP") : styleText(styles.downStyle, "DOWN");
}

std::string styledName(std::string_view name) {
  return styleText(reportStyles().headerStyle, shownName(name));
}

std::string headingLine(std::string_view heading, std::string_view shownEntry) {
  return indent(kNoteIndent) + styleText(reportStyles().infoStyle, heading) + " " +
         std::string(shownEntry) + "\n";
}

std::string optionalPiece(const char* label,
                          const std::optional<std::vector<std::uint8_t>>& value) {
  return value ? label + ipv4Text(*value) : std::string();
}

}  // namespace

std::string interfaceLine(const LinkInfo& link) {
  const auto& styles = reportStyles();
  // The placeholders are styled first and filled afterwards, so each value
  // is faint together with its leading space.
  return styledName(link.name) + " " +
         substitute(styleText(styles.addrStyle, " %s"), "%s",
                    hardwareAddressText(link.hardwareAddress)) +
         substitute(styleText(styles.addrStyle, " %d"), "%d", std::to_string(link.mtu)) + " " +
         stateText(link.flags) + "\n";
}

std::string addressLine(const AddressInfo& address, int spaces) {
  return indent(spaces) +
         styleText(reportStyles().ipStyle, prefixText(address.address, address.prefixLength)) +
         "\n";
}

std::string noteLine(std::string_view note) {
  return indent(kNoteIndent) + styleText(reportStyles().infoStyle, note) + "\n";
}

std::string peerLine(std::string_view shownEntry, const LinkInfo& peer) {
  return headingLine("Peer in namespace:", std::string(shownEntry) + " as " + shownName(peer.name));
}

std::string namespaceInterfacesLine(std::string_view shownEntry) {
  return headingLine("Interfaces in namespace:", shownEntry);
}

std::string namespaceInterfaceLine(const LinkInfo& link) {
  return indent(kNamespaceInterfaceIndent) + styledName(link.name) + " " + stateText(link.flags) +
         "\n";
}

std::string namespaceRoutesLine(std::string_view shownEntry) {
  return headingLine("Routes in namespace:", shownEntry);
}

std::string mainRoutesLine() {
  return styleText(reportStyles().headerStyle, "Routes in main namespace:") + "\n";
}

std::string joinRouteLine(const RouteInfo& route, const std::optional<std::string>& deviceName) {
  const std::string dst = prefixText(route.destination, route.prefixLength);
  const std::string dev = deviceName ? "dev " + shownName(*deviceName) : std::string();
  return dst + " " + optionalPiece("via ", route.gateway) + " " + dev + " " +
         optionalPiece("src ", route.preferredSource);
}

std::string routeLine(const RouteInfo& route, const std::optional<std::string>& deviceName,
                      int spaces) {
  return indent(spaces) + joinRouteLine(route, deviceName) + "\n";
}

}  // namespace vethdiag
