// SPDX-License-Identifier: Apache-2.0
#include "report/name_escaping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace vethdiag {
namespace {

TEST(DisplayName, OnAPipeNamesStayByteForByte) {
  const std::string name = "a\x1b[1m\x7f\t\x01z\xc3\xa9\x9b\\";
  EXPECT_EQ(displayName(name, false), name);
}

// On a terminal: valid UTF-8 text stays readable; every byte of a control
// (C0, DEL, C1) and every byte that is no part of valid UTF-8 becomes
// \xHH; a backslash is doubled.
TEST(DisplayName, OnATerminalNoControlSequenceGetsThrough) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"eth0", "eth0"},
      {"a\x1b[1m\x7f\t\x01z", "a\\x1b[1m\\x7f\\x09\\x01z"},
      {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x90\xa7", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x90\xa7"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},  // CSI as U+009B
      {"\x9b"
       "2J",
       "\\x9b2J"},                                                   // CSI as one byte
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},  // C1 bounds
      {"a\\x1b", "a\\\\x1b"},                                        // a backslash
      {"\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},         // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                           // a surrogate
      {"\xf4\x90\x80\x80\xf5", "\\xf4\\x90\\x80\\x80\\xf5"},         // past U+10FFFF
      {"\xe2\x80"
       "x\xe2",
       "\\xe2\\x80x\\xe2"},        // cut off
      {"\xbf\xff", "\\xbf\\xff"},  // stray bytes
      {"\xf5\x80\x80\x80z\xf6\x8f\xbf\xbf\xf7\xbf\xbf\xbfy",
       "\\xf5\\x80\\x80\\x80z\\xf6\\x8f\\xbf\\xbf\\xf7\\xbf\\xbf\\xbfy"},  // F5 to F7 lead nothing
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(displayName(name, true), shown) << shown;
}

struct ShownName {
  const char* what;
  std::string name;
  std::string shown;  // on a terminal
};

// Every byte of a code point that draws nothing or changes the text around
// it is escaped as a C1 control's are: "blue" with a zero-width space or a
// variation selector cannot pass for "blue", no override reverses what
// follows, no separator breaks the line. Their neighbours are text.
TEST(DisplayName, OnATerminalHiddenCodePointsAreShownEscaped) {
  const ShownName cases[] = {
      {.what = "U+200B", .name = "blue\xe2\x80\x8b", .shown = "blue\\xe2\\x80\\x8b"},
      {.what = "U+200F", .name = "\xe2\x80\x8f", .shown = "\\xe2\\x80\\x8f"},
      {.what = "U+200A, U+2010",
       .name = "\xe2\x80\x8a\xe2\x80\x90",
       .shown = "\xe2\x80\x8a\xe2\x80\x90"},
      {.what = "U+202A", .name = "\xe2\x80\xaa", .shown = "\\xe2\\x80\\xaa"},
      {.what = "U+202E",
       .name = "a\xe2\x80\xae"
               "cba",
       .shown = "a\\xe2\\x80\\xaecba"},
      {.what = "U+2027, U+202F",
       .name = "\xe2\x80\xa7\xe2\x80\xaf",
       .shown = "\xe2\x80\xa7\xe2\x80\xaf"},
      {.what = "U+2060", .name = "\xe2\x81\xa0", .shown = "\\xe2\\x81\\xa0"},
      {.what = "U+2064", .name = "\xe2\x81\xa4", .shown = "\\xe2\\x81\\xa4"},
      {.what = "U+2066", .name = "\xe2\x81\xa6", .shown = "\\xe2\\x81\\xa6"},
      {.what = "U+2069", .name = "\xe2\x81\xa9", .shown = "\\xe2\\x81\\xa9"},
      {.what = "U+2070", .name = "\xe2\x81\xb0", .shown = "\xe2\x81\xb0"},
      {.what = "U+FEFF", .name = "\xef\xbb\xbfns1", .shown = "\\xef\\xbb\\xbfns1"},
      {.what = "U+FEFC", .name = "\xef\xbb\xbc", .shown = "\xef\xbb\xbc"},
      {.what = "U+00AD", .name = "blue\xc2\xad", .shown = "blue\\xc2\\xad"},
      {.what = "U+00A0", .name = "\xc2\xa0", .shown = "\xc2\xa0"},
      {.what = "U+061C", .name = "\xd8\x9c", .shown = "\\xd8\\x9c"},
      {.what = "U+E0041", .name = "ns\xf3\xa0\x81\x81", .shown = "ns\\xf3\\xa0\\x81\\x81"},
      {.what = "U+FE0F", .name = "blue\xef\xb8\x8f", .shown = "blue\\xef\\xb8\\x8f"},
      {.what = "U+2065", .name = "\xe2\x81\xa5", .shown = "\\xe2\\x81\\xa5"},
      {.what = "U+2029", .name = "a\xe2\x80\xa9z", .shown = "a\\xe2\\x80\\xa9z"},
      {.what = "U+E0100", .name = "\xf3\xa0\x84\x80", .shown = "\\xf3\\xa0\\x84\\x80"},
      {.what = "U+E01EF", .name = "\xf3\xa0\x87\xaf", .shown = "\\xf3\\xa0\\x87\\xaf"},
  };
  for (const auto& row : cases) EXPECT_EQ(displayName(row.name, true), row.shown) << row.what;
  for (const auto& row : cases) EXPECT_EQ(displayName(row.name, false), row.name) << row.what;
}

