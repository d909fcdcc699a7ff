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

#include "netns/namespace_handle.h"
#include "netstate/queries/links.h"
#include "report/completeness.h"
#include "report/lines.h"
#include "report/report_world.h"
#include "report/text_sink.h"

namespace vethdiag {

// What the report's writers take, one context handed down as it is: the
// world they ask, where their text goes, how their lines are formed, where
// they note each failure that leaves lines out, and what the searches of
// one run share.
struct ReportIo {
  ReportWorld& world;
  const TextSink& write;
  const LineFormer& lines;
  ReportCompleteness& completeness;
  // The starting namespace, owned by the run.
  const NamespaceHandle& origNS;
  // Whether the thread can switch back to origNS: tried once, before the
  // first visit of the run, by switching to origNS while in it. Where it
  // cannot (root of a user namespace that does not own the starting
  // namespace), no entry is opened or entered during the run.
  std::optional<bool> canReturn = std::nullopt;
  // The room each visit lists its namespace's links into: memory only,
  // emptied by every listing, so that the visits of a run do not each
  // allocate their own.
  std::vector<LinkInfo> visitedLinks = {};
};

}  // namespace vethdiag
