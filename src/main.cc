// SPDX-License-Identifier: Apache-2.0
#include "os/standard_streams.h"
#include "report/driver.h"
#include "report/output.h"

// Arguments are ignored: the report has no options.
int main() {
  if (!vethdiag::reserveStandardDescriptors()) vethdiag::markOutputFailed();
  vethdiag::restoreSigpipe();
  return vethdiag::runReport();
}
