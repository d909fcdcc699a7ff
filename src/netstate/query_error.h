// SPDX-License-Identifier: Apache-2.0
// What every query returns beside its records: empty on success, else a
// kind and a text that callers print unchanged.
#pragma once

#include <string>

namespace vethdiag {

enum class QueryErrorKind { None, SystemError, ProtocolError, DumpInterrupted, LinkNotFound };

struct QueryError {
  QueryErrorKind kind = QueryErrorKind::None;
  int errorNumber = 0;  // meaningful for SystemError only
  std::string text;

  bool failed() const { return kind != QueryErrorKind::None; }
  bool is(QueryErrorKind k) const { return kind == k; }

  static QueryError system(int errorNumber);
  // A reply that does not follow its layout: a length that does not fit, a
  // value too short for what is read from it, a malformed attribute list.
  // SystemError 22, "invalid argument", as for a malformed attribute list.
  static QueryError malformed();
  static QueryError protocol(std::string text);
  static QueryError dumpInterrupted();
  static QueryError linkNotFound();
};

// The records of a query together with its error.
template <typename Records>
struct QueryResult {
  Records records{};
  QueryError error;
};

// Text of a system error number: the same bytes on every machine, whatever
// the C library or locale says.
std::string errnoText(int errorNumber);

}  // namespace vethdiag
