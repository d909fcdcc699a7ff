// SPDX-License-Identifier: Apache-2.0
// Reduction of palette colours to the 16 basic colours, by nearness in
// the HSLuv colour space.
#pragma once

namespace vethdiag {

// The basic colour 0..15 nearest to palette index `index` (0 to 255; others
// are taken as the nearer end); ties go low. Read from a table computed
// ahead of time, so a run does no colour arithmetic.
int nearestBasicColor(int index);

}  // namespace vethdiag
