// SPDX-License-Identifier: Apache-2.0
#include "netstate/route_layout.h"

#include <algorithm>
#include <string>

#include "netstate/attributes.h"

namespace vethdiag {

namespace {

// The result points into the layout's fields and must not outlive them; null means the layout has
// no rule for the type.
const FieldRule* findRule(const AttributeLayout& layout, std::uint16_t type) {
  const auto found = std::find_if(layout.fields.begin(), layout.fields.end(),
                                  [type](const FieldRule& rule) { return rule.type == type; });
  return found == layout.fields.end() ? nullptr : &*found;
}

std::string byteCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// Presence alone counts, so an empty attribute satisfies it. The general wording is used when a
// layout requires a type it has no rule for.
QueryError checkRequiredField(const std::vector<Attribute>& attributes,
                              const AttributeLayout& layout) {
  if (!layout.requiredType) return {};
  const auto type = *layout.requiredType;
  const bool present = std::any_of(attributes.begin(), attributes.end(),
                                   [type](const Attribute& a) { return a.type == type; });
  if (present) return {};
  const FieldRule* rule = findRule(layout, type);
  return decodingFailure(std::string(layout.name) + " without " +
                         std::string(rule ? rule->name : "its required field"));
}

}  // namespace

QueryError decodingFailure(const std::string& fault) {
  return QueryError::protocol("decoding failed: " + fault);
}

// Parses the whole list before it checks a value, so a broken list outranks a bad field. Values
// are then checked in the order received, repeated ones too, and the required field comes last: a
// short table without an action is reported as the short table.
QueryError checkLayout(Bytes bytes, const AttributeLayout& layout) {
  const auto attributes = parseAttributes(bytes);
  if (!attributes) return decodingFailure(std::string(layout.name) + " attributes are malformed");
  for (const auto& attribute : *attributes) {
    const FieldRule* rule = findRule(layout, attribute.type);
    if (!rule) continue;
    if (auto error = rule->check(attribute.value, *rule); error.failed()) return error;
  }
  return checkRequiredField(*attributes, layout);
}

QueryError checkFixedWidth(Bytes value, const FieldRule& rule) {
  if (value.size() == rule.width) return {};
  return decodingFailure(std::string(rule.name) + " has " + byteCount(value.size()) + ", not " +
                         std::to_string(rule.width));
}

QueryError checkTerminatedString(Bytes value, const FieldRule& rule) {
  // The emptiness test must come first, since back() on no bytes is undefined. Zeros before the
  // last byte are accepted.
  if (!value.empty() && value.back() == 0) return {};
  return decodingFailure(std::string(rule.name) + " is not a zero-terminated string");
}

// A rule that uses this check must have nested set. Faults carry the nested layout's name, not the
// rule's.
QueryError checkNestedLayout(Bytes value, const FieldRule& rule) {
  return checkLayout(value, *rule.nested);
}

}  // namespace vethdiag
