// SPDX-License-Identifier: Apache-2.0
// What the report's writers work with: what they ask of the namespace the
// thread is in, how their lines look, where their text goes and whether
// the report is whole. The kernel answers and standard output takes the
// text in a run; tests answer from tables of records, name the
// presentation they want and keep the text.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "netstate/queries/addresses.h"
#include "netstate/queries/links.h"
#include "netstate/queries/routes.h"
#include "report/completeness.h"
#include "report/lines.h"
#include "report/output.h"

namespace vethdiag {

struct NamespaceQueries {
  std::function<QueryResult<std::vector<LinkInfo>>()> links = [] { return listLinks(); };
  std::function<QueryResult<std::vector<AddressInfo>>(const LinkInfo&)> addresses =
      [](const LinkInfo& link) { return listAddresses(link, AF_INET); };
  std::function<QueryResult<std::vector<RouteInfo>>()> routes = [] { return listRoutes(); };
  std::function<QueryResult<std::optional<LinkInfo>>(std::uint32_t index)> linkByIndex =
      [](std::uint32_t index) { return findLinkByIndex(index); };
};

// Takes each piece of the report as it is formed.
using TextSink = std::function<void(std::string_view text)>;

// Standard output as a sink. Made by the run that writes to it, so that no
// sink is built before main or destroyed after it.
inline TextSink standardOutputSink() {
  return [](std::string_view text) { writeOut(text); };
}

// The three together, as the report's writers take them, and where they
// note each failure that leaves lines out.
struct ReportIo {
  const NamespaceQueries& ask;
  const TextSink& write;
  const LineFormer& lines;
  ReportCompleteness& completeness;
};

}  // namespace vethdiag
