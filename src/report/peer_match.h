// Which link of a visited namespace is the other end of a local veth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "netstate/links.h"
#include "netstate/query_error.h"

namespace vethdiag {

// The id that the visited namespace gives the starting namespace; none
// when it gives it no id.
using StartingNamespaceId = std::function<QueryResult<std::optional<std::int32_t>>()>;

// A candidate is a veth whose parent index is the local index. Index
// numbers repeat across namespaces, so a candidate is the peer only when
// its link points into the starting namespace: its link-namespace id must
// equal the starting namespace's id. The id is asked for once, and only
// when a candidate turns up; if that query fails the first candidate is
// taken. Returns the position of the peer in `links`.
std::optional<std::size_t> findPeer(const std::vector<LinkInfo>& links, std::int32_t localIndex,
                                    const StartingNamespaceId& startingNamespaceId);

}  // namespace vethdiag
