#include "term/style.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "term/basic_color.h"

namespace vethdiag {
namespace {

using enum ColorProfile;

std::string sgr(std::string_view parameters) { return "\x1b[" + std::string(parameters) + "m"; }
const std::string kReset = "\x1b[0m";

std::string wrapped(std::string_view parameters, std::string_view text) {
  return sgr(parameters) + std::string(text) + kReset;
}

const ReportStyles& styles = reportStyles();

TEST(ReportStylesTest, HoldTheAttributesOfEachRole) {
  EXPECT_TRUE(styles.headerStyle.bold);
  EXPECT_FALSE(styles.headerStyle.faint);
  EXPECT_EQ(styles.headerStyle.foreground, "63");
  EXPECT_EQ(styles.ipStyle.foreground, "203");
  EXPECT_EQ(styles.upStyle.foreground, "42");
  EXPECT_EQ(styles.downStyle.foreground, "196");
  EXPECT_TRUE(styles.addrStyle.faint);
  EXPECT_FALSE(styles.addrStyle.bold);
  EXPECT_EQ(styles.addrStyle.foreground, "");
  EXPECT_EQ(styles.infoStyle.foreground, "33");
  for (const TextStyle* style :
       {&styles.ipStyle, &styles.upStyle, &styles.downStyle, &styles.infoStyle}) {
    EXPECT_FALSE(style->bold || style->faint);
  }
}

TEST(ReportStylesTest, AreBuiltOnce) { EXPECT_EQ(&reportStyles(), &reportStyles()); }

struct StylingCase {
  const char* name;
  ColorProfile profile;
  TextStyle style;
  std::string text;
  std::string expected;
};

void PrintTo(const StylingCase& c, std::ostream* out) { *out << c.name; }

class StyleTextInTest : public testing::TestWithParam<StylingCase> {};

TEST_P(StyleTextInTest, GivesExpectedBytes) {
  const StylingCase& c = GetParam();
  EXPECT_EQ(styleTextIn(c.profile, c.style, c.text), c.expected);
}

std::string caseName(const testing::TestParamInfo<StylingCase>& info) { return info.param.name; }

const StylingCase kReportStylesByProfile[] = {
    {"HeaderRgb24", Rgb24, styles.headerStyle, "eth0", wrapped("1;38;5;63", "eth0")},
    {"HeaderAnsi256", Ansi256, styles.headerStyle, "eth0", wrapped("1;38;5;63", "eth0")},
    {"HeaderAnsi16", Ansi16, styles.headerStyle, "eth0", wrapped("1;94", "eth0")},
    {"HeaderMonochrome", Monochrome, styles.headerStyle, "eth0", "eth0"},
    {"IpRgb24", Rgb24, styles.ipStyle, "10.0.0.1/24", wrapped("38;5;203", "10.0.0.1/24")},
    {"IpAnsi256", Ansi256, styles.ipStyle, "10.0.0.1/24", wrapped("38;5;203", "10.0.0.1/24")},
    {"IpAnsi16", Ansi16, styles.ipStyle, "10.0.0.1/24", wrapped("91", "10.0.0.1/24")},
    {"IpMonochrome", Monochrome, styles.ipStyle, "10.0.0.1/24", "10.0.0.1/24"},
    {"UpRgb24", Rgb24, styles.upStyle, "UP", wrapped("38;5;42", "UP")},
    {"UpAnsi256", Ansi256, styles.upStyle, "UP", wrapped("38;5;42", "UP")},
    {"UpAnsi16", Ansi16, styles.upStyle, "UP", wrapped("92", "UP")},
    {"UpMonochrome", Monochrome, styles.upStyle, "UP", "UP"},
    {"DownRgb24", Rgb24, styles.downStyle, "DOWN", wrapped("38;5;196", "DOWN")},
    {"DownAnsi256", Ansi256, styles.downStyle, "DOWN", wrapped("38;5;196", "DOWN")},
    {"DownAnsi16", Ansi16, styles.downStyle, "DOWN", "\x1b[91mDOWN\x1b[0m"},
    {"DownMonochrome", Monochrome, styles.downStyle, "DOWN", "DOWN"},
    {"AddrRgb24", Rgb24, styles.addrStyle, " %s", "\x1b[2m %s\x1b[0m"},
    {"AddrAnsi256", Ansi256, styles.addrStyle, " %s", "\x1b[2m %s\x1b[0m"},
    {"AddrAnsi16", Ansi16, styles.addrStyle, " %s", "\x1b[2m %s\x1b[0m"},
    {"AddrMonochrome", Monochrome, styles.addrStyle, " %s", " %s"},
    {"AddrMtuFormat", Ansi256, styles.addrStyle, " %d", wrapped("2", " %d")},
    {"InfoRgb24", Rgb24, styles.infoStyle, "Veth interface", wrapped("38;5;33", "Veth interface")},
    {"InfoAnsi256", Ansi256, styles.infoStyle, "Veth interface",
     wrapped("38;5;33", "Veth interface")},
    {"InfoAnsi16", Ansi16, styles.infoStyle, "Veth interface", wrapped("94", "Veth interface")},
    {"InfoMonochrome", Monochrome, styles.infoStyle, "Veth interface", "Veth interface"},
};
INSTANTIATE_TEST_SUITE_P(ReportStyles, StyleTextInTest, testing::ValuesIn(kReportStylesByProfile),
                         caseName);

const TextStyle kEverything = {.bold = true, .faint = true, .foreground = "63"};
const TextStyle kBoldRed = {.bold = true, .faint = false, .foreground = "red"};

const StylingCase kParameters[] = {
    {"AllAttributesAnsi256", Ansi256, kEverything, "x", wrapped("1;2;38;5;63", "x")},
    {"AllAttributesAnsi16", Ansi16, kEverything, "x", wrapped("1;2;94", "x")},
    {"AllAttributesMonochrome", Monochrome, kEverything, "x", "x"},
    {"NoAttributes", Ansi256, TextStyle{}, "x", "x"},
    {"NonNumericColourKeepsBold", Ansi256, kBoldRed, "x", wrapped("1", "x")},
    {"NonNumericColourAlone",
     Rgb24,
     {.bold = false, .faint = false, .foreground = "red"},
     "x",
     "x"},
    {"TrailingJunkIsNoColour",
     Ansi256,
     {.bold = false, .faint = false, .foreground = "63a"},
     "x",
     "x"},
    {"SignedIsNoColour",
     Ansi256,
     {.bold = false, .faint = true, .foreground = "-5"},
     "x",
     wrapped("2", "x")},
    {"SpaceIsNoColour", Ansi256, {.bold = false, .faint = false, .foreground = " 63"}, "x", "x"},
    {"AbovePaletteIsNoColour",
     Ansi256,
     {.bold = false, .faint = false, .foreground = "256"},
     "x",
     "x"},
    {"HugeNumberIsNoColour",
     Ansi16,
     {.bold = true, .faint = false, .foreground = "99999999999999999999"},
     "x",
     wrapped("1", "x")},
    {"TopOfPalette",
     Ansi256,
     {.bold = false, .faint = false, .foreground = "255"},
     "x",
     wrapped("38;5;255", "x")},
    {"FirstCubeEntryAnsi256",
     Ansi256,
     {.bold = false, .faint = false, .foreground = "16"},
     "x",
     wrapped("38;5;16", "x")},
    {"FirstCubeEntryAnsi16",
     Ansi16,
     {.bold = false, .faint = false, .foreground = "16"},
     "x",
     wrapped("30", "x")},
};
INSTANTIATE_TEST_SUITE_P(Parameters, StyleTextInTest, testing::ValuesIn(kParameters), caseName);

const StylingCase kTextShapes[] = {
    {"EmptyTextAnsi256", Ansi256, styles.headerStyle, "", sgr("1;38;5;63") + kReset},
    {"EmptyTextMonochrome", Monochrome, styles.headerStyle, "", ""},
    {"TabInsideStyledSpan", Ansi256, styles.infoStyle, "a\tb", wrapped("38;5;33", "a    b")},
    {"TabMonochrome", Monochrome, styles.infoStyle, "\t", "    "},
    {"PercentAndControlBytesPassThrough", Ansi16, styles.addrStyle, "%%\x01\r%s",
     wrapped("2", "%%\x01\r%s")},
    {"CrLfBecomesLf", Ansi256, styles.upStyle, "UP\r\nUP",
     wrapped("38;5;42", "UP") + "\n" + wrapped("38;5;42", "UP")},
    {"CrLfMonochrome", Monochrome, styles.upStyle, "a\r\nb", "a\nb"},
    {"TabThenCrLf", Monochrome, styles.upStyle, "\t\r\n\t", "    \n    "},
    {"ShorterLinesPaddedOutsideSpan", Ansi16, styles.infoStyle, "ab\nabcd\n",
     wrapped("94", "ab") + "  \n" + wrapped("94", "abcd") + "\n" + wrapped("94", "") + "    "},
    {"PaddingMonochrome", Monochrome, styles.infoStyle, "abc\n\na", "abc\n   \na  "},
    {"PaddingAfterTabExpansion", Monochrome, styles.infoStyle, "\t\nabcdef", "      \nabcdef"},
    {"PaddingCountsCodePoints", Monochrome, styles.infoStyle, "\u2014\u2014\nabc",
     "\u2014\u2014 \nabc"},
    {"PaddingWithWideLineInUtf8", Ansi256, styles.ipStyle, "\u00e9t\u00e9\nab",
     wrapped("38;5;203", "\u00e9t\u00e9") + "\n" + wrapped("38;5;203", "ab") + " "},
    {"PaddingIgnoresSequencesInText", Monochrome, styles.infoStyle, "\x1b[1mab\x1b[0m\nabc",
     "\x1b[1mab\x1b[0m \nabc"},
    {"SingleLineNotPadded", Monochrome, styles.infoStyle, "a ", "a "},
    {"LoneLineFeed", Ansi256, styles.upStyle, "\n",
     sgr("38;5;42") + kReset + "\n" + sgr("38;5;42") + kReset},
};
INSTANTIATE_TEST_SUITE_P(TextShapes, StyleTextInTest, testing::ValuesIn(kTextShapes), caseName);

std::string basicColorParameter(int basic) {
  return std::to_string(basic < 8 ? 30 + basic : 90 + (basic - 8));
}

TEST(StyleTextInLowIndexTest, BasicColoursUseTheirOwnParameterInEveryColourProfile) {
  const std::string expected[16] = {"30", "31", "32", "33", "34", "35", "36", "37",
                                    "90", "91", "92", "93", "94", "95", "96", "97"};
  for (int index = 0; index < 16; ++index) {
    const TextStyle style = {.bold = false, .faint = false, .foreground = std::to_string(index)};
    for (ColorProfile profile : {Rgb24, Ansi256, Ansi16}) {
      SCOPED_TRACE(testing::Message() << "index " << index << " profile " << int(profile));
      EXPECT_EQ(styleTextIn(profile, style, "x"), wrapped(expected[index], "x"));
    }
  }
}

TEST(StyleTextInAnsi16Test, UpperPaletteReducesToOneBasicParameter) {
  for (int index = 16; index < 256; ++index) {
    const TextStyle style = {.bold = false, .faint = false, .foreground = std::to_string(index)};
    SCOPED_TRACE(index);
    EXPECT_EQ(styleTextIn(Ansi16, style, "x"),
              wrapped(basicColorParameter(nearestBasicColor(index)), "x"));
  }
}

TEST(StyleTextInMonochromeTest, NeverWritesAnEscape) {
  const std::string text = "a\tb\r\nc\n\nd";
  for (const TextStyle* style :
       {&styles.headerStyle, &styles.ipStyle, &styles.upStyle, &styles.downStyle, &styles.addrStyle,
        &styles.infoStyle, &kEverything}) {
    EXPECT_EQ(styleTextIn(Monochrome, *style, text).find('\x1b'), std::string::npos);
  }
}

TEST(StyleTextTest, UsesTheRunsProfile) {
  for (const char* text : {"eth0", "", "a\tb", "x\ny z"}) {
    EXPECT_EQ(styleText(styles.headerStyle, text),
              styleTextIn(currentColorProfile(), styles.headerStyle, text));
  }
}

}  // namespace
}  // namespace vethdiag
