// SPDX-License-Identifier: Apache-2.0
// The report goes to standard output piece by piece, as each is formed.
#pragma once

#include "report/text_sink.h"

namespace vethdiag {

// Standard output as the report's sink: each piece written whole to
// descriptor 1. After a failed write (a full disk, say) nothing more is
// written and the sink says it failed: there is nowhere to report it, and
// nothing goes to standard error, but the run must not end as a success.
// Made by the run that writes to it, so that no sink is built before main
// or destroyed after it.
TextSink standardOutputSink();

// For a standard output that was closed when the run began: nothing will
// be written, as after a failed write.
void markOutputFailed();

}  // namespace vethdiag
