// SPDX-License-Identifier: Apache-2.0
// What a visitor answers for each item a walk hands it: an attribute of a
// list, a payload of a reply.
#pragma once

#include <cstdint>

namespace vethdiag {

enum class VisitResult : std::uint8_t {
  Continue,  // the next item, please
  Stop,      // no more items wanted; nothing is wrong
  Fail,      // no more items: this one failed, and the visitor keeps why
};

}  // namespace vethdiag
