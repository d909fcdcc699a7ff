// SPDX-License-Identifier: Apache-2.0
#include "report/name_escaping.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "report/escaped_code_points.h"
#include "report/text_forms.h"

namespace vethdiag {

namespace {

bool isContinuation(std::uint8_t byte) { return (byte & 0xc0) == 0x80; }

// The bounds of the second byte of a multi-byte sequence that its lead
// byte allows: they rule out overlong forms, surrogates and code points
// past U+10FFFF.
struct SecondByteRange {
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xbf;
};

SecondByteRange secondByteRange(std::uint8_t lead) {
  if (lead == 0xe0) return {0xa0, 0xbf};
  if (lead == 0xed) return {0x80, 0x9f};
  if (lead == 0xf0) return {0x90, 0xbf};
  if (lead == 0xf4) return {0x80, 0x8f};
  return {};
}

// Length of the sequence that a lead byte starts; 0 when it starts none.
std::size_t sequenceLength(std::uint8_t lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// Whether the ranges are sorted and apart, as the lookup needs them.
constexpr bool areSortedAndApart(const auto& ranges) {
  for (std::size_t i = 0; i < std::size(ranges); ++i) {
    if (ranges[i].first > ranges[i].last) return false;
    if (i > 0 && ranges[i - 1].last + 1 >= ranges[i].first) return false;
  }
  return true;
}
static_assert(areSortedAndApart(kEscapedCodePoints));

// A code point that draws nothing, hides itself or changes how the text
// around it shows (kEscapedCodePoints), found by binary search.
bool isEscapedCodePoint(char32_t codePoint) {
  const auto* range = std::lower_bound(
      std::begin(kEscapedCodePoints), std::end(kEscapedCodePoints), codePoint,
      [](CodePointRange candidate, char32_t wanted) { return candidate.last < wanted; });
  return range != std::end(kEscapedCodePoints) && codePoint >= range->first;
}

// A C1 control (U+0080 to U+009F) or a code point of kEscapedCodePoints:
// what a terminal obeys or hides rather than shows.
bool isHiddenOrObeyed(char32_t codePoint) {
  return codePoint <= 0x9f || isEscapedCodePoint(codePoint);
}

// The code point of a valid sequence of `length` bytes.
char32_t codePointOf(std::string_view sequence, std::size_t length) {
  const auto lead = static_cast<std::uint8_t>(sequence[0]);
  char32_t codePoint = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    codePoint = codePoint << 6 | (static_cast<std::uint8_t>(sequence[i]) & 0x3f);
  }
  return codePoint;
}

// Length of a valid UTF-8 sequence at the start of `text` that a terminal
// shows as text: printable ASCII other than the backslash, or a multi-byte
// character that is no C1 control and not in kEscapedCodePoints. 0 when the
// first byte must be escaped.
std::size_t shownSequenceLength(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7f && lead != '\\' ? 1 : 0;
  const std::size_t length = sequenceLength(lead);
  if (length == 0 || text.size() < length) return 0;
  const SecondByteRange range = secondByteRange(lead);
  if (byte(1) < range.low || byte(1) > range.high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!isContinuation(byte(i))) return 0;
  }
  return isHiddenOrObeyed(codePointOf(text, length)) ? 0 : length;
}

// A byte that is not shown as text: \xHH, and the backslash doubled so
// that the escaped text cannot be mistaken.
void appendEscapedByte(std::string& out, std::uint8_t byte) {
  if (byte == '\\') {
    out += "\\\\";
    return;
  }
  out += "\\x";
  appendHexByte(out, byte);
}

}  // namespace

std::string displayName(std::string_view name, bool escape) {
  if (!escape) return std::string(name);
  std::string text;
  std::size_t at = 0;
  while (at < name.size()) {
    const std::size_t length = shownSequenceLength(name.substr(at));
    if (length > 0) {
      text.append(name.substr(at, length));
      at += length;
    } else {
      appendEscapedByte(text, static_cast<std::uint8_t>(name[at++]));
    }
  }
  return text;
}

}  // namespace vethdiag
