// SPDX-License-Identifier: Apache-2.0
#include "netstate/wire/attributes.h"

namespace vethdiag {

// Walks the list with a visitor that never fails, so Fail can only mean a bad rta_len.
bool isWellFormedAttributeList(Bytes bytes) {
  return forEachAttribute(bytes, [](const Attribute&) { return VisitResult::Continue; }) !=
         VisitResult::Fail;
}

}  // namespace vethdiag
