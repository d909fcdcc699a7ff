// SPDX-License-Identifier: Apache-2.0
#include "report/lines.h"

#include <linux/if.h>

#include "report/name_escaping.h"
#include "report/report_styles.h"
#include "report/text_forms.h"

namespace vethdiag {

namespace {

// Enough for the deepest indent, appended as a piece like any other.
constexpr std::string_view kSpaces = "                ";

// A line is formed in one string with room for the longest the report
// writes but for long names, so that its pieces do not move it as it grows.
std::string emptyLine() {
  std::string line;
  line.reserve(96);
  return line;
}

// substr cuts the count to the length of kSpaces, so a larger indent comes out short instead of
// reading past the end. The deepest indent in lines.h, kNamespaceAddressIndent, is 8.
void appendIndent(std::string& line, int spaces) {
  line.append(kSpaces.substr(0, static_cast<std::size_t>(spaces)));
}

// An absent value adds neither label nor text. A value that is present but empty still adds its
// label, followed by whatever ipv4Text makes of it, as in "via <nil>".
void appendOptionalPiece(std::string& line, const char* label,
                         const std::optional<std::vector<std::uint8_t>>& value) {
  if (value) line.append(label).append(ipv4Text(*value));
}

}  // namespace

// The text goes in as given, so any name in it must be escaped beforehand, as joinRouteLine does
// for the device name.
std::string indentedLine(int spaces, std::string_view text) {
  std::string line = emptyLine();
  appendIndent(line, spaces);
  return line.append(text).append("\n");
}

// Gives a string of its own because interfaceLine has to fill the placeholder inside the styled
// text; pieces that are final go through appendStyled instead.
std::string LineFormer::styled(const TextStyle& style, std::string_view text) const {
  return styleText(presentation_.profile, style, text);
}

void LineFormer::appendStyled(std::string& line, const TextStyle& style,
                              std::string_view text) const {
  appendStyledText(line, presentation_.profile, style, text);
}

// "UP" when IFF_UP is set, else "DOWN", styled; no other flag counts.
void LineFormer::appendState(std::string& line, std::uint32_t flags) const {
  if (flags & IFF_UP) {
    appendStyled(line, kReportStyles.upStyle, "UP");
  } else {
    appendStyled(line, kReportStyles.downStyle, "DOWN");
  }
}

void LineFormer::appendStyledName(std::string& line, std::string_view name) const {
  // Without escaping, shownName would only return a copy of the same bytes, so the name is
  // appended directly. Where it is needed, escaping comes before styling, or the escape bytes of
  // the style itself would be turned into text.
  if (!presentation_.escapeNames) {
    appendStyled(line, kReportStyles.headerStyle, name);
  } else {
    appendStyled(line, kReportStyles.headerStyle, shownName(name));
  }
}

// The heading and the entry after it, no line feed yet.
std::string LineFormer::headingStart(std::string_view heading, std::string_view shownEntry) const {
  // Only the heading is styled. The entry is appended as it comes, so callers pass it already
  // escaped.
  std::string line = emptyLine();
  appendIndent(line, kNoteIndent);
  appendStyled(line, kReportStyles.infoStyle, heading);
  return line.append(" ").append(shownEntry);
}

std::string LineFormer::shownName(std::string_view name) const {
  return displayName(name, presentation_.escapeNames);
}

std::string LineFormer::interfaceLine(const LinkInfo& link) const {
  // The placeholders are styled first and filled afterwards, so each value
  // is faint together with its leading space.
  std::string line = emptyLine();
  appendStyledName(line, link.name);
  // The space before each value belongs to its styled field. With the plain separator after the
  // name that makes two spaces before the hardware address but one before the MTU, as in "eth0
  // 52:54:00:12:34:56 1500 UP".
  line.append(" ")
      .append(substitute(styled(kReportStyles.addrStyle, " %s"), "%s",
                         hardwareAddressText(link.hardwareAddress)))
      .append(substitute(styled(kReportStyles.addrStyle, " %d"), "%d", std::to_string(link.mtu)))
      .append(" ");
  appendState(line, link.flags);
  return line.append("\n");
}

std::string LineFormer::addressLine(const AddressInfo& address, int spaces) const {
  std::string line = emptyLine();
  appendIndent(line, spaces);
  appendStyled(line, kReportStyles.ipStyle, prefixText(address.address, address.prefixLength));
  return line.append("\n");
}

// Meant for fixed texts such as kVethNote, as nothing here escapes the note.
std::string LineFormer::noteLine(std::string_view note) const {
  std::string line = emptyLine();
  appendIndent(line, kNoteIndent);
  appendStyled(line, kReportStyles.infoStyle, note);
  return line.append("\n");
}

// The peer's name is escaped here, while the entry must arrive escaped. For entry "blue" and peer
// "eth0" the text after the indent is "Peer in namespace: blue as eth0", with only the heading
// styled.
std::string LineFormer::peerLine(std::string_view shownEntry, const LinkInfo& peer) const {
  return headingStart("Peer in namespace:", shownEntry)
      .append(" as ")
      .append(shownName(peer.name))
      .append("\n");
}

std::string LineFormer::namespaceInterfacesLine(std::string_view shownEntry) const {
  return headingStart("Interfaces in namespace:", shownEntry).append("\n");
}

// Unlike interfaceLine, this carries its own indent and leaves out the hardware address and the
// MTU.
std::string LineFormer::namespaceInterfaceLine(const LinkInfo& link) const {
  std::string line = emptyLine();
  appendIndent(line, kNamespaceInterfaceIndent);
  appendStyledName(line, link.name);
  line.append(" ");
  appendState(line, link.flags);
  return line.append("\n");
}

std::string LineFormer::namespaceRoutesLine(std::string_view shownEntry) const {
  return headingStart("Routes in namespace:", shownEntry).append("\n");
}

// Starts at the margin in the header style, unlike the peer's headings, which are indented and use
// the info style.
std::string LineFormer::mainRoutesLine() const {
  std::string line = emptyLine();
  appendStyled(line, kReportStyles.headerStyle, "Routes in main namespace:");
  return line.append("\n");
}

std::string LineFormer::joinRouteLine(const RouteInfo& route,
                                      const std::optional<std::string>& deviceName) const {
  std::string line = emptyLine();
  line.append(prefixText(route.destination, route.prefixLength)).append(" ");
  appendOptionalPiece(line, "via ", route.gateway);
  line.append(" ");
  // The name is escaped here because callers put the finished text into a line unchanged.
  if (deviceName) line.append("dev ").append(shownName(*deviceName));
  line.append(" ");
  appendOptionalPiece(line, "src ", route.preferredSource);
  return line;
}

}  // namespace vethdiag
