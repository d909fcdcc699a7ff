// SPDX-License-Identifier: Apache-2.0
// The presentation of a report written to a pipe or a file, for the tests
// that form lines without asking the terminal.
#pragma once

#include "report/presentation.h"

namespace vethdiag::test {

// Plain text: no colour, names as they are.
inline constexpr Presentation kPlainText{};

}  // namespace vethdiag::test
