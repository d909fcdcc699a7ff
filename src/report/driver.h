// SPDX-License-Identifier: Apache-2.0
// The report from start to end.
#pragma once

#include <vector>

#include "netstate/queries/links.h"
#include "report/peer_search.h"

namespace vethdiag {

// Writes the whole report to standard output and returns the exit status:
// 0 when the report was written whole; 2 when it was written but lines are
// missing because the report itself failed to look; 1 when it could not
// even start, could not be written, or the thread could not return to the
// starting namespace.
int runReport();

// Everything after the link dump of the starting namespace: one block per
// link, then the main route section. Returns the exit status as runReport.
int writeReport(const std::vector<LinkInfo>& links, PeerSearchContext& search);

}  // namespace vethdiag
