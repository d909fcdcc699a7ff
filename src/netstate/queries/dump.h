// SPDX-License-Identifier: Apache-2.0
// Gathering the records of a dump: every query that asks the kernel for a
// list decodes its payloads the same way, asks again the same way after an
// interrupted dump, and ranks its failures the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "netstate/rtnl/rtnl.h"
#include "netstate/wire/byte_reader.h"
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

// What a dump has gathered so far.
template <typename Record>
struct DumpGathering {
  std::vector<Record> records;
  QueryError decodingFailure;
};

// Runs the dump of `request` through the exchange, handing each
// accepted payload to `take` (Bytes, DumpGathering<Record>&) -> bool, which
// adds what it keeps and answers false, with the decoding failure set, for
// a payload that does not decode. Every attempt of the exchange starts
// afresh.
template <typename Record, typename Take>
QueryResult<std::vector<Record>> gatherDumpWith(const RtnlRequest& request,
                                                std::uint16_t acceptedType, const Take& take,
                                                PartialRecords partial,
                                                const TransportOpener& opener) {
  DumpGathering<Record> gathered;
  const auto consume = [&](Bytes payload) { return take(payload, gathered); };
  const auto restart = [&] {
    gathered.records.clear();
    gathered.decodingFailure = {};
  };
  const QueryError exchangeError = rtnlExchange(request, acceptedType, consume, restart, opener);
  const DumpVerdict verdict = judgeDump(exchangeError, gathered.decodingFailure, partial);
  if (!verdict.withRecords) gathered.records.clear();
  return {std::move(gathered.records), verdict.error};
}

// Each accepted payload goes to `decode` as it arrives (Bytes ->
// QueryResult<Decoded>); `keep` (Decoded&& -> std::optional<Record>) says
// what of it the query returns, nothing for a record it passes over. The
// first payload that fails to decode is the last one decoded; the exchange
// still reads the dump to its end.
template <typename Record, typename Decode, typename Keep>
QueryResult<std::vector<Record>> gatherDump(const RtnlRequest& request, std::uint16_t acceptedType,
                                            const Decode& decode, const Keep& keep,
                                            PartialRecords partial, const TransportOpener& opener) {
  const auto take = [&](Bytes payload, DumpGathering<Record>& gathered) {
    auto decoded = decode(payload);
    if (decoded.error.failed()) {
      gathered.decodingFailure = std::move(decoded.error);
      return false;
    }
    if (std::optional<Record> kept = keep(std::move(decoded.records))) {
      gathered.records.push_back(std::move(*kept));
    }
    return true;
  };
  return gatherDumpWith<Record>(request, acceptedType, take, partial, opener);
}

// Room made at the first record: most namespaces have a few links, and
// growing the list one record at a time would move them twice.
inline constexpr std::size_t kFirstRecords = 4;

// The same for a query that keeps every record, each decoded straight into
// its place in the list: `decodeInto` (Bytes, Record&, QueryError&) -> bool
// fills a default record and answers false, with the error set, for a
// payload that does not decode.
template <typename Record, typename DecodeInto>
QueryResult<std::vector<Record>> gatherDumpInPlace(const RtnlRequest& request,
                                                   std::uint16_t acceptedType,
                                                   const DecodeInto& decodeInto,
                                                   PartialRecords partial,
                                                   const TransportOpener& opener) {
  const auto take = [&](Bytes payload, DumpGathering<Record>& gathered) {
    if (gathered.records.empty()) gathered.records.reserve(kFirstRecords);
    if (decodeInto(payload, gathered.records.emplace_back(), gathered.decodingFailure)) {
      return true;
    }
    gathered.records.pop_back();
    return false;
  };
  return gatherDumpWith<Record>(request, acceptedType, take, partial, opener);
}

}  // namespace vethdiag
