// SPDX-License-Identifier: Apache-2.0
#include "report/text_forms.h"

#include <array>
#include <utility>

#include "netstate/queries/address_sizes.h"

namespace vethdiag {

namespace {

// Forms the report's texts for addresses, prefixes and errors, and fills placeholders. ipv4Text
// chooses the form by byte count, and 16 bytes go through the mapped test to either dotted decimal
// or the IPv6 form. isIpv4Mapped and ipv6Text read sixteen bytes without checking, so that size
// test must come before them.
constexpr char kHexDigits[] = "0123456789abcdef";

// Where the IPv4 address sits in an IPv4-mapped IPv6 address.
constexpr std::size_t kMappedIpv4Offset = kIpv6AddressSize - kIpv4AddressSize;

// Dotted decimal, the IPv4 form.
std::string dottedDecimalText(Bytes four) {
  std::string text;
  for (std::size_t i = 0; i < four.size(); ++i) {
    if (i) text += '.';
    text += std::to_string(four[i]);
  }
  return text;
}

// Ten zero bytes, two of 0xff, then the IPv4 address.
bool isIpv4Mapped(Bytes sixteen) {
  // The offset is 16 - 4 = 12, so the loop covers bytes 0 to 9 and the return tests bytes 10 and
  // 11.
  for (std::size_t i = 0; i < kMappedIpv4Offset - 2; ++i) {
    if (sixteen[i] != 0) return false;
  }
  return sixteen[kMappedIpv4Offset - 2] == 0xff && sixteen[kMappedIpv4Offset - 1] == 0xff;
}

// The longest run of two or more zero groups, first one on a tie; {-1, 0} if none.
std::pair<int, int> longestZeroRun(const std::array<std::uint16_t, 8>& groups) {
  std::pair<int, int> best{-1, 0};
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // The strict comparison keeps the first of equal runs: groups 2001:db8:0:0:1:0:0:1 give {2,
    // 2}, not {5, 2}. A lone zero group is not taken, as RFC 5952 requires.
    if (j - i > best.second && j - i >= 2) best = {i, j - i};
    // On a non-zero group j equals i, so the step of one is what keeps the loop moving.
    i = j > i ? j : i + 1;
  }
  return best;
}

// A 16-bit group in lower-case hexadecimal without leading zeros.
void appendHexGroup(std::string& out, std::uint16_t group) {
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned digit = (group >> shift) & 0xf;
    // The last digit is written even when zero, so group 0 gives "0" while 0x0db8 gives "db8".
    started = started || digit != 0 || shift == 0;
    if (started) out += kHexDigits[digit];
  }
}

std::string ipv6Text(Bytes sixteen) {
  std::array<std::uint16_t, 8> groups{};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // Groups are in network byte order: 0x20, 0x01 becomes 0x2001.
    groups[i] = static_cast<std::uint16_t>(sixteen[2 * i] << 8 | sixteen[2 * i + 1]);
  }
  const auto [runStart, runLength] = longestZeroRun(groups);
  std::string text;
  for (int i = 0; i < 8; ++i) {
    if (i == runStart) {
      text += "::";
      // The loop's own increment adds the last step: a run at 2 of length 2 sets i to 3, and the
      // next group is 4. Without a run, runStart is -1 and never matches.
      i += runLength - 1;
      continue;
    }
    // No colon is added after "::", which already separates the groups.
    if (!text.empty() && text.back() != ':') text += ':';
    appendHexGroup(text, groups[i]);
  }
  return text;
}

}  // namespace

void appendHexByte(std::string& out, std::uint8_t byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xf];
}

std::string hardwareAddressText(Bytes bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ':';
    appendHexByte(text, bytes[i]);
  }
  return text;
}

std::string ipv4Text(Bytes bytes) {
  if (bytes.empty()) return "<nil>";
  if (bytes.size() == kIpv4AddressSize) return dottedDecimalText(bytes);
  if (bytes.size() == kIpv6AddressSize) {
    return isIpv4Mapped(bytes) ? dottedDecimalText(bytes.subspan(kMappedIpv4Offset))
                               : ipv6Text(bytes);
  }
  std::string text = "?";
  for (const auto byte : bytes) appendHexByte(text, byte);
  return text;
}

std::string ipv4Text(const std::vector<std::uint8_t>& bytes) { return ipv4Text(Bytes(bytes)); }

std::string prefixText(const std::optional<std::vector<std::uint8_t>>& address,
                       std::optional<std::uint8_t> prefixLength) {
  if (!address || !prefixLength) return "<nil>";
  return ipv4Text(*address) + "/" + std::to_string(*prefixLength);
}

std::string errorText(const QueryError& error) { return error.text(); }

std::string errorText(int errorNumber) { return errnoText(errorNumber); }

std::string substitute(std::string format, std::string_view placeholder, std::string_view value) {
  // The search is not repeated, so a placeholder inside the value stays as text; a format without
  // one comes back unchanged.
  const auto at = format.find(placeholder);
  if (at != std::string::npos) format.replace(at, placeholder.size(), value);
  return format;
}

}  // namespace vethdiag
