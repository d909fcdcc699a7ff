// SPDX-License-Identifier: Apache-2.0
// The report from start to end.
#pragma once

#include "report/report_io.h"
#include "report/report_world.h"

namespace vethdiag {

// Writes the whole report, asking `world` and writing through `write`, and
// returns the exit status: 0 when the report was written whole; 2 when it
// was written but lines are missing because the report itself failed to
// look; 1 when it could not even start, could not be written, or the
// thread could not return to the starting namespace.
int runReport(ReportWorld& world, const TextSink& write);

// The report of the kernel's world on standard output.
int runReport();

}  // namespace vethdiag
