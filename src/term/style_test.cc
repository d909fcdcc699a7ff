// SPDX-License-Identifier: Apache-2.0
#include "term/style.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vethdiag {
namespace {

using enum ColorProfile;

// One style of each shape: bold with a colour, colour alone, faint alone.
constexpr struct {
  TextStyle headerStyle = {.bold = true, .foreground = "63"};
  TextStyle ipStyle = {.foreground = "203"};
  TextStyle upStyle = {.foreground = "42"};
  TextStyle downStyle = {.foreground = "196"};
  TextStyle addrStyle = {.faint = true, .foreground = {}};
  TextStyle infoStyle = {.foreground = "33"};
} styles;

struct StylingCase {
  const char* name;
  ColorProfile profile;
  TextStyle style;
  std::string text;
  std::string expected;
};

void PrintTo(const StylingCase& c, std::ostream* out) { *out << c.name; }

class StyleTextTest : public testing::TestWithParam<StylingCase> {};

TEST_P(StyleTextTest, GivesExpectedBytes) {
  const StylingCase& c = GetParam();
  EXPECT_EQ(styleText(c.profile, c.style, c.text), c.expected);
}

std::string caseName(const testing::TestParamInfo<StylingCase>& info) { return info.param.name; }

const TextStyle kEverything = {.bold = true, .faint = true, .foreground = "63"};
const TextStyle kBoldRed = {.bold = true, .faint = false, .foreground = "red"};

const StylingCase kParameters[] = {
    {"AllAttributesAnsi256", Ansi256, kEverything, "x", "\x1b[1;2;38;5;63mx\x1b[0m"},
    {"AllAttributesAnsi16", Ansi16, kEverything, "x", "\x1b[1;2;94mx\x1b[0m"},
    {"AllAttributesMonochrome", Monochrome, kEverything, "x", "x"},
    {"NoAttributes", Ansi256, TextStyle{}, "x", "x"},
    {"NonNumericColourKeepsBold", Ansi256, kBoldRed, "x", "\x1b[1mx\x1b[0m"},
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
     "\x1b[2mx\x1b[0m"},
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
     "\x1b[1mx\x1b[0m"},
    {"LeadingZerosNameTheSameEntry",
     Ansi256,
     {.bold = false, .faint = false, .foreground = "0063"},
     "x",
     "\x1b[38;5;63mx\x1b[0m"},
    {"TopOfPalette",
     Ansi256,
     {.bold = false, .faint = false, .foreground = "255"},
     "x",
     "\x1b[38;5;255mx\x1b[0m"},
    {"FirstCubeEntryAnsi256",
     Ansi256,
     {.bold = false, .faint = false, .foreground = "16"},
     "x",
     "\x1b[38;5;16mx\x1b[0m"},
    {"FirstCubeEntryAnsi16",
     Ansi16,
     {.bold = false, .faint = false, .foreground = "16"},
     "x",
     "\x1b[30mx\x1b[0m"},
};
INSTANTIATE_TEST_SUITE_P(Parameters, StyleTextTest, testing::ValuesIn(kParameters), caseName);

const StylingCase kTextShapes[] = {
    {"EmptyTextAnsi256", Ansi256, styles.headerStyle, "", "\x1b[1;38;5;63m\x1b[0m"},
    {"EmptyTextMonochrome", Monochrome, styles.headerStyle, "", ""},
    {"TabInsideStyledSpan", Ansi256, styles.infoStyle, "a\tb", "\x1b[38;5;33ma    b\x1b[0m"},
    {"TabMonochrome", Monochrome, styles.infoStyle, "\t", "    "},
    {"PercentAndControlBytesPassThrough", Ansi16, styles.addrStyle, "%%\x01\r%s",
     "\x1b[2m%%\x01\r%s\x1b[0m"},
    {"CrLfBecomesLf", Ansi256, styles.upStyle, "UP\r\nUP",
     "\x1b[38;5;42mUP\x1b[0m\n\x1b[38;5;42mUP\x1b[0m"},
    {"CrLfMonochrome", Monochrome, styles.upStyle, "a\r\nb", "a\nb"},
    {"TabThenCrLf", Monochrome, styles.upStyle, "\t\r\n\t", "    \n    "},
    {"ShorterLinesPaddedOutsideSpan", Ansi16, styles.infoStyle, "ab\nabcd\n",
     "\x1b[94mab\x1b[0m  \n\x1b[94mabcd\x1b[0m\n\x1b[94m\x1b[0m    "},
    {"PaddingMonochrome", Monochrome, styles.infoStyle, "abc\n\na", "abc\n   \na  "},
    {"PaddingAfterTabExpansion", Monochrome, styles.infoStyle, "\t\nabcdef", "      \nabcdef"},
    {"PaddingCountsCodePoints", Monochrome, styles.infoStyle, "\u2014\u2014\nabc",
     "\u2014\u2014 \nabc"},
    {"PaddingWithWideLineInUtf8", Ansi256, styles.ipStyle, "\u00e9t\u00e9\nab",
     "\x1b[38;5;203m\u00e9t\u00e9\x1b[0m\n\x1b[38;5;203mab\x1b[0m "},
    {"PaddingIgnoresSequencesInText", Monochrome, styles.infoStyle, "\x1b[1mab\x1b[0m\nabc",
     "\x1b[1mab\x1b[0m \nabc"},
    {"SingleLineNotPadded", Monochrome, styles.infoStyle, "a ", "a "},
    {"LoneLineFeed", Ansi256, styles.upStyle, "\n", "\x1b[38;5;42m\x1b[0m\n\x1b[38;5;42m\x1b[0m"},
};
INSTANTIATE_TEST_SUITE_P(TextShapes, StyleTextTest, testing::ValuesIn(kTextShapes), caseName);

