#include "report/peer_search.h"

#include <string>

#include "netstate/nsid.h"
#include "netstate/routes.h"
#include "report/interface_lines.h"
#include "report/output.h"
#include "report/peer_match.h"
#include "report/route_listing.h"
#include "report/shown_name.h"
#include "term/style.h"

namespace vethdiag {

namespace {

void writeNote(const char* note) {
  writeOut("   " + styleText(reportStyles().infoStyle, note) + "\n");
}

void writeNamespaceInterfaces(const std::vector<LinkInfo>& links) {
  for (const auto& intf : links) {
    writeOut("     " + styleText(reportStyles().headerStyle, shownName(intf.name)) + " " +
             stateText(intf.flags) + "\n");
    writeLinkAddresses(intf, 8);
  }
}

void writeNamespaceRoutes(const std::string& shownEntry) {
  const auto routes = listRoutes();
  if (routes.records.empty()) return;
  writeOut("   " + styleText(reportStyles().infoStyle, "Routes in namespace:") + " " + shownEntry +
           "\n");
  for (const auto& route : routes.records) writeOut("     " + composeRouteLine(route) + "\n");
}

// Written while the thread is in the peer's namespace, so every query
// answers for that namespace.
void writePeerBlock(const std::string& entry, const LinkInfo& peer,
                    const std::vector<LinkInfo>& links) {
  const std::string shownEntry = shownName(entry);
  writeOut("   " + styleText(reportStyles().infoStyle, "Peer in namespace:") + " " + shownEntry +
           " as " + shownName(peer.name) + "\n");
  writeLinkAddresses(peer, 6);
  writeOut("   " + styleText(reportStyles().infoStyle, "Interfaces in namespace:") + " " +
           shownEntry + "\n");
  writeNamespaceInterfaces(links);
  writeNamespaceRoutes(shownEntry);
}

PeerEvidence evidenceFor(const NamespaceHandle& visited, const NamespaceHandle& origNS) {
  return {[&origNS] { return queryNamespaceId(origNS.descriptor()); },
          [&visited, &origNS] { return isSameNamespace(visited, origNS); }};
}

// Runs in the entered namespace; true when the peer block was written.
bool reportPeerHere(const std::string& entry, const LinkInfo& local, const NamespaceHandle& visited,
                    const NamespaceHandle& origNS) {
  const auto links = listLinks();
  if (links.error.failed()) return false;
  const auto peer = findPeer(links.records, local.index, evidenceFor(visited, origNS));
  if (!peer) return false;
  writePeerBlock(entry, links.records[*peer], links.records);
  return true;
}

struct Visit {
  bool peerFound = false;
  int returnError = 0;  // of the switch back to origNS
};

// One visit: open, enter, look, close and switch back.
Visit visitEntry(const std::string& entry, const LinkInfo& local, PeerSearchContext& context) {
  NamespaceOpening opening = context.moves.open(kNetnsDir + entry);
  if (opening.errorNumber != 0) return {};
  if (context.moves.enter(opening.handle) != 0) {
    closeNamespace(opening.handle);
    return {};
  }
  const bool found = reportPeerHere(entry, local, opening.handle, context.origNS);
  closeNamespace(opening.handle);
  return {found, context.moves.enter(context.origNS)};
}

bool mayVisit(PeerSearchContext& context) {
  if (!context.canReturn) context.canReturn = context.moves.enter(context.origNS) == 0;
  return *context.canReturn;
}

// Stops at the first namespace that holds the peer, and at once when the
// thread could not come back.
Visit visitEntries(const std::vector<std::string>& entries, const LinkInfo& local,
                   PeerSearchContext& context) {
  for (const auto& entry : entries) {
    if (!mayVisit(context)) break;
    const Visit visit = visitEntry(entry, local, context);
    if (visit.peerFound || visit.returnError != 0) return visit;
  }
  return {};
}

}  // namespace

int searchVethPeer(const LinkInfo& link, PeerSearchContext& context) {
  writeNote("Veth interface");
  const auto entries = context.moves.listEntries();
  Visit outcome;
  if (entries) {
    outcome = visitEntries(*entries, link, context);
  } else {
    writeNote("Could not scan netns dir");
  }
  if (outcome.returnError != 0) return outcome.returnError;
  if (!outcome.peerFound) writeNote("Peer not found \xE2\x80\x94 may be deleted or hidden");
  return 0;
}

}  // namespace vethdiag
