// SPDX-License-Identifier: Apache-2.0
#include "report/completeness.h"

#include <cerrno>

namespace vethdiag {

namespace {

// What the kernel or the file system says about the host itself: an entry
// that vanished or does not resolve, a directory that is absent, a file
// that is no namespace, an index the kernel refuses, a link that is gone,
// the privilege that is missing. ENOTCONN is what a FUSE mount whose
// daemon is gone answers to every look at it: the name then holds that
// dead mount, which is no namespace file, so the report misses nothing.
bool isFactOfTheHost(int errorNumber) {
  switch (errorNumber) {
    case EPERM:
    case EACCES:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENXIO:
    case ENODEV:
    case EINVAL:
    case ENOTCONN:
      return true;
    default:
      return false;
  }
}

}  // namespace

Absence absenceAfter(const QueryError& error) {
  switch (error.kind) {
    case QueryErrorKind::None:
    case QueryErrorKind::LinkNotFound:
      return Absence::OfTheHost;
    case QueryErrorKind::ProtocolError:
    case QueryErrorKind::DumpInterrupted:
      return Absence::ReportFailed;
    case QueryErrorKind::SystemError:
      break;
  }
  if (error.isMalformedReply()) return Absence::ReportFailed;
  return isFactOfTheHost(error.errorNumber) ? Absence::OfTheHost : Absence::ReportFailed;
}

void ReportCompleteness::leftOut(const QueryError& error) {
  if (absenceAfter(error) == Absence::ReportFailed) complete_ = false;
}

void ReportCompleteness::leftOut(int errorNumber) {
  if (errorNumber != 0) leftOut(QueryError::system(errorNumber));
}

}  // namespace vethdiag
