// SPDX-License-Identifier: Apache-2.0
// Whether the report is whole. A failure leaves its lines out either way;
// what differs is why they are absent: the host has nothing there to show
// (no such entry, no privilege, a link that is gone), or the report could
// not look (out of descriptors or memory, a dump that kept changing, a
// reply it could not read, no answer in time). Only the second makes the
// report incomplete, and the exit status says so.
#pragma once

#include <cstdint>

#include "netstate/wire/query_error.h"

namespace vethdiag {

enum class Absence : std::uint8_t {
  OfTheHost,     // what the host holds, told truthfully
  ReportFailed,  // something may be there that the report does not show
};

// The one place where each kind and error number is judged. An error
// number not known as a fact of the host counts as the report's failure:
// a report is called whole only when it is known to be.
Absence absenceAfter(const QueryError& error);

// The failures of one run behind lines that it left out.
class ReportCompleteness {
 public:
  // Nothing for an empty error.
  void leftOut(const QueryError& error);
  // A failed system call's error number; nothing for 0.
  void leftOut(int errorNumber);

  bool complete() const { return complete_; }

 private:
  bool complete_ = true;
};

}  // namespace vethdiag
