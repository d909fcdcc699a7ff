// SPDX-License-Identifier: Apache-2.0
// The report goes to standard output piece by piece, as each is formed.
#pragma once

#include <string_view>

namespace vethdiag {

// Writes all of `text` to descriptor 1. After a failed write (a full disk,
// say) nothing more is written: there is nowhere to report it, and nothing
// goes to standard error, but the run must not end as a success.
void writeOut(std::string_view text);

// True once a write has failed.
bool outputFailed();

// For a standard output that was closed when the run began: nothing will
// be written, as after a failed write.
void markOutputFailed();

}  // namespace vethdiag
