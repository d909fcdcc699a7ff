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
  // Where the id cannot be had, the index alone decides.
  bool carriesStartingId(std::int32_t linkNetnsId) {
    if (!idFetched_) {
      const auto id = evidence_.startingNamespaceId();
      idUnknown_ = id.error.failed();
      idAssigned_ = id.records.has_value();
      id_ = id.records.value_or(0);
      idFetched_ = true;
    }
    return idUnknown_ || (idAssigned_ && id_ == linkNetnsId);
  }

  bool visitingStartingNamespace() {
    if (!sameFetched_) {
      same_ = evidence_.visitingStartingNamespace().value_or(true);
      sameFetched_ = true;
    }
    return same_;
  }

  // Plain flags, not optionals: g++ 12 takes fields of nested optionals
  // filled through a std::function for uninitialised.
  const PeerEvidence& evidence_;
  bool idFetched_ = false;
  bool idUnknown_ = false;
  bool idAssigned_ = false;
  std::int32_t id_ = 0;
  bool sameFetched_ = false;
  bool same_ = false;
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
