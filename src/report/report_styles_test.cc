// SPDX-License-Identifier: Apache-2.0
#include "report/report_styles.h"

#include <gtest/gtest.h>

#include <string>

namespace vethdiag {
namespace {

using enum ColorProfile;

// Checks the exact escape sequences that styleText forms for the report's styles. Each row pairs a
// style with a sample text and two parameter strings, one shared by the two richer profiles and
// one for the basic colours. The loop wraps those parameters through sgr and compares; Monochrome
// must return the bare text.
struct ReportStyleCase {
  const char* name;
  TextStyle style;
  std::string text;
  std::string richParameters;    // of Rgb24 and Ansi256
  std::string ansi16Parameters;  // after the reduction to the basic colours
};

std::string sgr(const std::string& parameters, const std::string& text) {
  return "\x1b[" + parameters + "m" + text + "\x1b[0m";
}

// Each style on a text it is applied to, in all four profiles.
TEST(ReportStyles, GiveTheirParametersInEveryProfile) {
  // The Ansi16 values follow from the reduction: palette index 63 becomes basic colour 12, and a
  // bright colour 8 to 15 is written as 90 plus its index less 8, hence 94. The addr style has no
  // foreground, so its "2" is the same in both columns.
  const ReportStyleCase cases[] = {
      {.name = "header",
       .style = kReportStyles.headerStyle,
       .text = "eth0",
       .richParameters = "1;38;5;63",
       .ansi16Parameters = "1;94"},
      {.name = "ip",
       .style = kReportStyles.ipStyle,
       .text = "10.0.0.1/24",
       .richParameters = "38;5;203",
       .ansi16Parameters = "91"},
      {.name = "up",
       .style = kReportStyles.upStyle,
       .text = "UP",
       .richParameters = "38;5;42",
       .ansi16Parameters = "92"},
      {.name = "down",
       .style = kReportStyles.downStyle,
       .text = "DOWN",
       .richParameters = "38;5;196",
       .ansi16Parameters = "91"},
      {.name = "addr",
       .style = kReportStyles.addrStyle,
       .text = " %s",
       .richParameters = "2",
       .ansi16Parameters = "2"},
      {.name = "mtu",
       .style = kReportStyles.addrStyle,
       .text = " %d",
       .richParameters = "2",
       .ansi16Parameters = "2"},
      {.name = "info",
       .style = kReportStyles.infoStyle,
       .text = "Veth interface",
       .richParameters = "38;5;33",
       .ansi16Parameters = "94"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rgb24 expects the same 38;5;n form as Ansi256: a palette index is not expanded into red,
    // green and blue.
    EXPECT_EQ(styleText(Rgb24, c.style, c.text), sgr(c.richParameters, c.text));
    EXPECT_EQ(styleText(Ansi256, c.style, c.text), sgr(c.richParameters, c.text));
    EXPECT_EQ(styleText(Ansi16, c.style, c.text), sgr(c.ansi16Parameters, c.text));
    EXPECT_EQ(styleText(Monochrome, c.style, c.text), c.text);
  }
}

}  // namespace
}  // namespace vethdiag
