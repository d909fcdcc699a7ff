// SPDX-License-Identifier: Apache-2.0
// The report's world from tables of records: namespaces by name ("" the
// starting one), entries of the namespace directory naming them, and the
// failures a test asks for, each set by name. Handles are real descriptors
// (of /dev/null), so that closing them is real too. It keeps what the run
// asked, in order, and which entries it opened.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/report_world.h"

namespace vethdiag::test {

// One namespace as tables of records, with the failures of its queries.
struct FakeNamespace {
  std::vector<LinkInfo> links;
  std::map<std::int32_t, std::vector<AddressInfo>> addresses;  // by link index
  std::vector<RouteInfo> routes;
  std::optional<std::int32_t> idOfStart;  // the id it gives the starting namespace
  QueryError linksError;                  // an interrupted dump still comes with its links
  std::map<std::int32_t, QueryError> addressErrors;  // by link index
  QueryError routesError;
  std::map<std::uint32_t, QueryError> lookupErrors;  // by index
};

class FakeWorld : public ReportWorld {
 public:
  std::map<std::string, FakeNamespace> namespaces;
  NamespaceEntries entries;
  int listingError = 0;
  std::vector<int> statusErrors;                   // of entries the listing left out
  std::map<std::string, std::string> entryTarget;  // entry -> namespace name
  int openError = ENOENT;                          // of an entry without target
  std::map<std::string, int> enterErrors;          // by namespace name
  int probeError = 0;        // of a switch into the starting namespace while in it
  bool returnFails = false;  // the switch back from a visit
  int currentError = 0;      // of opening the starting namespace
  Presentation presentation{};

  // What the run did: the entries it opened, its switches into the
  // starting namespace while in it, and its queries and terminal tests in
  // their order ("links", "addresses", "routes", "lookup", "detect").
  std::vector<std::string> opened;
  int probes = 0;
  std::vector<std::string> asked;
  std::vector<std::uint32_t> lookedUp;  // the indices of the lookups

  QueryError links(std::vector<LinkInfo>& links) override {
    asked.emplace_back("links");
    const QueryError& error = here().linksError;
    links.clear();
    if (error.failed() && !error.is(QueryErrorKind::DumpInterrupted)) return error;
    links = here().links;
    return error;
  }

  QueryResult<std::vector<AddressInfo>> addresses(const LinkInfo& link) override {
    asked.emplace_back("addresses");
    const auto failure = here().addressErrors.find(link.index);
    if (failure != here().addressErrors.end()) return {{}, failure->second};
    return {here().addresses[link.index], {}};
  }

  QueryResult<std::vector<RouteInfo>> routes() override {
    asked.emplace_back("routes");
    if (here().routesError.failed()) return {{}, here().routesError};
    return {here().routes, {}};
  }

  // The kernel refuses index 0 with EINVAL.
  QueryResult<std::optional<LinkInfo>> linkByIndex(std::uint32_t index) override {
    asked.emplace_back("lookup");
    lookedUp.push_back(index);
    const auto failure = here().lookupErrors.find(index);
    if (failure != here().lookupErrors.end()) return {{}, failure->second};
    if (index == 0) return {{}, QueryError::system(EINVAL)};
    for (const auto& link : here().links) {
      if (static_cast<std::uint32_t>(link.index) == index) return {link, {}};
    }
    return {{}, QueryError::linkNotFound()};
  }

  QueryResult<std::optional<std::int32_t>> namespaceId(const NamespaceHandle&) override {
    return {here().idOfStart, {}};
  }

  NamespaceOpening openCurrentNamespace() override {
    if (currentError != 0) return {NamespaceHandle(), currentError};
    NamespaceHandle handle(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    origin_ = handle.descriptor();
    return {std::move(handle), 0};
  }

  NamespaceListing listNamespaceEntries() override { return {entries, listingError, statusErrors}; }

  NamespaceOpening openNamespaceFile(const char* path) override {
    opened.emplace_back(path);
    const std::string entry = opened.back().substr(sizeof kNetnsDir - 1);
    if (!entryTarget.count(entry)) return {NamespaceHandle(), openError};
    NamespaceHandle handle(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    handleTarget_[handle.descriptor()] = entryTarget[entry];
    return {std::move(handle), 0};
  }

  int enterNamespace(const NamespaceHandle& handle) override {
    const bool home = handle.descriptor() == origin_;
    if (home && current_.empty()) ++probes;
    if (home && current_.empty() && probeError != 0) return probeError;
    if (home && !current_.empty() && returnFails) return EPERM;
    if (const auto failure = enterErrors.find(nameOf(handle)); failure != enterErrors.end()) {
      return failure->second;
    }
    current_ = nameOf(handle);
    return 0;
  }

  std::optional<bool> isSameNamespace(const NamespaceHandle& one,
                                      const NamespaceHandle& other) override {
    return nameOf(one) == nameOf(other);
  }

  Presentation detectPresentation() override {
    asked.emplace_back("detect");
    return presentation;
  }

 private:
  FakeNamespace& here() { return namespaces[current_]; }

  std::string nameOf(const NamespaceHandle& handle) {
    return handle.descriptor() == origin_ ? "" : handleTarget_[handle.descriptor()];
  }

  int origin_ = -1;
  std::string current_;
  std::map<int, std::string> handleTarget_;
};

}  // namespace vethdiag::test
