// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/route_layout.h"

#include <algorithm>

#include "netstate/wire/attributes.h"

namespace vethdiag {

namespace {

const FieldRule* findRule(const AttributeLayout& layout, std::uint16_t type) {
  const auto found = std::find_if(layout.fields.begin(), layout.fields.end(),
                                  [type](const FieldRule& rule) { return rule.type == type; });
  return found == layout.fields.end() ? nullptr : &*found;
}

QueryError checkRequiredField(const std::vector<Attribute>& attributes,
                              const AttributeLayout& layout) {
  if (!layout.requiredType) return {};
  const auto type = *layout.requiredType;
  const bool present = std::any_of(attributes.begin(), attributes.end(),
                                   [type](const Attribute& a) { return a.type == type; });
  if (present) return {};
  const FieldRule* rule = findRule(layout, type);
  return QueryError::protocol("decoding failed: {} without {}", layout.name,
                              rule ? rule->name : "its required field");
}

}  // namespace

QueryError checkLayout(Bytes bytes, const AttributeLayout& layout) {
  const auto attributes = parseAttributes(bytes);
  if (!attributes) {
    return QueryError::protocol("decoding failed: {} attributes are malformed", layout.name);
  }
  for (const auto& attribute : *attributes) {
    const FieldRule* rule = findRule(layout, attribute.type);
    if (!rule) continue;
    if (auto error = rule->check(attribute.value, *rule); error.failed()) return error;
  }
  return checkRequiredField(*attributes, layout);
}

QueryError checkFixedWidth(Bytes value, const FieldRule& rule) {
  if (value.size() == rule.width) return {};
  const char* format = value.size() == 1 ? "decoding failed: {} has {} byte, not {}"
                                         : "decoding failed: {} has {} bytes, not {}";
  return QueryError::protocol(format, rule.name, value.size(), rule.width);
}

QueryError checkTerminatedString(Bytes value, const FieldRule& rule) {
  if (!value.empty() && value.back() == 0) return {};
  return QueryError::protocol("decoding failed: {} is not a zero-terminated string", rule.name);
}

QueryError checkNestedLayout(Bytes value, const FieldRule& rule) {
  return checkLayout(value, *rule.nested);
}

}  // namespace vethdiag
