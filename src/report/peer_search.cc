#include "report/peer_search.h"

#include <string>

#include "netstate/nsid.h"
#include "netstate/routes.h"
#include "report/interface_lines.h"
#include "report/netns_directory.h"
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

// Runs in the entered namespace; true when the peer block was written.
bool reportPeerHere(const std::string& entry, const LinkInfo& local,
                    const NamespaceHandle& origNS) {
  const auto links = listLinks();
  if (links.error.failed()) return false;
  const auto peer = findPeer(links.records, local.index,
                             [&origNS] { return queryNamespaceId(origNS.descriptor()); });
  if (!peer) return false;
  writePeerBlock(entry, links.records[*peer], links.records);
  return true;
}

// One visit: open, enter, look, close and switch back.
bool visitEntry(const std::string& entry, const LinkInfo& local, const NamespaceHandle& origNS) {
  NamespaceOpening opening = openNamespaceFile(kNetnsDir + entry);
  if (opening.errorNumber != 0) return false;
  if (enterNamespace(opening.handle) != 0) {
    closeNamespace(opening.handle);
    return false;
  }
  const bool found = reportPeerHere(entry, local, origNS);
  closeNamespace(opening.handle);
  enterNamespace(origNS);
  return found;
}

}  // namespace

void searchVethPeer(const LinkInfo& link, const NamespaceHandle& origNS) {
  writeNote("Veth interface");
  bool peerFound = false;
  const auto entries = listNamespaceEntries(kNetnsDir);
  if (!entries) {
    writeNote("Could not scan netns dir");
  } else {
    for (const auto& entry : *entries) {
      peerFound = visitEntry(entry, link, origNS);
      if (peerFound) break;
    }
  }
  if (!peerFound) writeNote("Peer not found \xE2\x80\x94 may be deleted or hidden");
}

}  // namespace vethdiag
