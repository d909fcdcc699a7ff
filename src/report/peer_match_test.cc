#include "report/peer_match.h"

#include <gtest/gtest.h>

namespace vethdiag {
namespace {

LinkInfo link(const char* kind, std::uint32_t parentIndex, std::optional<std::int32_t> netnsId) {
  LinkInfo info;
  info.kind = kind;
  info.parentIndex = parentIndex;
  info.linkNetnsId = netnsId;
  return info;
}

// Counts how often the id is asked for.
struct IdSource {
  QueryResult<std::optional<std::int32_t>> answer;
  int asked = 0;
  StartingNamespaceId function() {
    return [this] {
      ++asked;
      return answer;
    };
  }
};

TEST(FindPeer, NeedsKindVethAndTheLocalIndex) {
  IdSource ids{{std::optional<std::int32_t>(0), {}}};
  const std::vector<LinkInfo> links = {link("bridge", 2, 0), link("veth", 3, 0),
                                       link("vethx", 2, 0), link("veth", 2, 0)};
  EXPECT_EQ(findPeer(links, 2, ids.function()), 3u);
  EXPECT_EQ(findPeer(links, 7, ids.function()), std::nullopt);
}

TEST(FindPeer, ACandidatePointingElsewhereIsPassedOver) {
  IdSource ids{{std::optional<std::int32_t>(4), {}}};
  const std::vector<LinkInfo> links = {link("veth", 2, std::nullopt), link("veth", 2, 1),
                                       link("veth", 2, 4)};
  EXPECT_EQ(findPeer(links, 2, ids.function()), 2u);
  EXPECT_EQ(ids.asked, 1);
}

TEST(FindPeer, NoIdForTheStartingNamespaceMeansNoPeerHere) {
  IdSource ids{{std::nullopt, {}}};
  EXPECT_EQ(findPeer({link("veth", 2, 0)}, 2, ids.function()), std::nullopt);
}

TEST(FindPeer, AFailedIdQueryFallsBackToTheFirstCandidate) {
  IdSource ids{{std::nullopt, QueryError::system(22)}};
  const std::vector<LinkInfo> links = {link("veth", 5, 0), link("veth", 2, std::nullopt),
                                       link("veth", 2, 0)};
  EXPECT_EQ(findPeer(links, 2, ids.function()), 1u);
}

TEST(FindPeer, TheIdIsAskedForOnlyWhenACandidateTurnsUp) {
  IdSource ids{{std::optional<std::int32_t>(0), {}}};
  EXPECT_EQ(findPeer({link("device", 2, 0), link("veth", 9, 0)}, 2, ids.function()), std::nullopt);
  EXPECT_EQ(ids.asked, 0);
}

}  // namespace
}  // namespace vethdiag
