// SPDX-License-Identifier: Apache-2.0
// Text styles and how a styled text becomes ECMA-48 SGR sequences in a
// colour profile. Styling only returns strings; callers write them.
#pragma once

#include <string>
#include <string_view>

#include "term/color_profile.h"

namespace vethdiag {

// Immutable once built; each attribute is absent unless set.
struct TextStyle {
  bool bold = false;
  bool faint = false;
  std::string_view foreground;  // a palette index in decimal, such as "63"; empty for none
};

// The bytes to write for `text` in `style` on an output of `profile`.
std::string styleText(ColorProfile profile, const TextStyle& style, std::string_view text);

// The same bytes appended to `out`: a text without a tab or a line feed,
// as every text of the report is, is appended in place, without a string
// of its own.
void appendStyledText(std::string& out, ColorProfile profile, const TextStyle& style,
                      std::string_view text);

}  // namespace vethdiag