std::string utf8(char32_t codePoint) {
  if (codePoint < 0x80) return std::string(1, static_cast<char>(codePoint));
  const int length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
  std::string bytes(length, '\0');
  for (int i = length - 1; i > 0; --i, codePoint >>= 6) {
    bytes[i] = static_cast<char>(0x80 | (codePoint & 0x3f));
  }
  constexpr unsigned char kLeadBits[] = {0, 0, 0xc0, 0xe0, 0xf0};
  bytes[0] = static_cast<char>(kLeadBits[length] | codePoint);
  return bytes;
}

std::string hexEscaped(const std::string& bytes) {
  std::string text;
  for (const char byte : bytes) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    const auto value = static_cast<unsigned char>(byte);
    text += {'\\', 'x', kHexDigits[value >> 4], kHexDigits[value & 0xf]};
  }
  return text;
}

// Every run of code points that a terminal is given escaped, each as long
// as it goes (Unicode 15.0: Default_Ignorable_Code_Point, the categories
// Cf, Zl and Zp): its first and last code point are escaped, the code
// points just outside it are text. A run cut short, grown, split or left
// out, or a lookup that misses the ends of one, fails here.
TEST(DisplayName, OnATerminalEveryRunOfHiddenCodePointsIsEscapedToBothEnds) {
  struct Run {
    char32_t first;
    char32_t last;
    const char* what;
  };
  constexpr Run kRuns[] = {
      {0x00ad, 0x00ad, "soft hyphen"},
      {0x034f, 0x034f, "combining grapheme joiner"},
      {0x0600, 0x0605, "Arabic number signs"},
      {0x061c, 0x061c, "Arabic letter mark"},
      {0x06dd, 0x06dd, "Arabic end of ayah"},
      {0x070f, 0x070f, "Syriac abbreviation mark"},
      {0x0890, 0x0891, "Arabic pound and piastre marks"},
      {0x08e2, 0x08e2, "Arabic disputed end of ayah"},
      {0x115f, 0x1160, "Hangul choseong and jungseong fillers"},
      {0x17b4, 0x17b5, "Khmer inherent vowels"},
      {0x180b, 0x180f, "Mongolian variation selectors, vowel separator"},
      {0x200b, 0x200f, "zero-width space, joiners, directional marks"},
      {0x2028, 0x202e, "line and paragraph separators, embeddings, overrides"},
      {0x2060, 0x206f, "word joiner, invisible operators, U+2065, isolates, deprecated"},
      {0x3164, 0x3164, "Hangul filler"},
      {0xfe00, 0xfe0f, "variation selectors 1 to 16"},
      {0xfeff, 0xfeff, "byte order mark"},
      {0xffa0, 0xffa0, "halfwidth Hangul filler"},
      {0xfff0, 0xfffb, "unassigned U+FFF0 to U+FFF8, interlinear annotation"},
      {0x110bd, 0x110bd, "Kaithi number sign"},
      {0x110cd, 0x110cd, "Kaithi number sign above"},
      {0x13430, 0x1343f, "Egyptian hieroglyph format controls"},
      {0x1bca0, 0x1bca3, "shorthand format controls"},
      {0x1d173, 0x1d17a, "musical beam and phrase controls"},
      {0xe0000, 0xe0fff, "tags, variation selectors 17 to 256, unassigned"},
  };
  for (const Run& run : kRuns) {
    for (const char32_t inside : {run.first, run.last}) {
      EXPECT_EQ(displayName(utf8(inside), true), hexEscaped(utf8(inside))) << run.what;
    }
    for (const char32_t outside : {run.first - 1, run.last + 1}) {
      EXPECT_EQ(displayName(utf8(outside), true), utf8(outside)) << run.what;
    }
  }
}

// A name is often a view of part of a longer buffer. A sequence cut off at
// the view's end is escaped even where the bytes past it would complete it,
// and nothing past the view is read: the last case lies at the very end of
// an allocation of its own, so that a read past it meets the sanitizers.
TEST(DisplayName, OnATerminalASequenceCutOffByTheViewIsEscaped) {
  const std::string buffer = "ab\xe2\x80\xa6 \xf0\x9f\x90\xa7";
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {std::string_view(buffer).substr(0, 3), "ab\\xe2"},
      {std::string_view(buffer).substr(0, 4), "ab\\xe2\\x80"},
      {std::string_view(buffer).substr(6, 3), "\\xf0\\x9f\\x90"},
      {std::string_view(buffer).substr(2, 3), "\xe2\x80\xa6"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(displayName(name, true), shown) << shown;

  const std::string_view cutOff = "x\xf0\x9f\x90";
  const auto exact = std::make_unique<char[]>(cutOff.size());
  std::copy(cutOff.begin(), cutOff.end(), exact.get());
  EXPECT_EQ(displayName(std::string_view(exact.get(), cutOff.size()), true), "x\\xf0\\x9f\\x90");
}

}  // namespace
}  // namespace vethdiag
