// SPDX-License-Identifier: Apache-2.0
// What the report's writers work with: what they ask of the namespace the
// thread is in, how their lines look, where their text goes and whether
// the report is whole. The kernel answers and standard output takes the
// text in a run; tests answer from tables of records, name the
// presentation they want and keep the text.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "report/completeness.h"
#include "report/lines.h"
#include "report/report_world.h"
#include "report/text_sink.h"

namespace vethdiag {

// What the report's writers take: the world they ask, where their text
// goes, how their lines are formed, and where they note each failure that
// leaves lines out.
struct ReportIo {
  ReportWorld& world;
  const TextSink& write;
  const LineFormer& lines;
  ReportCompleteness& completeness;
};

}  // namespace vethdiag
