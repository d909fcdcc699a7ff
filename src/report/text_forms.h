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

// Lower-case hex bytes joined by ":"; empty input gives an empty text.
std::string hardwareAddressText(Bytes bytes);

// Dotted decimal for 4 bytes, "<nil>" for none, RFC 5952 text for 16
// (dotted decimal when IPv4-mapped), "?" and hex for any other length.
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
