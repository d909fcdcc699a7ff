// SPDX-License-Identifier: Apache-2.0
#include "term/style.h"

#include <gtest/gtest.h>

#include <string>

#include "support/named_rows.h"

namespace vethdiag {
namespace {

using test::PrintTo;

using enum ColorProfile;

// One style of each shape: bold with a colour, colour alone, faint alone.
constexpr struct {
  // The one style here with two attributes, so its parameters are joined by a semicolon: 1;38;5;63
  // in Ansi256.
  TextStyle headerStyle = {.bold = true, .foreground = "63"};
  TextStyle ipStyle = {.foreground = "203"};
  TextStyle upStyle = {.foreground = "42"};
  TextStyle downStyle = {.foreground = "196"};
  // An empty foreground means no colour, so this style opens with the faint parameter alone,
  // "\x1b[2m".
  TextStyle addrStyle = {.faint = true, .foreground = {}};
  TextStyle infoStyle = {.foreground = "33"};
} styles;

// One row of the tables below. `style` holds its foreground as a view, so a row must name a string
// that outlives the test; the literals used here do. `name` feeds the test's name, which
// GoogleTest requires to be unique within a table and made of letters, digits and underscores.
struct StylingCase {
  const char* name;
  ColorProfile profile;
  TextStyle style;
  std::string text;
  std::string expected;
};

// Shared by three tables, each instantiated under a prefix of its own; GoogleTest needs the
// prefixes to differ to keep the tests apart.
class StyleTextTest : public testing::TestWithParam<StylingCase> {};

// Compares the whole string, so a row pins the order of the parameters, the place of the reset and
// the padding, not just the presence of a colour.
TEST_P(StyleTextTest, GivesExpectedBytes) {
  const StylingCase& c = GetParam();
  EXPECT_EQ(styleText(c.profile, c.style, c.text), c.expected);
}

// With everything set, the order of the parameters shows: bold, faint, then the colour, as in
// 1;2;38;5;63.
const TextStyle kEverything = {.bold = true, .faint = true, .foreground = "63"};
// A foreground that is no decimal index. It drops out by itself and leaves bold in force, so the
// text opens with "\x1b[1m".
const TextStyle kBoldRed = {.bold = true, .faint = false, .foreground = "red"};

// What counts as a colour and what is written for it. The whole foreground must be decimal digits
// with a value of at most 255: "0063" is entry 63, while "63a", " 63", "-5" and "256" give no
// colour. When no attribute is left, the text comes back bare, without even a reset. In the
// literals, the `[` after `\x1b` ends the hex escape, which would otherwise swallow any hex digits
// that followed.
const StylingCase kParameters[] = {
    {.name = "AllAttributesAnsi256",
     .profile = Ansi256,
     .style = kEverything,
     .text = "x",
     .expected = "\x1b[1;2;38;5;63mx\x1b[0m"},
    {.name = "AllAttributesAnsi16",
     .profile = Ansi16,
     .style = kEverything,
     .text = "x",
     .expected = "\x1b[1;2;94mx\x1b[0m"},
    {.name = "AllAttributesMonochrome",
     .profile = Monochrome,
     .style = kEverything,
     .text = "x",
     .expected = "x"},
    {.name = "NoAttributes",
     .profile = Ansi256,
     .style = TextStyle{},
     .text = "x",
     .expected = "x"},
    {.name = "NonNumericColourKeepsBold",
     .profile = Ansi256,
     .style = kBoldRed,
     .text = "x",
     .expected = "\x1b[1mx\x1b[0m"},
    {.name = "NonNumericColourAlone",
     .profile = Rgb24,
     .style = {.bold = false, .faint = false, .foreground = "red"},
     .text = "x",
     .expected = "x"},
    {.name = "TrailingJunkIsNoColour",
     .profile = Ansi256,
     .style = {.bold = false, .faint = false, .foreground = "63a"},
     .text = "x",
     .expected = "x"},
    {.name = "SignedIsNoColour",
     .profile = Ansi256,
     .style = {.bold = false, .faint = true, .foreground = "-5"},
     .text = "x",
     .expected = "\x1b[2mx\x1b[0m"},
    {.name = "SpaceIsNoColour",
     .profile = Ansi256,
     .style = {.bold = false, .faint = false, .foreground = " 63"},
     .text = "x",
     .expected = "x"},
    {.name = "AbovePaletteIsNoColour",
     .profile = Ansi256,
     .style = {.bold = false, .faint = false, .foreground = "256"},
     .text = "x",
     .expected = "x"},
    {.name = "HugeNumberIsNoColour",
     .profile = Ansi16,
     .style = {.bold = true, .faint = false, .foreground = "99999999999999999999"},
     .text = "x",
     .expected = "\x1b[1mx\x1b[0m"},
    {.name = "LeadingZerosNameTheSameEntry",
     .profile = Ansi256,
     .style = {.bold = false, .faint = false, .foreground = "0063"},
     .text = "x",
     .expected = "\x1b[38;5;63mx\x1b[0m"},
    {.name = "TopOfPalette",
     .profile = Ansi256,
     .style = {.bold = false, .faint = false, .foreground = "255"},
     .text = "x",
     .expected = "\x1b[38;5;255mx\x1b[0m"},
    {.name = "FirstCubeEntryAnsi256",
     .profile = Ansi256,
     .style = {.bold = false, .faint = false, .foreground = "16"},
     .text = "x",
     .expected = "\x1b[38;5;16mx\x1b[0m"},
    {.name = "FirstCubeEntryAnsi16",
     .profile = Ansi16,
     .style = {.bold = false, .faint = false, .foreground = "16"},
     .text = "x",
     .expected = "\x1b[30mx\x1b[0m"},
};
// ValuesIn copies the rows, and rowName is called for each row to make the last part of its test's
// name.
INSTANTIATE_TEST_SUITE_P(Parameters, StyleTextTest, testing::ValuesIn(kParameters), test::rowName);

const StylingCase kTextShapes[] = {
    {.name = "EmptyTextAnsi256",
     .profile = Ansi256,
     .style = styles.headerStyle,
     .text = "",
     .expected = "\x1b[1;38;5;63m\x1b[0m"},
    {.name = "EmptyTextMonochrome",
     .profile = Monochrome,
     .style = styles.headerStyle,
     .text = "",
     .expected = ""},
    {.name = "TabInsideStyledSpan",
     .profile = Ansi256,
     .style = styles.infoStyle,
     .text = "a\tb",
     .expected = "\x1b[38;5;33ma    b\x1b[0m"},
    {.name = "TabMonochrome",
     .profile = Monochrome,
     .style = styles.infoStyle,
     .text = "\t",
     .expected = "    "},
    {.name = "PercentAndControlBytesPassThrough",
     .profile = Ansi16,
     .style = styles.addrStyle,
     .text = "%%\x01\r%s",
     .expected = "\x1b[2m%%\x01\r%s\x1b[0m"},
    {.name = "CrLfBecomesLf",
     .profile = Ansi256,
     .style = styles.upStyle,
     .text = "UP\r\nUP",
     .expected = "\x1b[38;5;42mUP\x1b[0m\n\x1b[38;5;42mUP\x1b[0m"},
    {.name = "CrLfMonochrome",
     .profile = Monochrome,
     .style = styles.upStyle,
     .text = "a\r\nb",
     .expected = "a\nb"},
    {.name = "TabThenCrLf",
     .profile = Monochrome,
     .style = styles.upStyle,
     .text = "\t\r\n\t",
     .expected = "    \n    "},
    {.name = "ShorterLinesPaddedOutsideSpan",
     .profile = Ansi16,
     .style = styles.infoStyle,
     .text = "ab\nabcd\n",
     .expected = "\x1b[94mab\x1b[0m  \n\x1b[94mabcd\x1b[0m\n\x1b[94m\x1b[0m    "},
    {.name = "PaddingMonochrome",
     .profile = Monochrome,
     .style = styles.infoStyle,
     .text = "abc\n\na",
     .expected = "abc\n   \na  "},
    {.name = "PaddingAfterTabExpansion",
     .profile = Monochrome,
     .style = styles.infoStyle,
     .text = "\t\nabcdef",
     .expected = "      \nabcdef"},
    {.name = "PaddingCountsCodePoints",
     .profile = Monochrome,
     .style = styles.infoStyle,
     .text = "\u2014\u2014\nabc",
     .expected = "\u2014\u2014 \nabc"},
    {.name = "PaddingWithWideLineInUtf8",
     .profile = Ansi256,
     .style = styles.ipStyle,
     .text = "\u00e9t\u00e9\nab",
     .expected = "\x1b[38;5;203m\u00e9t\u00e9\x1b[0m\n\x1b[38;5;203mab\x1b[0m "},
    {.name = "PaddingIgnoresSequencesInText",
     .profile = Monochrome,
     .style = styles.infoStyle,
     .text = "\x1b[1mab\x1b[0m\nabc",
     .expected = "\x1b[1mab\x1b[0m \nabc"},
    {.name = "SingleLineNotPadded",
     .profile = Monochrome,
     .style = styles.infoStyle,
     .text = "a ",
     .expected = "a "},
    {.name = "LoneLineFeed",
     .profile = Ansi256,
     .style = styles.upStyle,
     .text = "\n",
     .expected = "\x1b[38;5;42m\x1b[0m\n\x1b[38;5;42m\x1b[0m"},
};
INSTANTIATE_TEST_SUITE_P(TextShapes, StyleTextTest, testing::ValuesIn(kTextShapes), test::rowName);

// Entries 0 to 7 are written as 30 plus the index and 8 to 15 as 90 plus the index less 8, so 12
// gives 94. Ansi256 and Rgb24 use this short form too, not 38;5;12.
TEST(StyleTextLowIndexTest, BasicColoursUseTheirOwnParameterInEveryColourProfile) {
  // The position in the array is the palette index, so the order of the entries matters.
  const std::string expected[16] = {
      "\x1b[30mx\x1b[0m", "\x1b[31mx\x1b[0m", "\x1b[32mx\x1b[0m", "\x1b[33mx\x1b[0m",
      "\x1b[34mx\x1b[0m", "\x1b[35mx\x1b[0m", "\x1b[36mx\x1b[0m", "\x1b[37mx\x1b[0m",
      "\x1b[90mx\x1b[0m", "\x1b[91mx\x1b[0m", "\x1b[92mx\x1b[0m", "\x1b[93mx\x1b[0m",
      "\x1b[94mx\x1b[0m", "\x1b[95mx\x1b[0m", "\x1b[96mx\x1b[0m", "\x1b[97mx\x1b[0m"};
  for (int index = 0; index < 16; ++index) {
    // Must be a named string that lives as long as `style`, whose foreground is only a view; a
    // view of the temporary from to_string would dangle.
    const std::string colour = std::to_string(index);
    const TextStyle style = {.bold = false, .faint = false, .foreground = colour};
    // Monochrome is left out because it writes no colour parameter to compare.
    for (ColorProfile profile : {Rgb24, Ansi256, Ansi16}) {
      // Every pass runs the same assertion, so a failure needs the index and the profile to tell
      // which one it was.
      SCOPED_TRACE(testing::Message() << "index " << index << " profile " << int(profile));
      EXPECT_EQ(styleText(profile, style, "x"), expected[index]);
    }
  }
}

// Palette entries that duplicate a basic colour, and the report's own
// colours, reduce to that basic colour's parameter.
const StylingCase kUpperPaletteAnsi16[] = {
    {.name = "BlackOfTheCube",
     .profile = Ansi16,
     .style = {.foreground = "16"},
     .text = "x",
     .expected = "\x1b[30mx\x1b[0m"},
    {.name = "BlueOfTheCube",
     .profile = Ansi16,
     .style = {.foreground = "21"},
     .text = "x",
     .expected = "\x1b[94mx\x1b[0m"},
    {.name = "GreenOfTheCube",
     .profile = Ansi16,
     .style = {.foreground = "46"},
     .text = "x",
     .expected = "\x1b[92mx\x1b[0m"},
    {.name = "WhiteOfTheCube",
     .profile = Ansi16,
     .style = {.foreground = "231"},
     .text = "x",
     .expected = "\x1b[97mx\x1b[0m"},
    {.name = "HeaderColour",
     .profile = Ansi16,
     .style = {.foreground = "63"},
     .text = "x",
     .expected = "\x1b[94mx\x1b[0m"},
    {.name = "IpColour",
     .profile = Ansi16,
     .style = {.foreground = "203"},
     .text = "x",
     .expected = "\x1b[91mx\x1b[0m"},
    {.name = "UpColour",
     .profile = Ansi16,
     .style = {.foreground = "42"},
     .text = "x",
     .expected = "\x1b[92mx\x1b[0m"},
    {.name = "DownColour",
     .profile = Ansi16,
     .style = {.foreground = "196"},
     .text = "x",
     .expected = "\x1b[91mx\x1b[0m"},
    {.name = "InfoColour",
     .profile = Ansi16,
     .style = {.foreground = "33"},
     .text = "x",
     .expected = "\x1b[94mx\x1b[0m"},
};
// A cube entry is 16 + 36 * red + 6 * green + blue, each level from 0 to 5. So 63 is red 1, green
// 1, blue 5 and is expected as 94, the same as the pure blue 21; 42 is red 0, green 4, blue 2 and
// is expected as 92, like the pure green 46.
INSTANTIATE_TEST_SUITE_P(UpperPalette, StyleTextTest, testing::ValuesIn(kUpperPaletteAnsi16),
                         test::rowName);

// The text holds a tab, a CRLF and an empty line, so expansion, line splitting and padding all
// run. It must hold no escape byte itself: Monochrome passes sequences in the text through, and
// the search would then find the input's own.
TEST(StyleTextMonochromeTest, NeverWritesAnEscape) {
  const std::string text = "a\tb\r\nc\n\nd";
  // kEverything adds bold, faint and a colour together, a combination that none of the other
  // styles has.
  for (const TextStyle* style :
       {&styles.headerStyle, &styles.ipStyle, &styles.upStyle, &styles.downStyle, &styles.addrStyle,
        &styles.infoStyle, &kEverything}) {
    // Looks for the escape byte only; the exact Monochrome bytes are pinned by rows of the tables
    // above.
    EXPECT_EQ(styleText(Monochrome, *style, text).find('\x1b'), std::string::npos);
  }
}

}  // namespace
}  // namespace vethdiag
