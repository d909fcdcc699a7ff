// SPDX-License-Identifier: Apache-2.0
#include "report/report_styles.h"

#include <gtest/gtest.h>

#include <string>

namespace vethdiag {
namespace {

using enum ColorProfile;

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
  const ReportStyleCase cases[] = {
      {"header", kReportStyles.headerStyle, "eth0", "1;38;5;63", "1;94"},
      {"ip", kReportStyles.ipStyle, "10.0.0.1/24", "38;5;203", "91"},
      {"up", kReportStyles.upStyle, "UP", "38;5;42", "92"},
      {"down", kReportStyles.downStyle, "DOWN", "38;5;196", "91"},
      {"addr", kReportStyles.addrStyle, " %s", "2", "2"},
      {"mtu", kReportStyles.addrStyle, " %d", "2", "2"},
      {"info", kReportStyles.infoStyle, "Veth interface", "38;5;33", "94"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(styleText(Rgb24, c.style, c.text), sgr(c.richParameters, c.text));
    EXPECT_EQ(styleText(Ansi256, c.style, c.text), sgr(c.richParameters, c.text));
    EXPECT_EQ(styleText(Ansi16, c.style, c.text), sgr(c.ansi16Parameters, c.text));
    EXPECT_EQ(styleText(Monochrome, c.style, c.text), c.text);
  }
}

}  // namespace
}  // namespace vethdiag
