// SPDX-License-Identifier: Apache-2.0
// Gathering the records of a dump: every query that asks the kernel for a
// list decodes its payloads the same way, asks again the same way after an
// interrupted dump, and ranks its failures the same way.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "bytes/byte_reader.h"
#include "netstate/rtnl/rtnl.h"
#include "netstate/wire/query_error.h"

namespace vethdiag {

// Which records a query returns beside an error. An exchange that failed
// otherwise than by an interrupted dump returns none under every policy.
enum class PartialRecords {
  None,                   // no records beside any error
  BesideInterruption,     // the dump's records beside DumpInterrupted
  BesideDecodingFailure,  // those too, and the records kept before a payload
                          // that failed to decode
};

// The error a dump ends with and whether its records come with it. A failed
// exchange outranks a decoding failure, which outranks an interrupted dump.
struct DumpVerdict {
  QueryError error;
  bool withRecords = true;
};
DumpVerdict judgeDump(QueryError exchangeError, QueryError decodingFailure, PartialRecords partial);

// Runs the dump of `request` through the exchange, handing each accepted
// payload to `take` (Bytes, std::vector<Record>&) -> QueryError, which adds
// what it keeps of the payload to `records`, emptied first, and answers
// the error of one that does not decode. Nothing is taken after the first
// such failure; the exchange still reads the dump to its end. Every
// attempt of the exchange starts afresh.
template <typename Record, typename Take>
QueryError gatherDumpInto(std::vector<Record>& records, const RtnlRequest& request,
                          std::uint16_t acceptedType, const Take& take, PartialRecords partial,
                          const TransportOpener& opener) {
  records.clear();
  QueryError decodingFailure;
  const auto consume = [&](Bytes payload) {
    QueryError error = take(payload, records);
    if (!error.failed()) return VisitResult::Continue;
    decodingFailure = error;
    return VisitResult::Fail;
  };
  const auto restart = [&] {
    records.clear();
    decodingFailure = {};
  };
  const QueryError exchangeError = rtnlExchange(request, acceptedType, consume, restart, opener);
  const DumpVerdict verdict = judgeDump(exchangeError, decodingFailure, partial);
  if (!verdict.withRecords) records.clear();
  return verdict.error;
}

// The same, into a list of its own.
template <typename Record, typename Take>
QueryResult<std::vector<Record>> gatherDump(const RtnlRequest& request, std::uint16_t acceptedType,
                                            const Take& take, PartialRecords partial,
                                            const TransportOpener& opener) {
  QueryResult<std::vector<Record>> result;
  result.error = gatherDumpInto(result.records, request, acceptedType, take, partial, opener);
  return result;
}

// Room made at the first record: most namespaces have a few links, and
// growing the list one record at a time would move them twice.
inline constexpr std::size_t kFirstRecords = 4;

// Decodes `payload` with `decode` (Bytes, Record&) -> QueryError straight
// into a new default record at the end of `records`, which is taken back
// when the payload does not decode.
template <typename Record, typename Decode>
QueryError appendDecoded(std::vector<Record>& records, Bytes payload, const Decode& decode) {
  if (records.empty()) records.reserve(kFirstRecords);
  QueryError error = decode(payload, records.emplace_back());
  if (error.failed()) records.pop_back();
  return error;
}

}  // namespace vethdiag
