// SPDX-License-Identifier: Apache-2.0
#include "netstate/wire/attributes.h"

namespace vethdiag {

bool isWellFormedAttributeList(Bytes bytes) {
  return forEachAttribute(bytes, [](const Attribute&) { return VisitResult::Continue; }) !=
         VisitResult::Fail;
}

std::optional<std::uint32_t> attributeU32(const Attribute& attribute) {
  return loadAt<std::uint32_t>(attribute.value, 0);
}

}  // namespace vethdiag
