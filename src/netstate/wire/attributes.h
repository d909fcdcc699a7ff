// SPDX-License-Identifier: Apache-2.0
// Routing-netlink attributes (rtattr): a 2-byte length that counts the
// 4-byte header, a 2-byte type, the value, then padding to 4 bytes.
#pragma once

#include <linux/rtnetlink.h>

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "bytes/byte_reader.h"
#include "netstate/wire/query_error.h"
#include "netstate/wire/visit_result.h"

namespace vethdiag {

struct Attribute {
  std::uint16_t type = 0;
  Bytes value;
};

inline constexpr std::size_t kAttributeHeaderSize = sizeof(rtattr);

// The attribute types below 64 that a walk hands on, one bit each; a type
// from 64 on is always handed on.
using AttributeTypes = std::uint64_t;
inline constexpr AttributeTypes kEveryAttribute = ~AttributeTypes{0};

constexpr AttributeTypes attributeTypes(std::initializer_list<std::uint16_t> types) {
  AttributeTypes set = 0;
  for (const std::uint16_t type : types) set |= AttributeTypes{1} << type;
  return set;
}

// Walks an attribute list, handing each attribute of a `wanted` type to
// `visit` (const Attribute&) -> VisitResult; the header of every attribute
// is checked all the same. Answers Fail when the visitor failed or an
// rta_len is below 4 or runs past the bytes that remain, Stop when the
// visitor stopped the walk, else Continue; a remainder under 4 bytes is
// ignored. Nothing is allocated.
template <typename Visit>
VisitResult forEachAttribute(Bytes bytes, Visit&& visit, AttributeTypes wanted = kEveryAttribute) {
  ByteCursor cursor(bytes);
  // One comparison says that a header follows, one that the attribute it
  // begins fits; the header is then copied out with its bounds known, and
  // the step past the attribute and its padding ends the walk when the
  // end cuts the padding short.
  while (cursor.holds(kAttributeHeaderSize)) {
    const Bytes rest = cursor.rest();
    const auto header = copyOut<rtattr>(rest.data());
    const std::size_t length = header.rta_len;
    if (length < kAttributeHeaderSize || !cursor.holds(length)) return VisitResult::Fail;
    cursor.skipPadded(length);
    if (header.rta_type < 64 && (wanted >> header.rta_type & 1) == 0) continue;
    const Bytes value(rest.data() + kAttributeHeaderSize, length - kAttributeHeaderSize);
    if (const VisitResult result = visit(Attribute{header.rta_type, value});
        result != VisitResult::Continue) {
      return result;
    }
  }
  return VisitResult::Continue;
}

// True when every rta_len of the list fits.
bool isWellFormedAttributeList(Bytes bytes);

// Checks the attributes of a list in order with `check` (const Attribute&)
// -> QueryError and answers the first error. A list whose lengths do not
// fit is refused as a whole with `malformed` before any attribute is
// checked, so that it outranks whatever its attributes hold.
template <typename Check>
QueryError checkEachAttribute(Bytes bytes, const Check& check, const QueryError& malformed) {
  if (!isWellFormedAttributeList(bytes)) return malformed;
  QueryError failure;
  forEachAttribute(bytes, [&](const Attribute& attribute) {
    failure = check(attribute);
    return failure.failed() ? VisitResult::Fail : VisitResult::Continue;
  });
  return failure;
}

// The number at the front of the value, in host byte order: the one
// reader of a numeric attribute. Nothing when the value is shorter.
template <typename Number>
std::optional<Number> attributeNumber(const Attribute& attribute) {
  return loadAt<Number>(attribute.value, 0);
}

// The value less its terminating byte; nothing when the value is empty.
inline std::optional<Bytes> attributeText(const Attribute& attribute) {
  if (attribute.value.empty()) return std::nullopt;
  return attribute.value.first(attribute.value.size() - 1);
}

}  // namespace vethdiag
