#include "report/peer_match.h"

namespace vethdiag {

namespace {

bool isCandidate(const LinkInfo& link, std::int32_t localIndex) {
  return link.kind == "veth" && link.parentIndex == static_cast<std::uint32_t>(localIndex);
}

bool pointsInto(const LinkInfo& link, const std::optional<std::int32_t>& namespaceId) {
  return namespaceId && link.linkNetnsId && *link.linkNetnsId == *namespaceId;
}

}  // namespace

std::optional<std::size_t> findPeer(const std::vector<LinkInfo>& links, std::int32_t localIndex,
                                    const StartingNamespaceId& startingNamespaceId) {
  std::optional<QueryResult<std::optional<std::int32_t>>> id;
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (!isCandidate(links[i], localIndex)) continue;
    if (!id) id = startingNamespaceId();
    if (id->error.failed() || pointsInto(links[i], id->records)) return i;
  }
  return std::nullopt;
}

}  // namespace vethdiag
