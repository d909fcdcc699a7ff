// SPDX-License-Identifier: Apache-2.0
#include "report/address_listing.h"

#include "report/lines.h"

namespace vethdiag {

// Writes one indented line per address of a link. After a failed query it writes none, even if
// records came with the error, and hands the error to io.completeness.
void writeAddressLines(const LinkInfo& link, int indent, const ReportIo& io) {
  const auto addresses = io.ask.addresses(link);
  if (addresses.error.failed()) {
    io.completeness.leftOut(addresses.error);
    return;
  }
  for (const auto& address : addresses.records) io.write(io.lines.addressLine(address, indent));
}

}  // namespace vethdiag
