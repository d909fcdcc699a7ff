// SPDX-License-Identifier: Apache-2.0
#include "netstate/queries/dump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "support/named_rows.h"
#include "support/scripted_transport.h"

namespace vethdiag {
namespace {

using test::PrintTo;

using test::ScriptedMessage;
using ::testing::ElementsAre;

// The two failures and the policy go into judgeDump; the last three fields are the verdict
// expected from it. The error is compared by kind and number, not by text.
struct VerdictCase {
  std::string name;
  QueryError exchangeError;
  QueryError decodingFailure;
  PartialRecords partial;
  QueryErrorKind kind;
  int errorNumber;
  bool withRecords;
};

class JudgeDumpTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(JudgeDumpTest, RanksTheFailuresAndKeepsRecordsByThePolicy) {
  const auto& c = GetParam();
  const DumpVerdict verdict = judgeDump(c.exchangeError, c.decodingFailure, c.partial);
  EXPECT_EQ(verdict.error.kind, c.kind);
  EXPECT_EQ(verdict.error.errorNumber, c.errorNumber);
  EXPECT_EQ(verdict.withRecords, c.withRecords);
}

using enum PartialRecords;
using Kind = QueryErrorKind;
// A default QueryError stands for no failure, both for the exchange and for decoding.
const QueryError kNone{};
const QueryError kInterruptedDump = QueryError::dumpInterrupted();
const QueryError kNoBuffer = QueryError::system(ENOBUFS);
const QueryError kInvalid = QueryError::system(EINVAL);

// Both failures are set in three cases, to show the ranking: ENOBUFS beats EINVAL, and EINVAL
// beats an interrupted dump. Records survive a decoding failure only under BesideDecodingFailure;
// BesideInterruption is not enough, even if the dump was interrupted as well. The success case
// uses the strictest policy, None, to show that policies matter only beside an error.
INSTANTIATE_TEST_SUITE_P(
    Dumps, JudgeDumpTest,
    ::testing::Values(VerdictCase{.name = "SuccessKeepsRecords",
                                  .exchangeError = kNone,
                                  .decodingFailure = kNone,
                                  .partial = None,
                                  .kind = Kind::None,
                                  .errorNumber = 0,
                                  .withRecords = true},
                      VerdictCase{.name = "FailedExchangeOutranksDecoding",
                                  .exchangeError = kNoBuffer,
                                  .decodingFailure = kInvalid,
                                  .partial = BesideDecodingFailure,
                                  .kind = Kind::SystemError,
                                  .errorNumber = ENOBUFS,
                                  .withRecords = false},
                      VerdictCase{.name = "FailedExchangeDropsRecords",
                                  .exchangeError = kNoBuffer,
                                  .decodingFailure = kNone,
                                  .partial = BesideInterruption,
                                  .kind = Kind::SystemError,
                                  .errorNumber = ENOBUFS,
                                  .withRecords = false},
                      VerdictCase{.name = "DecodingOutranksInterruption",
                                  .exchangeError = kInterruptedDump,
                                  .decodingFailure = kInvalid,
                                  .partial = BesideInterruption,
                                  .kind = Kind::SystemError,
                                  .errorNumber = EINVAL,
                                  .withRecords = false},
                      VerdictCase{.name = "DecodingFailureKeepsEarlierRecordsWhenAllowed",
                                  .exchangeError = kInterruptedDump,
                                  .decodingFailure = kInvalid,
                                  .partial = BesideDecodingFailure,
                                  .kind = Kind::SystemError,
                                  .errorNumber = EINVAL,
                                  .withRecords = true},
                      VerdictCase{.name = "DecodingFailureDropsRecords",
                                  .exchangeError = kNone,
                                  .decodingFailure = QueryError::protocol("lack of bytes"),
                                  .partial = None,
                                  .kind = Kind::ProtocolError,
                                  .errorNumber = 0,
                                  .withRecords = false},
                      VerdictCase{.name = "InterruptionDropsRecords",
                                  .exchangeError = kInterruptedDump,
                                  .decodingFailure = kNone,
                                  .partial = None,
                                  .kind = Kind::DumpInterrupted,
                                  .errorNumber = 0,
                                  .withRecords = false},
                      VerdictCase{.name = "InterruptionKeepsRecordsWhenAllowed",
                                  .exchangeError = kInterruptedDump,
                                  .decodingFailure = kNone,
                                  .partial = BesideInterruption,
                                  .kind = Kind::DumpInterrupted,
                                  .errorNumber = 0,
                                  .withRecords = true}),
    test::rowName);

// The payload is four bytes with the tag first. It is no real link message, and needn't be, as the
// test's own callback is all that reads it.
ScriptedMessage tagged(std::uint8_t tag, std::uint16_t flags = NLM_F_MULTI) {
  return {RTM_NEWLINK, flags, 0, 0, {tag, 0, 0, 0}};
}
// Ends a dump. Without it in an attempt's replies, the exchange would have no end of the list to
// read.
ScriptedMessage done() { return {NLMSG_DONE, NLM_F_MULTI, 0, 0, {}}; }

// An odd value, so it has to be tested before the parity check in gatherTags; otherwise it would
// be passed over like any other odd tag instead of failing.
constexpr std::uint8_t kUndecodable = 0xff;

// Decodes a payload's first byte, kept when even; kUndecodable fails.
// Every byte decoded is noted, in order.
QueryResult<std::vector<int>> gatherTags(const std::vector<test::ScriptedReply>& attempts,
                                         std::vector<std::uint8_t>& decoded,
                                         std::shared_ptr<test::TransportScript>& script) {
  // Handed back through the reference so that the caller can check, after the dump, what was left
  // unread and how many transports were closed.
  script = test::scriptForAttempts(attempts);
  const auto takeEven = [&decoded](Bytes payload, std::vector<int>& kept) {
    // Noted before the byte is judged, so `decoded` also lists odd tags and the one that fails. It
    // is not emptied on a restart and so spans all attempts, unlike `kept`.
    decoded.push_back(payload[0]);
    if (payload[0] == kUndecodable) return QueryError::system(EINVAL);
    // Dropping odd tags mimics a query that filters: a payload can decode well and still add no
    // record.
    if (payload[0] % 2 == 0) kept.push_back(payload[0]);
    return QueryError{};
  };
  const RtnlRequest request{RTM_GETLINK, kDumpRequestFlags, nextSequenceNumber()};
  // This policy lets the records kept before a failing payload come back beside the error, where
  // the tests can see them.
  return gatherDump<int>(request, RTM_NEWLINK, takeEven, BesideDecodingFailure,
                         test::scriptedOpener(script));
}

// The first attempt keeps 2 and 8 but is marked as interrupted, so both are discarded. The second
// keeps 2, passes over 3, keeps 4 and fails at kUndecodable; the 6 behind it in the same reply is
// never decoded.
TEST(GatherDumpTest, StartsEachAttemptAfreshAndDecodesNothingAfterAFailure) {
  std::vector<std::uint8_t> decoded;
  std::shared_ptr<test::TransportScript> script;
  const auto result = gatherTags(
      {
          {{tagged(2, NLM_F_MULTI | NLM_F_DUMP_INTR), tagged(8)}, {done()}},
          {{tagged(2), tagged(3), tagged(4)}, {tagged(kUndecodable), tagged(6), done()}},
      },
      decoded, script);
  // An 8 here would mean that records of the first attempt had survived the restart.
  EXPECT_THAT(result.records, ElementsAre(2, 4));
  EXPECT_EQ(result.error.errorNumber, EINVAL);
  // The first two entries come from the abandoned attempt. The list ends at the failing tag, with
  // no 6 after it.
  EXPECT_THAT(decoded, ElementsAre(2, 8, 2, 3, 4, kUndecodable));
  // Decoding stopped early but reading did not: every scripted reply was consumed.
  EXPECT_TRUE(script->receives.empty());
  EXPECT_EQ(script->closed, 2);
}

// The failure belonged to the attempt that was abandoned: the clean one
// after it comes back whole and without error.
TEST(GatherDumpTest, AFailureOfAnAbandonedAttemptDoesNotSurviveTheRestart) {
  std::vector<std::uint8_t> decoded;
  std::shared_ptr<test::TransportScript> script;
  // In the first attempt 2 is kept and kUndecodable fails, yet the interruption flag leads to a
  // second attempt, which decodes cleanly.
  const auto result = gatherTags(
      {
          {{tagged(2, NLM_F_MULTI | NLM_F_DUMP_INTR), tagged(kUndecodable)}, {done()}},
          {{tagged(4), tagged(6)}, {done()}},
      },
      decoded, script);
  EXPECT_THAT(result.records, ElementsAre(4, 6));
  // This is the check that catches a stale failure. Had the restart not reset it, judgeDump would
  // report EINVAL, and under this policy the records 4 and 6 would look right all the same.
  EXPECT_FALSE(result.error.failed()) << result.error.text();
  // No decoding is skipped in the second attempt: the earlier failure stops only the attempt it
  // occurred in.
  EXPECT_THAT(decoded, ElementsAre(2, kUndecodable, 4, 6));
}

}  // namespace
}  // namespace vethdiag
