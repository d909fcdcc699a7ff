// SPDX-License-Identifier: Apache-2.0
#include "report/peer_match.h"

namespace vethdiag {

namespace {

bool isCandidate(const LinkInfo& link, std::int32_t localIndex) {
  return link.kind == "veth" && link.parentIndex == static_cast<std::uint32_t>(localIndex);
}

// The evidence of one visit, each piece fetched on first use.
class VisitEvidence {
 public:
  explicit VisitEvidence(const PeerEvidence& evidence) : evidence_(evidence) {}

  bool peerIsInStartingNamespace(const LinkInfo& candidate) {
    return candidate.linkNetnsId ? carriesStartingId(*candidate.linkNetnsId)
                                 : visitingStartingNamespace();
  }

 private:
  bool carriesStartingId(std::int32_t linkNetnsId) {
    if (!id_) id_ = evidence_.startingNamespaceId();
    if (id_->error.failed()) return true;
    return id_->records == linkNetnsId;
  }

  bool visitingStartingNamespace() {
    if (!same_) same_ = evidence_.visitingStartingNamespace();
    return same_->value_or(true);
  }

  const PeerEvidence& evidence_;
  std::optional<QueryResult<std::optional<std::int32_t>>> id_;
  std::optional<std::optional<bool>> same_;
};

}  // namespace

std::optional<std::size_t> findPeer(const std::vector<LinkInfo>& links, std::int32_t localIndex,
                                    const PeerEvidence& evidence) {
  VisitEvidence visit(evidence);
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (isCandidate(links[i], localIndex) && visit.peerIsInStartingNamespace(links[i])) return i;
  }
  return std::nullopt;
}

}  // namespace vethdiag
