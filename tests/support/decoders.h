// SPDX-License-Identifier: Apache-2.0
// Test support: the payload decoders of the queries, each on a payload of
// its own, with what they decoded and the error the query would report.
#pragma once

#include <cstdint>

#include "netstate/queries/addresses.h"
#include "netstate/queries/links.h"
#include "netstate/wire/byte_reader.h"
#include "netstate/wire/query_error.h"

namespace vethdiag::test {

inline QueryResult<LinkInfo> decodeLink(Bytes payload) {
  QueryResult<LinkInfo> result;
  if (!decodeLinkInto(payload, result.records, result.error)) result.records = {};
  return result;
}

// One RTM_NEWADDR payload with the header fields that pick it.
struct AddressRecord {
  std::uint8_t family = 0;
  std::uint32_t index = 0;
  AddressView info;
};

inline QueryResult<AddressRecord> decodeAddress(Bytes payload) {
  const auto checked = checkAddress(payload);
  if (!checked) return {{}, QueryError::malformed()};
  return {{checked->header.ifa_family, checked->header.ifa_index, viewOf(*checked)}, {}};
}

}  // namespace vethdiag::test
