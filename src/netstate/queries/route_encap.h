// SPDX-License-Identifier: Apache-2.0
// Lightweight-tunnel encapsulations of a route (RTA_ENCAP_TYPE with
// RTA_ENCAP). Nothing of them is reported; they are checked so that a
// route whose encapsulation does not follow its layout fails to decode.
#pragma once

#include <optional>

#include "bytes/byte_reader.h"
#include "netstate/wire/attributes.h"
#include "netstate/wire/query_error.h"

namespace vethdiag {

// The last RTA_ENCAP_TYPE and RTA_ENCAP values of one attribute list.
struct EncapAttributes {
  std::optional<Bytes> type;
  std::optional<Bytes> payload;
};

// Keeps the attribute when it is one of the pair; ignores any other.
void noteEncapAttribute(EncapAttributes& encap, const Attribute& attribute);

// Where the pair was found. A next hop's encapsulation is checked only
// when it is MPLS, the one type a multipath route carries per hop.
enum class EncapScope { Route, NextHop };

// Empty unless both values are present and non-empty and the type is one
// that is checked (MPLS, SEG6, BPF, SEG6 local) and its payload is not
// well formed; then a ProtocolError naming the fault.
QueryError checkEncapsulation(const EncapAttributes& encap, EncapScope scope);

}  // namespace vethdiag
