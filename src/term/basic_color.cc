// SPDX-License-Identifier: Apache-2.0
#include "term/basic_color.h"

#include <algorithm>

#include "term/nearest_basic_colors.h"

namespace vethdiag {

// Reduces through a precomputed table; clamping first makes 256 read entry 255.
int nearestBasicColor(int index) { return kNearestBasicColors[std::clamp(index, 0, 255)]; }

}  // namespace vethdiag
