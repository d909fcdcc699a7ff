// SPDX-License-Identifier: Apache-2.0
#include "report/peer_search.h"

#include "netns/netns_directory.h"
#include "report/lines.h"
#include "report/listings.h"
#include "report/peer_match.h"

namespace vethdiag {

namespace {

void writeNamespaceInterfaces(const std::vector<LinkInfo>& links, const ReportIo& io) {
  for (const auto& intf : links) {
    io.write(io.lines.namespaceInterfaceLine(intf));
    writeAddressLines(intf, kNamespaceAddressIndent, io);
  }
}

// Neither heading nor lines when the namespace has no route or the query
// failed.
void writeNamespaceRoutes(const std::string& shownEntry, const ReportIo& io) {
  const auto routes = io.world.routes();
  io.completeness.leftOut(routes.error);
  if (routes.records.empty()) return;
  io.write(io.lines.namespaceRoutesLine(shownEntry));
  writeRouteLines(routes.records, kNamespaceRouteIndent, io);
}

// Written while the thread is in the peer's namespace, so every query
// answers for that namespace.
void writePeerBlock(std::string_view entry, const LinkInfo& peer,
                    const std::vector<LinkInfo>& links, const ReportIo& io) {
  const std::string shownEntry = io.lines.shownName(entry);
  io.write(io.lines.peerLine(shownEntry, peer));
  writeAddressLines(peer, kPeerAddressIndent, io);
  io.write(io.lines.namespaceInterfacesLine(shownEntry));
  writeNamespaceInterfaces(links, io);
  writeNamespaceRoutes(shownEntry, io);
}

// Runs in the entered namespace; true when the peer block was written. The
// links are listed into the run's room for them.
bool reportPeerHere(std::string_view entry, const LinkInfo& local, const NamespaceHandle& visited,
                    ReportIo& io) {
  std::vector<LinkInfo>& links = io.visitedLinks;
  if (const QueryError error = io.world.links(links); error.failed()) {
    io.completeness.leftOut(error);
    return false;
  }
  const auto startingNamespaceId = [&io] { return io.world.namespaceId(io.origNS); };
  const auto visitingStartingNamespace = [&] {
    return io.world.isSameNamespace(visited, io.origNS);
  };
  const auto peer =
      findPeer(links, local.index, PeerEvidence{startingNamespaceId, visitingStartingNamespace});
  if (!peer) return false;
  writePeerBlock(entry, links[*peer], links, io);
  return true;
}

struct Visit {
  bool peerFound = false;
  int returnError = 0;  // of the switch back to origNS
};

// One visit: open, enter, look, close and switch back.
Visit visitEntry(std::string_view entry, const LinkInfo& local, ReportIo& io) {
  NamespaceOpening opening = io.world.openNamespaceFile(EntryPath(entry).c_str());
  if (opening.errorNumber != 0) {
    io.completeness.leftOut(opening.errorNumber);
    return {};
  }
  if (int error = io.world.enterNamespace(opening.handle)) {
    io.completeness.leftOut(error);
    closeNamespace(opening.handle);
    return {};
  }
  const bool found = reportPeerHere(entry, local, opening.handle, io);
  closeNamespace(opening.handle);
  return {found, io.world.enterNamespace(io.origNS)};
}

bool mayVisit(ReportIo& io) {
  if (!io.canReturn) {
    const int error = io.world.enterNamespace(io.origNS);
    io.completeness.leftOut(error);
    io.canReturn = error == 0;
  }
  return *io.canReturn;
}

// Stops at the first namespace that holds the peer, and at once when the
// thread could not come back.
Visit visitEntries(const NamespaceEntries& entries, const LinkInfo& local, ReportIo& io) {
  for (const std::string_view entry : entries) {
    if (!mayVisit(io)) break;
    const Visit visit = visitEntry(entry, local, io);
    if (visit.peerFound || visit.returnError != 0) return visit;
  }
  return {};
}

}  // namespace

int searchVethPeer(const LinkInfo& link, ReportIo& io) {
  io.write(io.lines.noteLine(kVethNote));
  const NamespaceListing listing = io.world.listNamespaceEntries();
  for (const int error : listing.statusErrors) io.completeness.leftOut(error);
  Visit outcome;
  if (listing.errorNumber == 0) {
    outcome = visitEntries(listing.entries, link, io);
  } else {
    io.completeness.leftOut(listing.errorNumber);
    io.write(io.lines.noteLine(kScanFailedNote));
  }
  if (outcome.returnError != 0) return outcome.returnError;
  if (!outcome.peerFound) io.write(io.lines.noteLine(kNotFoundNote));
  return 0;
}

}  // namespace vethdiag
