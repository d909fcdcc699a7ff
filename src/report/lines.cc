// SPDX-License-Identifier: Apache-2.0
#include "report/lines.h"

#include <linux/if.h>

#include "report/name_escaping.h"
#include "report/report_styles.h"
#include "report/text_forms.h"

namespace vethdiag {

namespace {

std::string indent(int spaces) { return std::string(static_cast<std::size_t>(spaces), ' '); }

std::string optionalPiece(const char* label,
                          const std::optional<std::vector<std::uint8_t>>& value) {
  return value ? label + ipAddressText(*value) : std::string();
}

}  // namespace

std::string indentedLine(int spaces, std::string_view text) {
  return indent(spaces).append(text).append("\n");
}

std::string LineFormer::styled(const TextStyle& style, std::string_view text) const {
  return styleText(presentation_.profile, style, text);
}

// "UP" when IFF_UP is set, else "DOWN", styled; no other flag counts.
std::string LineFormer::stateText(std::uint32_t flags) const {
  return (flags & IFF_UP) ? styled(kReportStyles.upStyle, "UP")
                          : styled(kReportStyles.downStyle, "DOWN");
}

std::string LineFormer::styledName(std::string_view name) const {
  return styled(kReportStyles.headerStyle, shownName(name));
}

std::string LineFormer::headingLine(std::string_view heading, std::string_view shownEntry) const {
  return indent(kNoteIndent) + styled(kReportStyles.infoStyle, heading) + " " +
         std::string(shownEntry) + "\n";
}

std::string LineFormer::shownName(std::string_view name) const {
  return displayName(name, presentation_.escapeNames);
}

std::string LineFormer::interfaceLine(const LinkInfo& link) const {
  // The placeholders are styled first and filled afterwards, so each value
  // is faint together with its leading space.
  return styledName(link.name) + " " +
         substitute(styled(kReportStyles.addrStyle, " %s"), "%s",
                    hardwareAddressText(link.hardwareAddress)) +
         substitute(styled(kReportStyles.addrStyle, " %d"), "%d", std::to_string(link.mtu)) + " " +
         stateText(link.flags) + "\n";
}

std::string LineFormer::addressLine(const AddressInfo& address, int spaces) const {
  return indent(spaces) +
         styled(kReportStyles.ipStyle, prefixText(address.address, address.prefixLength)) + "\n";
}

std::string LineFormer::noteLine(std::string_view note) const {
  return indent(kNoteIndent) + styled(kReportStyles.infoStyle, note) + "\n";
}

std::string LineFormer::peerLine(std::string_view shownEntry, const LinkInfo& peer) const {
  return headingLine("Peer in namespace:", std::string(shownEntry) + " as " + shownName(peer.name));
}

std::string LineFormer::namespaceInterfacesLine(std::string_view shownEntry) const {
  return headingLine("Interfaces in namespace:", shownEntry);
}

std::string LineFormer::namespaceInterfaceLine(const LinkInfo& link) const {
  return indent(kNamespaceInterfaceIndent) + styledName(link.name) + " " + stateText(link.flags) +
         "\n";
}

std::string LineFormer::namespaceRoutesLine(std::string_view shownEntry) const {
  return headingLine("Routes in namespace:", shownEntry);
}

std::string LineFormer::mainRoutesLine() const {
  return styled(kReportStyles.headerStyle, "Routes in main namespace:") + "\n";
}

std::string LineFormer::joinRouteLine(const RouteInfo& route,
                                      const std::optional<std::string>& deviceName) const {
  const std::string dst = prefixText(route.destination, route.prefixLength);
  const std::string dev = deviceName ? "dev " + shownName(*deviceName) : std::string();
  return dst + " " + optionalPiece("via ", route.gateway) + " " + dev + " " +
         optionalPiece("src ", route.preferredSource);
}

}  // namespace vethdiag
