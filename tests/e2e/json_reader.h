// SPDX-License-Identifier: Apache-2.0
// Just enough JSON to read what `ip -j` prints: objects, arrays, strings,
// numbers and the three literals. Used by tests that compute their
// expectations from the kernel's own view of a world.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vethdiag::e2e {

struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  std::string text;  // a string's bytes, a number's digits, "true" or "false"
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The member of an object with this name, or null when there is none.
  const JsonValue* member(std::string_view name) const;
  std::optional<std::int64_t> integer() const;
  bool containsString(std::string_view wanted) const;  // of an array
};

// Reads a sequence of JSON values separated by white space, as several
// `ip -j` commands print one after the other. Nothing on malformed input.
std::optional<std::vector<JsonValue>> readJsonValues(std::string_view text);

}  // namespace vethdiag::e2e
