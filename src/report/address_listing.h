// SPDX-License-Identifier: Apache-2.0
// IPv4 addresses in the report: the lines under an interface, in the
// starting namespace and in a peer's.
#pragma once

#include "netstate/queries/links.h"
#include "report/namespace_queries.h"

namespace vethdiag {

// The addresses of `link`, listed in the namespace the thread is in now,
// one line each after `indent` spaces; nothing at all when the query
// fails.
void writeAddressLines(const LinkInfo& link, int indent, const ReportIo& io);

}  // namespace vethdiag
