// SPDX-License-Identifier: Apache-2.0
// What the report's writers work with: what they ask of the namespace the
// thread is in, how their lines look, where their text goes and whether
// the report is whole. The kernel answers and standard output takes the
// text in a run; tests answer from tables of records, name the
// presentation they want and keep the text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "report/completeness.h"
#include "report/lines.h"
#include "report/output.h"
#include "report/report_world.h"

namespace vethdiag {

// Takes each piece of the report as it is formed.
using TextSink = std::function<void(std::string_view text)>;

// Standard output as a sink. Made by the run that writes to it, so that no
// sink is built before main or destroyed after it.
inline TextSink standardOutputSink() {
  return [](std::string_view text) { writeOut(text); };
}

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
