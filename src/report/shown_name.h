// SPDX-License-Identifier: Apache-2.0
// Names that come from the kernel or the file system, as the report shows
// them: escaped on a terminal, byte for byte elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace vethdiag {

// Decided once per run by the same terminal test as the colour detection,
// whatever the colour profile.
bool namesAreEscaped();

std::string shownName(std::string_view name);

}  // namespace vethdiag
