// SPDX-License-Identifier: Apache-2.0
// The report from start to end.
#pragma once

#include <functional>

#include "netns/namespace_handle.h"
#include "report/peer_search.h"
#include "report/presentation.h"
#include "report/report_io.h"

namespace vethdiag {

// What a run takes from outside it: the namespace it starts in, the
// kernel's answers, the terminal test and standard output in main; tests
// answer from tables, name the presentation and keep the text.
struct RunWorld {
  std::function<NamespaceOpening()> openCurrent = openCurrentNamespace;
  NamespaceQueries ask;
  NamespaceAccess namespaces;
  std::function<Presentation()> detect = detectPresentation;
  TextSink write = standardOutputSink();
};

// Writes the whole report and returns the exit status: 0 when the report
// was written whole; 2 when it was written but lines are missing because
// the report itself failed to look; 1 when it could not even start, could
// not be written, or the thread could not return to the starting
// namespace.
int runReport(const RunWorld& world = {});

}  // namespace vethdiag
