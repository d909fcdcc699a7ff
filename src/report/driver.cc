// SPDX-License-Identifier: Apache-2.0
#include "report/driver.h"

#include <utility>
#include <vector>

#include "report/lines.h"
#include "report/listings.h"
#include "report/output.h"
#include "report/peer_search.h"
#include "report/text_forms.h"

namespace vethdiag {

namespace {

constexpr int kReportWritten = 0;
// The fatal messages go to standard output like the report; the status
// tells scripts that no whole report was produced.
constexpr int kNoReport = 1;
// Every line is written, but some are missing because the report could
// not look: the text alone cannot tell them from what the host lacks.
constexpr int kReportIncomplete = 2;

// Returns 0, or the error number of a switch back to the starting
// namespace that failed during the peer search.
int writeInterfaceBlock(const LinkInfo& link, ReportIo& io) {
  io.write(io.lines.interfaceLine(link));
  writeAddressLines(link, kAddressIndent, io);
  if (link.kind == "veth") {
    if (int error = searchVethPeer(link, io)) return error;
  }
  io.write("\n");
  return 0;
}

// Everything after the link dump of the starting namespace: one block per
// link, then the main route section.
int writeReport(const std::vector<LinkInfo>& links, ReportIo& io) {
  for (const auto& link : links) {
    if (int error = writeInterfaceBlock(link, io)) {
      // Every later line would describe another namespace.
      io.write("Error returning to the starting namespace: " + errorText(error) + "\n");
      return kNoReport;
    }
    if (io.write.failed()) return kNoReport;
  }
  writeMainRouteSection(io);
  if (io.write.failed()) return kNoReport;
  return io.completeness.complete() ? kReportWritten : kReportIncomplete;
}

}  // namespace

int runReport(ReportWorld& world, const TextSink& write) {
  NamespaceOpening current = world.openCurrentNamespace();
  if (current.errorNumber != 0) {
    write("Error getting current namespace: " + errorText(current.errorNumber) + "\n");
    return kNoReport;
  }
  NamespaceHandle origNS = std::move(current.handle);
  std::vector<LinkInfo> links;
  if (const QueryError error = world.links(links); error.failed()) {
    write("Error listing links: " + errorText(error) + "\n");
    closeNamespace(origNS);
    return kNoReport;
  }
  // Asked once, just before the first line, as late as the first styled
  // text of the report would need it.
  const LineFormer lines(world.detectPresentation());
  ReportCompleteness completeness;
  ReportIo io{world, write, lines, completeness, origNS};
  const int status = writeReport(links, io);
  closeNamespace(origNS);
  return status;
}

int runReport() {
  KernelWorld kernel;
  return runReport(kernel, standardOutputSink());
}

}  // namespace vethdiag
