// SPDX-License-Identifier: Apache-2.0
// How the report looks on the standard output of this run: its colour
// profile and whether names are escaped. Detected once, when the report
// is about to begin, and handed to the line formers.
#pragma once

#include "term/color_profile.h"

namespace vethdiag {

struct Presentation {
  ColorProfile profile = ColorProfile::Monochrome;
  // Standard output is, or may be, a terminal, whatever the colour
  // profile: names from the kernel or the file system could carry escape
  // sequences to it.
  bool escapeNames = false;
};

// One terminal test of descriptor 1, shared by the colour detection and
// the escaping of names, and the process environment.
Presentation detectPresentation();

}  // namespace vethdiag
