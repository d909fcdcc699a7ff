// SPDX-License-Identifier: Apache-2.0
#include "report/shown_name.h"

#include "report/text_forms.h"
#include "term/color_profile.h"

namespace vethdiag {

// Decides from this run's terminal answer whether names are escaped; shownName passes that
// decision to displayName.
bool namesAreEscaped() { return outputIsTerminalThisRun(); }

std::string shownName(std::string_view name) { return displayName(name, namesAreEscaped()); }

}  // namespace vethdiag
