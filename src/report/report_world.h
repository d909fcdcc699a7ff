// SPDX-License-Identifier: Apache-2.0
// Everything the report asks of the world outside it: the kernel's answers
// for the namespace the thread is in, the named namespaces and the moves
// between them, and how standard output is to show text. The kernel's
// world in a run; a fake world, filled from tables, in the unit tests
// (tests/support/fake_world.h).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "netns/namespace_handle.h"
#include "netns/netns_directory.h"
#include "netstate/queries/addresses.h"
#include "netstate/queries/links.h"
#include "netstate/queries/routes.h"
#include "report/presentation.h"

namespace vethdiag {

class ReportWorld {
 public:
  virtual ~ReportWorld() = default;

  // Queries, each answered for the namespace the calling thread is in.
  // The links are listed into `links`, emptied first: the caller may keep
  // its room from one listing to the next, and nothing else.
  virtual QueryError links(std::vector<LinkInfo>& links) = 0;
  // The IPv4 addresses of `link`.
  virtual QueryResult<std::vector<AddressInfo>> addresses(const LinkInfo& link) = 0;
  virtual QueryResult<std::vector<RouteInfo>> routes() = 0;
  virtual QueryResult<std::optional<LinkInfo>> linkByIndex(std::uint32_t index) = 0;
  // The id that the namespace the thread is in gives the namespace of the
  // handle; none when it gives it none.
  virtual QueryResult<std::optional<std::int32_t>> namespaceId(const NamespaceHandle& handle) = 0;

  // Namespaces: the thread's own, the entries of /var/run/netns/, and the
  // moves between them.
  virtual NamespaceOpening openCurrentNamespace() = 0;
  virtual NamespaceListing listNamespaceEntries() = 0;
  virtual NamespaceOpening openNamespaceFile(const char* path) = 0;
  virtual int enterNamespace(const NamespaceHandle& handle) = 0;
  // Whether two handles name one namespace; nothing when that cannot be
  // told.
  virtual std::optional<bool> isSameNamespace(const NamespaceHandle& one,
                                              const NamespaceHandle& other) = 0;

  // How standard output is to show the report, asked once per run.
  virtual Presentation detectPresentation() = 0;
};

// The world of a run: the kernel, the file system and the terminal.
class KernelWorld final : public ReportWorld {
 public:
  QueryError links(std::vector<LinkInfo>& links) override;
  QueryResult<std::vector<AddressInfo>> addresses(const LinkInfo& link) override;
  QueryResult<std::vector<RouteInfo>> routes() override;
  QueryResult<std::optional<LinkInfo>> linkByIndex(std::uint32_t index) override;
  QueryResult<std::optional<std::int32_t>> namespaceId(const NamespaceHandle& handle) override;
  NamespaceOpening openCurrentNamespace() override;
  NamespaceListing listNamespaceEntries() override;
  NamespaceOpening openNamespaceFile(const char* path) override;
  int enterNamespace(const NamespaceHandle& handle) override;
  std::optional<bool> isSameNamespace(const NamespaceHandle& one,
                                      const NamespaceHandle& other) override;
  Presentation detectPresentation() override;
};

}  // namespace vethdiag
