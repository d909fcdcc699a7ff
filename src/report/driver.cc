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
// The fatal messages go to standard output like the report; the status
// tells scripts that no whole report was produced.
constexpr int kNoReport = 1;

// Returns 0, or the error number of a switch back to the starting
// namespace that failed during the peer search.
int writeInterfaceBlock(const LinkInfo& link, PeerSearchContext& search) {
  writeOut(interfaceLine(link) + "\n");
  writeLinkAddresses(link, 3);
  if (link.kind == "veth") {
    if (int error = searchVethPeer(link, search)) return error;
  }
  writeOut("\n");
  return 0;
}

// Every line after a failed switch back would describe another namespace.
int reportStranded(int errorNumber) {
  writeOut("Error returning to the starting namespace: " + errorText(errorNumber) + "\n");
  return kNoReport;
}

int writeReport(const std::vector<LinkInfo>& links, const NamespaceHandle& origNS) {
  PeerSearchContext search{origNS};
  for (const auto& link : links) {
    if (int error = writeInterfaceBlock(link, search)) return reportStranded(error);
    if (outputFailed()) return kNoReport;
  }
  writeMainRouteSection();
  return outputFailed() ? kNoReport : kReportWritten;
}

}  // namespace

int runReport() {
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
  const int status = writeReport(links.records, origNS);
  closeNamespace(origNS);
  return status;
}

}  // namespace vethdiag
