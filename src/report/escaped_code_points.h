// SPDX-License-Identifier: Apache-2.0
// The code points other than controls that a terminal is given escaped,
// as they draw nothing, hide themselves or change how the text around
// them shows: those with the property Default_Ignorable_Code_Point and
// those of the general categories Cf (format), Zl and Zp (the line and
// paragraph separators), of Unicode 15.0.0. Written by
// tests/tools/escaped_code_points_table.cc from the Unicode Character
// Database; a unit test checks it against the data. Regenerate rather
// than edit.
#pragma once

namespace vethdiag {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Sorted; no two ranges touch or overlap.
// clang-format off
inline constexpr CodePointRange kEscapedCodePoints[] = {
    {0x00ad, 0x00ad},
    {0x034f, 0x034f},
    {0x0600, 0x0605},
    {0x061c, 0x061c},
    {0x06dd, 0x06dd},
    {0x070f, 0x070f},
    {0x0890, 0x0891},
    {0x08e2, 0x08e2},
    {0x115f, 0x1160},
    {0x17b4, 0x17b5},
    {0x180b, 0x180f},
    {0x200b, 0x200f},
    {0x2028, 0x202e},
    {0x2060, 0x206f},
    {0x3164, 0x3164},
    {0xfe00, 0xfe0f},
    {0xfeff, 0xfeff},
    {0xffa0, 0xffa0},
    {0xfff0, 0xfffb},
    {0x110bd, 0x110bd},
    {0x110cd, 0x110cd},
    {0x13430, 0x1343f},
    {0x1bca0, 0x1bca3},
    {0x1d173, 0x1d17a},
    {0xe0000, 0xe0fff},
};
// clang-format on

}  // namespace vethdiag
