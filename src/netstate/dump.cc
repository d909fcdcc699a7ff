// SPDX-License-Identifier: Apache-2.0
#include "netstate/dump.h"

namespace vethdiag {

DumpVerdict judgeDump(QueryError exchangeError, QueryError decodingFailure,
                      PartialRecords partial) {
  const bool interrupted = exchangeError.is(QueryErrorKind::DumpInterrupted);
  // A hard exchange error comes first and lets no records through.
  if (exchangeError.failed() && !interrupted) return {std::move(exchangeError), false};
  // A decoding failure outranks an interruption, so a dump with both reports the payload that
  // could not be read.
  if (decodingFailure.failed()) {
    return {std::move(decodingFailure), partial == PartialRecords::BesideDecodingFailure};
  }
  if (interrupted) return {std::move(exchangeError), partial != PartialRecords::None};
  return {};
}

}  // namespace vethdiag
