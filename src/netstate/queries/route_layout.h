// SPDX-License-Identifier: Apache-2.0
// Checks a nested attribute list against a table of the fields Linux
// defines for it. Used for the lightweight-tunnel encapsulations of a
// route, whose payloads are decoded only to be sure they are well formed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "bytes/byte_reader.h"
#include "netstate/wire/query_error.h"

namespace vethdiag {

struct FieldRule;
struct AttributeLayout;

// Empty when the value follows the rule, else a ProtocolError naming the fault.
using FieldCheck = QueryError (*)(Bytes value, const FieldRule& rule);

struct FieldRule {
  std::uint16_t type = 0;
  const char* name = "";  // how failure texts call the field
  FieldCheck check = nullptr;
  std::size_t width = 0;                    // for checkFixedWidth
  const AttributeLayout* nested = nullptr;  // for checkNestedLayout
};

// Types that no rule names are passed over: kernels newer than these tables
// add attributes, and an unknown one is no fault of the payload.
struct AttributeLayout {
  const char* name = "";
  std::span<const FieldRule> fields;
  std::optional<std::uint16_t> requiredType;  // a field the kernel always sends
};

QueryError checkLayout(Bytes bytes, const AttributeLayout& layout);

// A value of exactly rule.width bytes.
QueryError checkFixedWidth(Bytes value, const FieldRule& rule);
// A text with its terminating zero byte as the last byte.
QueryError checkTerminatedString(Bytes value, const FieldRule& rule);
// A further attribute list, checked against *rule.nested.
QueryError checkNestedLayout(Bytes value, const FieldRule& rule);

}  // namespace vethdiag
