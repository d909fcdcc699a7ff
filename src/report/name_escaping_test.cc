// SPDX-License-Identifier: Apache-2.0
#include "report/name_escaping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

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

// Every byte of a format character is escaped as a C1 control's are:
// "blue" with a zero-width space cannot pass for "blue", and no override
// reverses what follows. Their neighbours are text.
TEST(DisplayName, OnATerminalFormatCharactersAreShownEscaped) {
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
  };
  for (const auto& row : cases) EXPECT_EQ(displayName(row.name, true), row.shown) << row.what;
  for (const auto& row : cases) EXPECT_EQ(displayName(row.name, false), row.name) << row.what;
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
