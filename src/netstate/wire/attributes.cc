// SPDX-License-Identifier: Apache-2.0
#include "netstate/wire/attributes.h"

namespace vethdiag {

std::optional<std::vector<Attribute>> parseAttributes(Bytes bytes) {
  std::vector<Attribute> attributes;
  const bool wellFormed = forEachAttribute(bytes, [&attributes](const Attribute& attribute) {
    attributes.push_back(attribute);
    return true;
  });
  if (!wellFormed) return std::nullopt;
  return attributes;
}

std::optional<std::uint32_t> attributeU32(const Attribute& attribute) {
  return loadAt<std::uint32_t>(attribute.value, 0);
}

}  // namespace vethdiag
