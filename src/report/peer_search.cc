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

PeerEvidence evidenceFor(const NamespaceHandle& visited, const PeerSearchContext& context) {
  // Each lambda holds two references, which std::function keeps in place.
  return {[&] { return context.io.world.namespaceId(context.origNS); },
          [&] { return context.io.world.isSameNamespace(visited, context.origNS); }};
}

// Runs in the entered namespace; true when the peer block was written.
bool reportPeerHere(std::string_view entry, const LinkInfo& local, const NamespaceHandle& visited,
                    const PeerSearchContext& context) {
  const auto links = context.io.world.links();
  if (links.error.failed()) {
    context.io.completeness.leftOut(links.error);
    return false;
  }
  const auto peer = findPeer(links.records, local.index, evidenceFor(visited, context));
  if (!peer) return false;
  writePeerBlock(entry, links.records[*peer], links.records, context.io);
  return true;
}

struct Visit {
  bool peerFound = false;
  int returnError = 0;  // of the switch back to origNS
};

// One visit: open, enter, look, close and switch back.
Visit visitEntry(std::string_view entry, const LinkInfo& local, PeerSearchContext& context) {
  ReportWorld& world = context.io.world;
  ReportCompleteness& completeness = context.io.completeness;
  NamespaceOpening opening = world.openNamespaceFile(EntryPath(entry).c_str());
  if (opening.errorNumber != 0) {
    completeness.leftOut(opening.errorNumber);
    return {};
  }
  if (int error = world.enterNamespace(opening.handle)) {
    completeness.leftOut(error);
    closeNamespace(opening.handle);
    return {};
  }
  const bool found = reportPeerHere(entry, local, opening.handle, context);
  closeNamespace(opening.handle);
  return {found, world.enterNamespace(context.origNS)};
}

bool mayVisit(PeerSearchContext& context) {
  if (!context.canReturn) {
    const int error = context.io.world.enterNamespace(context.origNS);
    context.io.completeness.leftOut(error);
    context.canReturn = error == 0;
  }
  return *context.canReturn;
}

// Stops at the first namespace that holds the peer, and at once when the
// thread could not come back.
Visit visitEntries(const NamespaceEntries& entries, const LinkInfo& local,
                   PeerSearchContext& context) {
  for (const std::string_view entry : entries) {
    if (!mayVisit(context)) break;
    const Visit visit = visitEntry(entry, local, context);
    if (visit.peerFound || visit.returnError != 0) return visit;
  }
  return {};
}

}  // namespace

int searchVethPeer(const LinkInfo& link, PeerSearchContext& context) {
  const ReportIo& io = context.io;
  io.write(io.lines.noteLine(kVethNote));
  const NamespaceListing listing = io.world.listNamespaceEntries();
  for (const int error : listing.statusErrors) io.completeness.leftOut(error);
  Visit outcome;
  if (listing.errorNumber == 0) {
    outcome = visitEntries(listing.entries, link, context);
  } else {
    io.completeness.leftOut(listing.errorNumber);
    io.write(io.lines.noteLine(kScanFailedNote));
  }
  if (outcome.returnError != 0) return outcome.returnError;
  if (!outcome.peerFound) io.write(io.lines.noteLine(kNotFoundNote));
  return 0;
}

}  // namespace vethdiag
