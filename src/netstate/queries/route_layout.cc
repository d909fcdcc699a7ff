// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/route_layout.h"

#include <algorithm>

#include "netstate/wire/attributes.h"

namespace vethdiag {

namespace {

// Runs a table-driven check over an attribute list: checkLayout walks the list, findRule picks the
// rule for an attribute's type, and that rule's function pointer judges the value. A nested list
// leads back into checkLayout with its own table. Failures return as QueryError texts naming the
// layout or field.
const FieldRule* findRule(const AttributeLayout& layout, std::uint16_t type) {
  const auto found = std::find_if(layout.fields.begin(), layout.fields.end(),
                                  [type](const FieldRule& rule) { return rule.type == type; });
  return found == layout.fields.end() ? nullptr : &*found;
}

// Call only with requiredType set, since it is dereferenced; checkLayout ensures this by starting
// requiredSeen as true otherwise.
QueryError missingRequiredField(const AttributeLayout& layout) {
  const FieldRule* rule = findRule(layout, *layout.requiredType);
  return QueryError::protocol("decoding failed: {} without {}", layout.name,
                              rule ? rule->name : "its required field");
}

}  // namespace

QueryError checkLayout(Bytes bytes, const AttributeLayout& layout) {
  bool requiredSeen = !layout.requiredType;
  const auto check = [&](const Attribute& attribute) {
    // An unset requiredType equals no attribute type.
    if (layout.requiredType == attribute.type) requiredSeen = true;
    const FieldRule* rule = findRule(layout, attribute.type);
    return rule ? rule->check(attribute.value, *rule) : QueryError{};
  };
  const QueryError malformed =
      QueryError::protocol("decoding failed: {} attributes are malformed", layout.name);
  if (auto error = checkEachAttribute(bytes, check, malformed); error.failed()) return error;
  // Absence is judged only after the walk, so a faulty value is reported first.
  return requiredSeen ? QueryError{} : missingRequiredField(layout);
}

QueryError checkFixedWidth(Bytes value, const FieldRule& rule) {
  if (value.size() == rule.width) return {};
  const char* format = value.size() == 1 ? "decoding failed: {} has {} byte, not {}"
                                         : "decoding failed: {} has {} bytes, not {}";
  return QueryError::protocol(format, rule.name, value.size(), rule.width);
}

QueryError checkTerminatedString(Bytes value, const FieldRule& rule) {
  // The empty test must come first: back() on an empty span is undefined.
  if (!value.empty() && value.back() == 0) return {};
  return QueryError::protocol("decoding failed: {} is not a zero-terminated string", rule.name);
}

QueryError checkNestedLayout(Bytes value, const FieldRule& rule) {
  // The rule must carry a nested table.
  return checkLayout(value, *rule.nested);
}

}  // namespace vethdiag
