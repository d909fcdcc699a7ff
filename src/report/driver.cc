#include "report/driver.h"

#include "netstate/links.h"
#include "report/interface_lines.h"
#include "report/namespace_handle.h"
#include "report/output.h"
#include "report/peer_search.h"
#include "report/route_listing.h"
#include "report/text_forms.h"
#include "term/style.h"

namespace vethdiag {

namespace {

constexpr int kReportWritten = 0;
// The two fatal messages go to standard output like the report; the status
// tells scripts that no report was produced.
constexpr int kNoReport = 1;

void writeInterfaceBlock(const LinkInfo& link, const NamespaceHandle& origNS) {
  writeOut(interfaceLine(link) + "\n");
  writeLinkAddresses(link, 3);
  if (link.kind == "veth") searchVethPeer(link, origNS);
  writeOut("\n");
}

}  // namespace

int runReport() {
  reportStyles();
  NamespaceOpening current = openCurrentNamespace();
  if (current.errorNumber != 0) {
    writeOut("Error getting current namespace: " + errorText(current.errorNumber) + "\n");
    return kNoReport;
  }
  NamespaceHandle origNS = std::move(current.handle);
  const auto links = listLinks();
  if (links.error.failed()) {
    writeOut("Error listing links: " + errorText(links.error) + "\n");
    closeNamespace(origNS);
    return kNoReport;
  }
  for (const auto& link : links.records) writeInterfaceBlock(link, origNS);
  writeMainRouteSection();
  closeNamespace(origNS);
  return kReportWritten;
}

}  // namespace vethdiag
