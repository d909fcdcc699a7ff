// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/dump.h"

namespace vethdiag {

// Each early return settles one rank, so the order of the checks is the ranking. Without any
// failure the default verdict keeps the records, even under PartialRecords::None.
DumpVerdict judgeDump(QueryError exchangeError, QueryError decodingFailure,
                      PartialRecords partial) {
  const bool interrupted = exchangeError.is(QueryErrorKind::DumpInterrupted);
  if (exchangeError.failed() && !interrupted) return {exchangeError, false};
  if (decodingFailure.failed()) {
    return {decodingFailure, partial == PartialRecords::BesideDecodingFailure};
  }
  if (interrupted) return {exchangeError, partial != PartialRecords::None};
  return {};
}

}  // namespace vethdiag
