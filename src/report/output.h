// The report goes to standard output piece by piece, as each is formed.
#pragma once

#include <string_view>

namespace vethdiag {

// Writes all of `text` to descriptor 1. A failed write is not reported:
// there is nowhere to report it, and nothing goes to standard error.
void writeOut(std::string_view text);

}  // namespace vethdiag
