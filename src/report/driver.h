// The report from start to end.
#pragma once

namespace vethdiag {

// Writes the whole report to standard output and returns the exit status:
// 0 when the report was produced, 1 when it could not even start.
int runReport();

}  // namespace vethdiag
