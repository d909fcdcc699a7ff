// SPDX-License-Identifier: Apache-2.0
// Which link of a visited namespace is the other end of a local veth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "netstate/queries/links.h"
#include "netstate/wire/query_error.h"

namespace vethdiag {

// What tells a candidate's peer to live in the starting namespace. Each is
// asked for at most once per visit, and only when a candidate needs it.
struct PeerEvidence {
  // The id that the visited namespace gives the starting namespace; none
  // when it gives it no id.
  std::function<QueryResult<std::optional<std::int32_t>>()> startingNamespaceId;
  // Whether the visited namespace is the starting namespace itself;
  // nothing when that cannot be told.
  std::function<std::optional<bool>()> visitingStartingNamespace;
};

// A candidate is a veth whose parent index is the local index. Index
// numbers repeat across namespaces, so a candidate is the peer only when
// its own peer lives in the starting namespace: a candidate with a
// link-namespace id must carry the id of the starting namespace, and one
// without (its peer is in the visited namespace) counts only when the
// visited namespace is the starting one. Where the evidence cannot be had,
// the index alone decides. Returns the position of the peer in `links`.
std::optional<std::size_t> findPeer(const std::vector<LinkInfo>& links, std::int32_t localIndex,
                                    const PeerEvidence& evidence);

}  // namespace vethdiag
