// SPDX-License-Identifier: Apache-2.0
// The search of the named network namespaces for the other end of a veth.
#pragma once

#include "netstate/queries/links.h"
#include "report/report_io.h"

namespace vethdiag {

// Visits the entries of /var/run/netns/ in name order on the calling
// thread and writes the block of the first namespace holding the peer of
// `link`, switching back to io.origNS after each visit. Returns 0, or the
// error number of a switch back that failed: the thread is then still in
// the visited namespace, and nothing more may be reported.
int searchVethPeer(const LinkInfo& link, ReportIo& io);

}  // namespace vethdiag
