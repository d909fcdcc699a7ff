// SPDX-License-Identifier: Apache-2.0
// Text forms of the values every line of the report uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/byte_reader.h"
#include "netstate/wire/query_error.h"

namespace vethdiag {

// Two lower-case hexadecimal digits for `byte`, appended to `out`.
void appendHexByte(std::string& out, std::uint8_t byte);

// Lower-case hex bytes joined by ":"; empty input gives an empty text.
std::string hardwareAddressText(Bytes bytes);

// An address as a query returned it: the IPv4 form (dotted decimal) for 4
// bytes, "<nil>" for none, RFC 5952 text for 16 (the IPv4 form when
// IPv4-mapped), "?" and hex for any other length. Named for the IPv4
// addresses that the report asks for: the other forms show what a reply
// carried instead, never a wrong dotted decimal.
std::string ipv4Text(Bytes bytes);
std::string ipv4Text(const std::vector<std::uint8_t>& bytes);

// "address/length"; "<nil>" when either is absent.
std::string prefixText(const std::optional<std::vector<std::uint8_t>>& address,
                       std::optional<std::uint8_t> prefixLength);

std::string errorText(const QueryError& error);
std::string errorText(int errorNumber);

// Replaces the first `placeholder` in `format` with `value`.
std::string substitute(std::string format, std::string_view placeholder, std::string_view value);

}  // namespace vethdiag
