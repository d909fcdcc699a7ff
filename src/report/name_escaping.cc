// SPDX-License-Identifier: Apache-2.0
#include "report/name_escaping.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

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

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Unicode's format characters (general category Cf, as of Unicode 15):
// each is invisible or changes how the text around it shows, such as the
// zero-width space and joiners, the bidirectional marks, embeddings,
// overrides and isolates, the byte order mark and the tags.
constexpr CodePointRange kFormatCharacters[] = {
    {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},   {0x06dd, 0x06dd},
    {0x070f, 0x070f},   {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x180e, 0x180e},
    {0x200b, 0x200f},   {0x202a, 0x202e},   {0x2060, 0x2064},   {0x2066, 0x206f},
    {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd}, {0x110cd, 0x110cd},
    {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
    {0xe0020, 0xe007f},
};

bool isFormatCharacter(char32_t codePoint) {
  return std::any_of(std::begin(kFormatCharacters), std::end(kFormatCharacters),
                     [codePoint](CodePointRange range) {
                       return codePoint >= range.first && codePoint <= range.last;
                     });
}

// A C1 control (U+0080 to U+009F) or a format character: what a terminal
// obeys or hides rather than shows.
bool isHiddenOrObeyed(char32_t codePoint) {
  return codePoint <= 0x9f || isFormatCharacter(codePoint);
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
// character other than a C1 control or a format character. 0 when the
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
  constexpr char kHexDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xf];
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
