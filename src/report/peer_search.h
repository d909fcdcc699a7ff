// The search of the named network namespaces for the other end of a veth.
#pragma once

#include "netstate/links.h"
#include "report/namespace_handle.h"

namespace vethdiag {

// Visits the entries of /var/run/netns/ in name order on the calling
// thread, writes the block of the first namespace holding the peer of
// `link`, and always returns the thread to `origNS`.
void searchVethPeer(const LinkInfo& link, const NamespaceHandle& origNS);

}  // namespace vethdiag
