// SPDX-License-Identifier: Apache-2.0
#include "report/peer_match.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/records.h"

namespace vethdiag {
namespace {

using test::link;

// The starting namespace's id as a visited namespace knows it, or the
// failure to learn it.
QueryResult<std::optional<std::int32_t>> startId(std::optional<std::int32_t> id,
                                                 QueryError error = {}) {
  // An empty id without an error means none is assigned; with an error the id counts as unknown.
  return {id, error};
}

// Scripted evidence that counts how often each piece is asked for.
struct Evidence {
  QueryResult<std::optional<std::int32_t>> id;
  std::optional<bool> visitingStart = false;
  int idAsked = 0;
  int sameAsked = 0;

  PeerEvidence functions() {
    // Both functions capture this object, so it must outlive the returned evidence; the counts add
    // up over several searches.
    return {[this] {
              ++idAsked;
              return id;
            },
            [this] {
              ++sameAsked;
              return visitingStart;
            }};
  }
};

std::optional<std::size_t> find(const std::vector<LinkInfo>& links, std::int32_t local,
                                Evidence& evidence) {
  return findPeer(links, local, evidence.functions());
}

TEST(FindPeer, NeedsKindVethAndTheLocalIndex) {
  Evidence evidence{.id = startId(0)};
  // For local index 2, position 0 fails on kind, 1 on its parent index 3, and 2 because the kind
  // must equal "veth" in full; 3 matches.
  const std::vector<LinkInfo> links = {link("bridge", 2, 0), link("veth", 3, 0),
                                       link("vethx", 2, 0), link("veth", 2, 0)};
  EXPECT_EQ(find(links, 2, evidence), 3u);
  EXPECT_EQ(find(links, 7, evidence), std::nullopt);
}

TEST(FindPeer, ACandidatePointingElsewhereIsPassedOver) {
  Evidence evidence{.id = startId(4)};
  // Position 0 has no id and asks for the namespace comparison, which says false; position 1
  // fetches the id, 4, and fails with 1; position 2 matches the remembered 4. Hence one request of
  // each sort.
  const std::vector<LinkInfo> links = {link("veth", 2, std::nullopt), link("veth", 2, 1),
                                       link("veth", 2, 4)};
  EXPECT_EQ(find(links, 2, evidence), 2u);
  EXPECT_EQ(evidence.idAsked, 1);
  EXPECT_EQ(evidence.sameAsked, 1);
}

TEST(FindPeer, NoIdForTheStartingNamespaceMeansNoPeerHere) {
  Evidence evidence{.id = startId(std::nullopt)};
  // The candidate's id 0 equals the matcher's fallback value for a missing id, so this fails if
  // the matcher compares without checking that an id was assigned.
  EXPECT_EQ(find({link("veth", 2, 0)}, 2, evidence), std::nullopt);
}

// A pair with both ends in the starting namespace, seen through a name of
// that namespace: the candidate carries no link-namespace id.
TEST(FindPeer, ACandidateWithoutIdIsThePeerOnlyInTheStartingNamespace) {
  Evidence elsewhere{.id = startId(0), .visitingStart = false};
  EXPECT_EQ(find({link("veth", 2, std::nullopt)}, 2, elsewhere), std::nullopt);
  Evidence atHome{.id = startId(0), .visitingStart = true};
  // Id 5 differs from 0, so the first candidate is rejected, and the search goes on to the one
  // without an id.
  EXPECT_EQ(find({link("veth", 2, 5), link("veth", 2, std::nullopt)}, 2, atHome), 1u);
  EXPECT_EQ(atHome.idAsked, 1);
}

TEST(FindPeer, WhereTheEvidenceCannotBeHadTheIndexDecides) {
  Evidence noId{.id = startId(std::nullopt, QueryError::system(EINVAL))};
  // The error waives only the id check: parent index 5 still rules out position 0, while id 7 is
  // accepted unverified.
  EXPECT_EQ(find({link("veth", 5, 0), link("veth", 2, 7)}, 2, noId), 1u);
  Evidence noComparison{.id = startId(0), .visitingStart = std::nullopt};
  EXPECT_EQ(find({link("veth", 2, std::nullopt)}, 2, noComparison), 0u);
}

TEST(FindPeer, EvidenceIsAskedForOnlyWhenACandidateNeedsIt) {
  Evidence evidence{.id = startId(0)};
  // The first link fails on kind and the second on parent index 9, both before any evidence is
  // consulted.
  EXPECT_EQ(find({link("device", 2, 0), link("veth", 9, std::nullopt)}, 2, evidence), std::nullopt);
  EXPECT_EQ(evidence.idAsked, 0);
  EXPECT_EQ(evidence.sameAsked, 0);
}

}  // namespace
}  // namespace vethdiag
