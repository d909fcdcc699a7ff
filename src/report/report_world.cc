// SPDX-License-Identifier: Apache-2.0
#include "report/report_world.h"

#include <sys/socket.h>

#include "netstate/queries/nsid.h"

namespace vethdiag {

// Answers the report's questions from the running system by forwarding each call to a free
// function. The class holds no state, so a query describes whichever namespace the thread is in at
// that moment: after a successful enterNamespace the same call describes another one.
QueryError KernelWorld::links(std::vector<LinkInfo>& links) { return listLinks(links); }

QueryResult<std::vector<AddressInfo>> KernelWorld::addresses(const LinkInfo& link) {
  return listAddresses(link, AF_INET);
}

QueryResult<std::vector<RouteInfo>> KernelWorld::routes() { return listRoutes(); }

QueryResult<std::optional<LinkInfo>> KernelWorld::linkByIndex(std::uint32_t index) {
  return findLinkByIndex(index);
}

QueryResult<std::optional<std::int32_t>> KernelWorld::namespaceId(const NamespaceHandle& handle) {
  return queryNamespaceId(handle.descriptor());
}

// The qualified name is needed: unqualified, it would find this member first and call itself
// without end.
NamespaceOpening KernelWorld::openCurrentNamespace() { return vethdiag::openCurrentNamespace(); }

NamespaceListing KernelWorld::listNamespaceEntries() {
  return vethdiag::listNamespaceEntries(kNetnsDir);
}

NamespaceOpening KernelWorld::openNamespaceFile(const char* path) {
  return vethdiag::openNamespaceFile(path);
}

int KernelWorld::enterNamespace(const NamespaceHandle& handle) {
  return vethdiag::enterNamespace(handle);
}

std::optional<bool> KernelWorld::isSameNamespace(const NamespaceHandle& one,
                                                 const NamespaceHandle& other) {
  // The arguments alone decide this answer, not the thread's current namespace.
  return vethdiag::isSameNamespace(one, other);
}

Presentation KernelWorld::detectPresentation() { return vethdiag::detectPresentation(); }

}  // namespace vethdiag
