// SPDX-License-Identifier: Apache-2.0
#include "report/presentation.h"

namespace vethdiag {

// Colour only where standard output is known to be a terminal; names
// escaped wherever it may be one.
Presentation detectPresentation() {
  const TerminalAnswer answer = testStandardOutput();
  return {.profile = detectColorProfile(answer == TerminalAnswer::Terminal),
          .escapeNames = answer != TerminalAnswer::NotTerminal};
}

}  // namespace vethdiag
