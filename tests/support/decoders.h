// SPDX-License-Identifier: Apache-2.0
// Test support: the payload decoders of the queries, each on a payload of
// its own, with what they decoded and the error the query would report.
#pragma once

#include "bytes/byte_reader.h"
#include "netstate/queries/addresses.h"
#include "netstate/queries/links.h"
#include "netstate/queries/routes.h"
#include "netstate/wire/query_error.h"

namespace vethdiag::test {

// What `decode` (Bytes, Record&) -> QueryError made of a default record,
// or a default record beside its error.
template <typename Record>
QueryResult<Record> decodedAlone(QueryError (*decode)(Bytes, Record&), Bytes payload) {
  QueryResult<Record> result;
  result.error = decode(payload, result.records);
  if (result.error.failed()) result.records = {};
  return result;
}

inline QueryResult<LinkInfo> decodedLink(Bytes payload) {
  return decodedAlone(decodeLink, payload);
}

inline QueryResult<AddressMessage> decodedAddress(Bytes payload) {
  return decodedAlone(decodeAddress, payload);
}

inline QueryResult<RouteInfo> decodedRoute(Bytes payload) {
  return decodedAlone(decodeRoute, payload);
}

}  // namespace vethdiag::test