TEST(StyleTextLowIndexTest, BasicColoursUseTheirOwnParameterInEveryColourProfile) {
  const std::string expected[16] = {
      "\x1b[30mx\x1b[0m", "\x1b[31mx\x1b[0m", "\x1b[32mx\x1b[0m", "\x1b[33mx\x1b[0m",
      "\x1b[34mx\x1b[0m", "\x1b[35mx\x1b[0m", "\x1b[36mx\x1b[0m", "\x1b[37mx\x1b[0m",
      "\x1b[90mx\x1b[0m", "\x1b[91mx\x1b[0m", "\x1b[92mx\x1b[0m", "\x1b[93mx\x1b[0m",
      "\x1b[94mx\x1b[0m", "\x1b[95mx\x1b[0m", "\x1b[96mx\x1b[0m", "\x1b[97mx\x1b[0m"};
  for (int index = 0; index < 16; ++index) {
    const std::string colour = std::to_string(index);
    const TextStyle style = {.bold = false, .faint = false, .foreground = colour};
    for (ColorProfile profile : {Rgb24, Ansi256, Ansi16}) {
      SCOPED_TRACE(testing::Message() << "index " << index << " profile " << int(profile));
      EXPECT_EQ(styleText(profile, style, "x"), expected[index]);
    }
  }
}

// Palette entries that duplicate a basic colour, and the report's own
// colours, reduce to that basic colour's parameter.
const StylingCase kUpperPaletteAnsi16[] = {
    {"BlackOfTheCube", Ansi16, {.foreground = "16"}, "x", "\x1b[30mx\x1b[0m"},
    {"BlueOfTheCube", Ansi16, {.foreground = "21"}, "x", "\x1b[94mx\x1b[0m"},
    {"GreenOfTheCube", Ansi16, {.foreground = "46"}, "x", "\x1b[92mx\x1b[0m"},
    {"WhiteOfTheCube", Ansi16, {.foreground = "231"}, "x", "\x1b[97mx\x1b[0m"},
    {"HeaderColour", Ansi16, {.foreground = "63"}, "x", "\x1b[94mx\x1b[0m"},
    {"IpColour", Ansi16, {.foreground = "203"}, "x", "\x1b[91mx\x1b[0m"},
    {"UpColour", Ansi16, {.foreground = "42"}, "x", "\x1b[92mx\x1b[0m"},
    {"DownColour", Ansi16, {.foreground = "196"}, "x", "\x1b[91mx\x1b[0m"},
    {"InfoColour", Ansi16, {.foreground = "33"}, "x", "\x1b[94mx\x1b[0m"},
};
INSTANTIATE_TEST_SUITE_P(UpperPalette, StyleTextTest, testing::ValuesIn(kUpperPaletteAnsi16),
                         caseName);

TEST(StyleTextMonochromeTest, NeverWritesAnEscape) {
  const std::string text = "a\tb\r\nc\n\nd";
  for (const TextStyle* style :
       {&styles.headerStyle, &styles.ipStyle, &styles.upStyle, &styles.downStyle, &styles.addrStyle,
        &styles.infoStyle, &kEverything}) {
    EXPECT_EQ(styleText(Monochrome, *style, text).find('\x1b'), std::string::npos);
  }
}

}  // namespace
}  // namespace vethdiag
