// SPDX-License-Identifier: Apache-2.0
// Named text styles and how a styled text becomes ECMA-48 SGR sequences.
// Styling only returns strings; callers write them.
#pragma once

#include <string>
#include <string_view>

#include "term/color_profile.h"

namespace vethdiag {

// Immutable once built; each attribute is absent unless set.
struct TextStyle {
  bool bold = false;
  bool faint = false;
  std::string foreground;  // a palette index in decimal, such as "63"; empty for none
};

// The six styles of the report, built once at start.
struct ReportStyles {
  TextStyle headerStyle;
  TextStyle ipStyle;
  TextStyle upStyle;
  TextStyle downStyle;
  TextStyle addrStyle;
  TextStyle infoStyle;
};
const ReportStyles& reportStyles();

// The bytes to write for `text` in `style`, in the run's colour profile.
std::string styleText(const TextStyle& style, std::string_view text);

// The same for an explicit profile; styleText is this with currentColorProfile().
std::string styleTextIn(ColorProfile profile, const TextStyle& style, std::string_view text);

}  // namespace vethdiag
