/*
 * Forms the one-line summary of an interface and writes the lines for its addresses. stateText and
 * interfaceLine return text without a line feed, so the caller ends the line, while
 * writeAddressLines hands finished lines to writeOut. writeLinkAddresses feeds it the result of
 * listAddresses for AF_INET.
 */
#include "report/interface_lines.h"

#include <sys/socket.h>

#include "report/output.h"
#include "report/shown_name.h"
#include "report/text_forms.h"
#include "term/style.h"

namespace vethdiag {

namespace {
constexpr std::uint32_t kInterfaceUp = 0x1;  // IFF_UP
}

std::string stateText(std::uint32_t flags) {
  const auto& styles = reportStyles();
  return (flags & kInterfaceUp) ? styleText(styles.upStyle, "UP")
                                : styleText(styles.downStyle, "DOWN");
}

std::string interfaceLine(const LinkInfo& link) {
  const auto& styles = reportStyles();
  // The placeholders are styled first and filled afterwards, so each value
  // is faint together with its leading space.
  return styleText(styles.headerStyle, shownName(link.name)) + " " +
         substitute(styleText(styles.addrStyle, " %s"), "%s",
                    hardwareAddressText(link.hardwareAddress)) +
         substitute(styleText(styles.addrStyle, " %d"), "%d", std::to_string(link.mtu)) + " " +
         stateText(link.flags);
}

void writeAddressLines(const QueryResult<std::vector<AddressInfo>>& addresses, int indent) {
  // To the reader a failed query and an empty list look the same: no line at all.
  if (addresses.error.failed()) return;
  // The indent must not be negative, as the cast would turn it into a huge count.
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  for (const auto& address : addresses.records) {
    writeOut(pad +
             styleText(reportStyles().ipStyle, prefixText(address.address, address.prefixLength)) +
             "\n");
  }
}

void writeLinkAddresses(const LinkInfo& link, int indent) {
  writeAddressLines(listAddresses(link, AF_INET), indent);
}

}  // namespace vethdiag
