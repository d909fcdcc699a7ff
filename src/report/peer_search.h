// SPDX-License-Identifier: Apache-2.0
// The search of the named network namespaces for the other end of a veth.
#pragma once

#include <optional>

#include "netns/namespace_handle.h"
#include "netstate/queries/links.h"
#include "report/report_io.h"

namespace vethdiag {

// What the searches of one run share.
struct PeerSearchContext {
  const NamespaceHandle& origNS;
  ReportIo io;
  // Whether the thread can switch back to origNS: tried once, before the
  // first visit of the run, by switching to origNS while in it. Where it
  // cannot (root of a user namespace that does not own the starting
  // namespace), no entry is opened or entered during the run.
  std::optional<bool> canReturn = std::nullopt;
};

// Visits the entries of /var/run/netns/ in name order on the calling
// thread and writes the block of the first namespace holding the peer of
// `link`, switching back to origNS after each visit. Returns 0, or the
// error number of a switch back that failed: the thread is then still in
// the visited namespace, and nothing more may be reported.
int searchVethPeer(const LinkInfo& link, PeerSearchContext& context);

}  // namespace vethdiag
