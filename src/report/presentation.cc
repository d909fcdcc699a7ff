// SPDX-License-Identifier: Apache-2.0
#include "report/presentation.h"

namespace vethdiag {

Presentation detectPresentation() {
  const bool terminal = standardOutputIsTerminal();
  return {.profile = detectColorProfile(terminal), .escapeNames = terminal};
}

}  // namespace vethdiag
