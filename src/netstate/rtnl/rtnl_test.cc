// SPDX-License-Identifier: Apache-2.0
#include "netstate/rtnl/rtnl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <string>

#include "netstate/rtnl/receive_buffer.h"
#include "support/named_rows.h"
#include "support/scripted_transport.h"

namespace vethdiag {
namespace {

using test::PrintTo;

using ::testing::ElementsAre;
using Payloads = std::vector<std::vector<std::uint8_t>>;
using test::datagramOf;
using test::ScriptedMessage;
using test::ScriptedReceive;
using test::TransportScript;

// Requests and replies of the scripted rows share this number. It also appears written out in the
// expected error texts ("expected 77") and in the byte list of the sent request, so a change here
// has to be made there too.
constexpr std::uint32_t kSequence = 77;
// ReplyReader passes over a message whose nlmsg_pid differs from what the transport's ownPortId
// reported, so the scripted transport has to report this same number for the records below to
// reach the consumer.
constexpr std::uint32_t kOwnPort = 4242;
constexpr std::uint16_t kAccepted = RTM_NEWLINK;
// With acceptedType kAccepted, readMessage returns before the consumer call and before the look at
// NLM_F_MULTI, so a message of this type neither delivers a payload nor ends the reply.
constexpr std::uint16_t kOtherType = RTM_DELLINK;

// The 4-byte body makes the request 20 bytes long. It is numbered with the constant rather than
// the process-wide counter, so the scripted replies can be written down in advance.
const RtnlRequest kRequest{RTM_GETLINK, kDumpRequestFlags, kSequence,
                           std::array<std::uint8_t, 4>{0xaa, 0xbb, 0xcc, 0xdd}};

// A reply message for kRequest whose 4-byte payload is `tag` repeated.
ScriptedMessage record(std::uint8_t tag, std::uint16_t flags = NLM_F_MULTI,
                       std::uint16_t type = kAccepted) {
  // Each such message takes 16 header bytes and 4 payload bytes, 20 in all and already a multiple
  // of 4, so a second one starts at offset 20 of its datagram. The default NLM_F_MULTI keeps the
  // reader going; with flags 0 an accepted record ends the reply.
  return {type, flags, kSequence, kOwnPort, {tag, tag, tag, tag}};
}

// Addressed to kRequest's socket.
ScriptedMessage stamped(ScriptedMessage message) {
  // The sequence number is checked first and a wrong one fails the whole reply, while a wrong port
  // id merely gets the message skipped. Both have to match before the status in a message counts.
  message.sequence = kSequence;
  message.portId = kOwnPort;
  return message;
}

// Has no payload and so is 16 bytes long, which the offset 36 in LengthsCheckedBeyondDone counts
// on (20 for the record, 16 for this). readStatus takes a DONE without payload as a plain end.
ScriptedMessage done(std::uint16_t flags = NLM_F_MULTI) {
  return stamped(test::doneMessage(flags));
}

// The code goes in as the kernel would send it, negated: -ENODEV here is reported as ENODEV, 0
// means success, and a positive EIO comes out as -EIO.
ScriptedMessage status(std::uint16_t type, std::int32_t code, std::uint16_t flags = 0) {
  return stamped(test::statusMessage(type, code, flags));
}

ScriptedMessage withSequence(ScriptedMessage message, std::uint32_t sequence) {
  message.sequence = sequence;
  return message;
}

// Sets the port id inside one message's header, which ReplyReader compares with the socket's own.
// The sender of the whole datagram is a separate value, set by fromSender and checked earlier, in
// readReply.
ScriptedMessage withPort(ScriptedMessage message, std::uint32_t portId) {
  message.portId = portId;
  return message;
}

// Overwrites nlmsg_len of the message that starts at `offset` and leaves the datagram's real size
// alone, so the claimed and the actual length disagree.
ScriptedReceive withLengthAt(ScriptedReceive receive, std::size_t offset, std::uint32_t length) {
  test::setMessageLength(receive.datagram, offset, length);
  return receive;
}

// Any sender but 0, the kernel's port id, makes readReply drop the datagram before its size or its
// contents are looked at.
ScriptedReceive fromSender(ScriptedReceive receive, std::uint32_t sender) {
  receive.senderPortId = sender;
  return receive;
}

// Cuts the datagram or extends it with zeros without touching any nlmsg_len, so a shorter size
// drops trailing bytes and a larger one leaves a remainder after the last message.
ScriptedReceive resized(ScriptedReceive receive, std::size_t size) {
  receive.datagram.resize(size, 0);
  return receive;
}

ScriptedReceive receiveError(int error) { return {{}, 0, error}; }

std::vector<std::uint8_t> tagged(std::uint8_t tag) { return {tag, tag, tag, tag}; }

// One reply and what rtnlCollect must make of it. `payloads` is what is left after the exchange,
// so it is empty in rows that fail even when a record had already been accepted.
struct ExchangeCase {
  std::string name;
  std::vector<ScriptedReceive> receives;
  QueryError expected;
  Payloads payloads;
  std::size_t unread = 0;  // datagrams the exchange must leave alone
  // Compared with the message type by readMessage; 0 turns the filter off, as in
  // AcceptedTypeZeroTakesEveryType.
  std::uint16_t acceptedType = kAccepted;
};

// A default QueryError, which is also what finalError returns for a reply that ended without an
// interruption.
const QueryError kSuccess{};

// For consumers that keep nothing an attempt could leave behind.
constexpr auto noRestart = [] {};

// Rows whose script runs dry before the reply has ended expect EAGAIN, the same error as a receive
// that times out. Malformed lengths expect EINVAL. No row expects a second attempt: where
// NLM_F_DUMP_INTR occurs, either a later failure outranks it or the message carries a foreign port
// id and is skipped before its flags are read.
std::vector<ExchangeCase> exchangeCases() {
  // The lengths are picked around the 16-byte header and the rounding to 4: 12 is below the
  // header, 21 rounds up to 24 and overruns a 20-byte datagram, and 200 overruns what follows
  // offset 20. A 17-byte datagram is padded to 20 and still yields a 1-byte payload. In
  // LengthsCheckedBeforeAnyMessage the wrong sequence number fails the reply first, but the walk
  // goes on and the bad length at offset 20 replaces that failure, hence EINVAL instead of the
  // sequence text.
  return {
      {.name = "MessageWithoutMultiEnds",
       .receives = {datagramOf({record(1, 0)}), datagramOf({record(9)})},
       .expected = kSuccess,
       .payloads = {tagged(1)},
       .unread = 1},
      {.name = "MessageWithoutMultiIgnoresRestOfDatagram",
       .receives = {datagramOf({record(1, 0), record(2)})},
       .expected = kSuccess,
       .payloads = {tagged(1)}},
      {.name = "DumpOverSeveralDatagrams",
       .receives = {datagramOf({record(1), record(2)}), datagramOf({record(3)}),
                    datagramOf({done()})},
       .expected = kSuccess,
       .payloads = {tagged(1), tagged(2), tagged(3)}},
      {.name = "DoneWithZeroCodeEnds",
       .receives = {datagramOf({record(1), status(NLMSG_DONE, 0)}), datagramOf({record(9)})},
       .expected = kSuccess,
       .payloads = {tagged(1)},
       .unread = 1},
      {.name = "ErrorWithZeroCodeIsAnAck",
       .receives = {datagramOf({status(NLMSG_ERROR, 0), record(2)})},
       .expected = kSuccess,
       .payloads = {}},
      {.name = "ErrorCodeFails",
       .receives = {datagramOf({record(1), status(NLMSG_ERROR, -ENODEV)})},
       .expected = QueryError::system(ENODEV),
       .payloads = {}},
      {.name = "DoneCodeFailsAndDropsRecords",
       .receives = {datagramOf({record(1)}),
                    datagramOf({status(NLMSG_DONE, -EMSGSIZE, NLM_F_MULTI)})},
       .expected = QueryError::system(EMSGSIZE),
       .payloads = {}},
      {.name = "PositiveCodeIsNegatedToo",
       .receives = {datagramOf({status(NLMSG_ERROR, EIO)})},
       .expected = QueryError::system(-EIO),
       .payloads = {}},
      {.name = "StatusTooShortForItsCode",
       .receives = {datagramOf({stamped({NLMSG_ERROR, 0, 0, 0, {0, 0}})})},
       .expected = QueryError::system(EINVAL),
       .payloads = {}},
      {.name = "FailureOutranksInterruption",
       .receives = {datagramOf({record(1, NLM_F_MULTI | NLM_F_DUMP_INTR)}),
                    datagramOf({status(NLMSG_ERROR, -EBUSY)})},
       .expected = QueryError::system(EBUSY),
       .payloads = {}},
      {.name = "ForeignPortIdSkipped",
       .receives = {datagramOf({withPort(record(1, NLM_F_MULTI | NLM_F_DUMP_INTR), 1),
                                withPort(done(), 1), record(2)}),
                    datagramOf({done()})},
       .expected = kSuccess,
       .payloads = {tagged(2)}},
      {.name = "OtherTypeSkipped",
       .receives = {datagramOf({record(1, NLM_F_MULTI, kOtherType), record(2)}),
                    datagramOf({done()})},
       .expected = kSuccess,
       .payloads = {tagged(2)}},
      {.name = "AcceptedTypeZeroTakesEveryType",
       .receives = {datagramOf({record(1, NLM_F_MULTI, kOtherType), record(2)}),
                    datagramOf({done()})},
       .expected = kSuccess,
       .payloads = {tagged(1), tagged(2)},
       .unread = 0,
       .acceptedType = 0},
      {.name = "EmptyDatagramIsShort",
       .receives = {ScriptedReceive{}},
       .expected = QueryError::protocol("Got short response from netlink"),
       .payloads = {}},
      {.name = "DatagramUnderHeaderIsShort",
       .receives = {resized(datagramOf({record(1)}), 15)},
       .expected = QueryError::protocol("Got short response from netlink"),
       .payloads = {}},
      {.name = "LengthBelowHeader",
       .receives = {withLengthAt(datagramOf({record(1)}), 0, 12)},
       .expected = QueryError::system(EINVAL),
       .payloads = {}},
      {.name = "LengthBeyondDatagram",
       .receives = {withLengthAt(datagramOf({record(1, 0)}), 0, 100)},
       .expected = QueryError::system(EINVAL),
       .payloads = {}},
      {.name = "PaddedLengthBeyondDatagram",
       .receives = {withLengthAt(datagramOf({record(1, 0)}), 0, 21)},
       .expected = QueryError::system(EINVAL),
       .payloads = {}},
      {.name = "LengthsCheckedBeforeAnyMessage",
       .receives = {withLengthAt(datagramOf({withSequence(record(1), 5), record(2)}), 20, 200)},
       .expected = QueryError::system(EINVAL),
       .payloads = {}},
      {.name = "LengthsCheckedBeyondTheMessageThatEnds",
       .receives = {withLengthAt(datagramOf({record(1, 0), record(2)}), 20, 200)},
       .expected = QueryError::system(EINVAL),
       .payloads = {}},
      {.name = "LengthsCheckedBeyondDone",
       .receives = {withLengthAt(datagramOf({record(1), done(), record(2)}), 36, 12)},
       .expected = QueryError::system(EINVAL),
       .payloads = {}},
      {.name = "UnpaddedDatagramIsPadded",
       .receives = {resized(datagramOf({{kAccepted, 0, kSequence, kOwnPort, {7}}}), 17)},
       .expected = kSuccess,
       .payloads = {{7}}},
      {.name = "TrailingBytesIgnored",
       .receives = {resized(datagramOf({record(1, 0)}), 20 + 12)},
       .expected = kSuccess,
       .payloads = {tagged(1)}},
      {.name = "ForeignDatagramsBeforeAndBetweenRepliesSkipped",
       .receives = {fromSender(datagramOf({record(9, 0)}), 99), datagramOf({record(1)}),
                    fromSender(datagramOf({done()}), 0xfffff000), datagramOf({record(2)}),
                    datagramOf({done()})},
       .expected = kSuccess,
       .payloads = {tagged(1), tagged(2)}},
      {.name = "ForeignDatagramsNeitherEndNorFail",
       .receives = {fromSender(datagramOf({status(NLMSG_ERROR, -ENODEV)}), 7),
                    fromSender(datagramOf({withSequence(record(9, 0), 5)}), 7),
                    fromSender(withLengthAt(datagramOf({record(9)}), 0, 12), 7),
                    fromSender(resized(datagramOf({record(9)}), 15), 7),
                    fromSender(ScriptedReceive{}, 7), fromSender(resized(ScriptedReceive{}, 16), 7),
                    datagramOf({record(1, 0)})},
       .expected = kSuccess,
       .payloads = {tagged(1)}},
      {.name = "OnlyForeignDatagramsTimeOut",
       .receives = {fromSender(datagramOf({record(9, 0)}), 99)},
       .expected = QueryError::system(EAGAIN),
       .payloads = {}},
      {.name = "WrongSequence",
       .receives = {datagramOf({withSequence(record(1, 0), 78)})},
       .expected = QueryError::protocol("Wrong Seq nr 78, expected 77"),
       .payloads = {}},
      {.name = "SequencePrintedSigned",
       .receives = {datagramOf({withSequence(record(1, 0), 0xffffffff)})},
       .expected = QueryError::protocol("Wrong Seq nr -1, expected 77"),
       .payloads = {}},
      {.name = "WrongSequenceEvenFromForeignPort",
       .receives = {datagramOf({withPort(withSequence(record(1, 0), 78), 1)})},
       .expected = QueryError::protocol("Wrong Seq nr 78, expected 77"),
       .payloads = {}},
      {.name = "ReceiveTimesOut",
       .receives = {receiveError(EAGAIN)},
       .expected = QueryError::system(EAGAIN),
       .payloads = {}},
      {.name = "KernelFallsSilentMidDump",
       .receives = {datagramOf({record(1)})},
       .expected = QueryError::system(EAGAIN),
       .payloads = {}},
      {.name = "ReceiveFails",
       .receives = {datagramOf({record(1)}), receiveError(ENOBUFS)},
       .expected = QueryError::system(ENOBUFS),
       .payloads = {}},
  };
}

class ExchangeTest : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeTest, EndsAsScripted) {
  const auto& c = GetParam();
  // Shared with the transport the opener makes, so the counts and the receives left over can still
  // be read after the exchange has destroyed that transport.
  auto script = std::make_shared<TransportScript>();
  script->receives.assign(c.receives.begin(), c.receives.end());

  // Goes through rtnlCollect rather than rtnlExchange so that the rows also cover the dropping of
  // records on failure: ErrorCodeFails accepts record(1) first and still has to return none.
  const auto result = rtnlCollect(kRequest, c.acceptedType, test::scriptedOpener(script));

  EXPECT_EQ(result.error.kind, c.expected.kind);
  EXPECT_EQ(result.error.errorNumber, c.expected.errorNumber);
  EXPECT_EQ(result.error.text(), c.expected.text());
  EXPECT_EQ(result.records, c.payloads);
  // A reply that has ended must not be read past its last datagram. Reading on would block on a
  // real socket until the receive limit passed.
  EXPECT_EQ(script->receives.size(), c.unread);
  // An attempt that was repeated would open a second transport, so this also holds each row to a
  // single attempt.
  EXPECT_EQ(script->opened, 1);
  EXPECT_EQ(script->closed, 1);
}

INSTANTIATE_TEST_SUITE_P(Replies, ExchangeTest, ::testing::ValuesIn(exchangeCases()),
                         test::rowName);

// A row makes one of the three steps before the first receive fail: open, then send, then the
// query for the socket's own port id.
struct SetupFailure {
  std::string name;
  int openError = 0;
  int sendError = 0;
  int portIdError = 0;
  int expected = 0;
  // A send that fails still counts as 1, because the script keeps the request it was handed; only
  // a failed open leaves this at 0.
  std::size_t sent = 0;
  // 0 when open itself failed, since there is then no socket to close; 1 once a later step fails.
  int closed = 0;
  std::string text;  // of `expected`, as the report would print it
};

class SetupFailureTest : public ::testing::TestWithParam<SetupFailure> {};

TEST_P(SetupFailureTest, ReportsTheErrorNumberAndReleasesTheSocket) {
  const auto& c = GetParam();
  auto script = std::make_shared<TransportScript>();
  script->openError = c.openError;
  script->sendError = c.sendError;
  script->portIdError = c.portIdError;
  // A reply that would succeed if it were read. It must still be in the script afterwards, which
  // shows that no receive was tried after the failed step.
  script->receives.push_back(datagramOf({record(1, 0)}));

  const auto error = rtnlCollect(kRequest, kAccepted, test::scriptedOpener(script)).error;

  EXPECT_EQ(error.kind, QueryErrorKind::SystemError);
  EXPECT_EQ(error.errorNumber, c.expected);
  EXPECT_EQ(error.text(), c.text);
  EXPECT_EQ(script->sent.size(), c.sent);
  EXPECT_EQ(script->receives.size(), 1u);
  EXPECT_EQ(script->closed, c.closed);
}

// SendTimesOut expects one request: EAGAIN is an error like the others here, and worthAskingAgain
// repeats an attempt just for a cut datagram or an interrupted dump.
INSTANTIATE_TEST_SUITE_P(
    Exchange, SetupFailureTest,
    ::testing::Values(SetupFailure{.name = "Open",
                                   .openError = EAFNOSUPPORT,
                                   .expected = EAFNOSUPPORT,
                                   .text = "address family not supported by protocol"},
                      SetupFailure{.name = "Send",
                                   .sendError = EPERM,
                                   .expected = EPERM,
                                   .sent = 1,
                                   .closed = 1,
                                   .text = "operation not permitted"},
                      SetupFailure{.name = "SendTimesOut",
                                   .sendError = EAGAIN,
                                   .expected = EAGAIN,
                                   .sent = 1,
                                   .closed = 1,
                                   .text = "resource temporarily unavailable"},
                      SetupFailure{.name = "OwnPortId",
                                   .portIdError = EBADF,
                                   .expected = EBADF,
                                   .sent = 1,
                                   .closed = 1,
                                   .text = "bad file descriptor"}),
    test::rowName);

TEST(ExchangeFlowTest, SendsTheRequestOnceHeaderThenBody) {
  auto script = std::make_shared<TransportScript>();
  script->receives.push_back(datagramOf({status(NLMSG_ERROR, 0)}));
  // Three body bytes give a length of 19, not rounded up to 20, and the type and flags have four
  // different bytes, so swapped fields or swapped bytes would show. The reply is a NLMSG_ERROR
  // with code 0, an acknowledgement that ends the exchange without error.
  const RtnlRequest request{0x1234, 0x0305, kSequence, std::array<std::uint8_t, 3>{9, 8, 7}};

  ASSERT_FALSE(rtnlCollect(request, 0, test::scriptedOpener(script)).error.failed());

  // RtnlRequest copies its header out in host byte order, so this list is what a little-endian
  // machine sends.
  const std::vector<std::uint8_t> expected = {
      19,   0,    0,    0,     // nlmsg_len: header and unpadded body
      0x34, 0x12, 0x05, 0x03,  // type, flags
      77,   0,    0,    0,     // sequence: kSequence
      0,    0,    0,    0,     // port id
      9,    8,    7,
  };
  EXPECT_THAT(script->sent, ElementsAre(expected));
}

// Stop and Fail alike: the consumer sees no more, and the reply is read to
// its end, a later error included.
TEST(ExchangeFlowTest, StoppedConsumerSeesNoMoreButReadingGoesOn) {
  // ReplyReader asks only whether the answer was Continue, so both other answers have to behave
  // the same.
  for (const VisitResult answer : {VisitResult::Stop, VisitResult::Fail}) {
    auto script = std::make_shared<TransportScript>();
    script->receives = {datagramOf({record(1), record(2)}), datagramOf({record(3)}),
                        datagramOf({done()})};
    Payloads seen;
    const auto firstOnly = [&seen, answer](Bytes payload) {
      seen.emplace_back(payload.begin(), payload.end());
      return answer;
    };

    const auto error =
        rtnlExchange(kRequest, kAccepted, firstOnly, noRestart, test::scriptedOpener(script));

    // record(2) sits in the same datagram as the first payload and record(3) in the next one, so
    // the consumer must stay uncalled both within a datagram and across datagrams.
    EXPECT_THAT(seen, ElementsAre(tagged(1)));
    EXPECT_TRUE(script->receives.empty());
    // Holds for Fail as well: the exchange does not turn the consumer's answer into an error of
    // its own.
    EXPECT_FALSE(error.failed());
  }
}

TEST(ExchangeFlowTest, StoppedConsumerStillSeesALaterError) {
  auto script = std::make_shared<TransportScript>();
  // The failing DONE comes in a datagram of its own, after the consumer has stopped, so its code
  // is seen only if the exchange goes on receiving.
  script->receives = {datagramOf({record(1), record(2)}),
                      datagramOf({status(NLMSG_DONE, -EMSGSIZE)})};
  const auto stop = [](Bytes) { return VisitResult::Stop; };

  const auto error =
      rtnlExchange(kRequest, kAccepted, stop, noRestart, test::scriptedOpener(script));

  EXPECT_EQ(error.errorNumber, EMSGSIZE);
  EXPECT_EQ(error.text(), "message too long");
}

// Queries that ask again: each attempt is a request of its own, with the
// next sequence number, answered by the next reply of the script.
class QueryRetryTest : public ::testing::Test {
 protected:
  // `foreignFirst` arrive before the kernel's first reply.
  QueryError query(const std::vector<test::ScriptedReply>& attempts,
                   const std::vector<ScriptedReceive>& foreignFirst = {}) {
    // The script has to be made right before the request takes its number: the first request sent
    // must carry script_->firstSequence, and another draw from the counter in between would shift
    // it.
    script_ = test::scriptForAttempts(attempts);
    script_->receives.insert(script_->receives.begin(), foreignFirst.begin(), foreignFirst.end());
    firstSequence_ = script_->firstSequence;
    const RtnlRequest request{RTM_GETLINK, kDumpRequestFlags, nextSequenceNumber()};
    const auto keep = [this](Bytes payload) {
      seen_.emplace_back(payload.begin(), payload.end());
      return VisitResult::Continue;
    };
    // Runs between two attempts, never before the first, so `seen_` ends up with the last
    // attempt's payloads and `restarts_` is one less than the number of attempts.
    const auto restart = [this] {
      seen_.clear();
      ++restarts_;
    };
    return rtnlExchange(request, kAccepted, keep, restart, test::scriptedOpener(script_));
  }

  // The same through rtnlCollect.
  QueryResult<Payloads> collect(const std::vector<test::ScriptedReply>& attempts) {
    // Replaces the script of an earlier call, so the counts of requests start again from zero.
    // `seen_` and `restarts_` stay untouched, as rtnlCollect brings its own consumer and restart.
    script_ = test::scriptForAttempts(attempts);
    const RtnlRequest request{RTM_GETLINK, kDumpRequestFlags, nextSequenceNumber()};
    return rtnlCollect(request, kAccepted, test::scriptedOpener(script_));
  }

  std::vector<std::uint32_t> sentSequences() const {
    std::vector<std::uint32_t> out;
    // nlmsg_seq lies at offset 8, after the 4-byte length, the 2-byte type and the 2-byte flags. A
    // sent request has at least its 16 header bytes, so the load finds a value.
    for (const auto& request : script_->sent) out.push_back(*loadAt<std::uint32_t>(request, 8));
    return out;
  }

  // Three datagrams with the flag on the first message alone: the reader has to remember it until
  // DONE. Both records are accepted all the same, so an attempt yields its tag twice.
  static test::ScriptedReply interrupted(std::uint8_t tag) {
    return {{record(tag, NLM_F_MULTI | NLM_F_DUMP_INTR)}, {record(tag)}, {done()}};
  }

  std::shared_ptr<TransportScript> script_;
  std::uint32_t firstSequence_ = 0;
  Payloads seen_;
  int restarts_ = 0;  // only an attempt that repeats another restarts
};

TEST_F(QueryRetryTest, AnInterruptedDumpIsAskedAgainAndNothingOfItIsKept) {
  // The first two attempts each deliver two payloads before their interruption is reported at the
  // end. The restarts drop them, leaving tags 3 and 4 from the third.
  const auto error = query({interrupted(1), interrupted(2), {{record(3), record(4)}, {done()}}});
  EXPECT_FALSE(error.failed());
  EXPECT_THAT(seen_, ElementsAre(tagged(3), tagged(4)));
  EXPECT_THAT(sentSequences(), ElementsAre(firstSequence_, firstSequence_ + 1, firstSequence_ + 2));
  EXPECT_EQ(script_->closed, 3);
  EXPECT_EQ(restarts_, 2);
}

TEST_F(QueryRetryTest, TenInterruptedAttemptsGiveTheLastOneWithTheInterruption) {
  std::vector<test::ScriptedReply> attempts;
  // Scripts 11 replies for 10 allowed attempts, so an eleventh request would find an answer and
  // show up in the counts and in the tag that was kept.
  for (std::uint8_t tag = 1; tag <= kExchangeAttempts + 1; ++tag)
    attempts.push_back(interrupted(tag));
  const auto error = query(attempts);
  EXPECT_TRUE(error.is(QueryErrorKind::DumpInterrupted));
  EXPECT_THAT(seen_, ElementsAre(tagged(kExchangeAttempts), tagged(kExchangeAttempts)));
  EXPECT_EQ(script_->sent.size(), std::size_t{kExchangeAttempts});
  EXPECT_EQ(script_->closed, kExchangeAttempts);
}

// The interruption is noticed on any message of the reply, the end of the
// dump among them, and the last attempt's payloads come with it.
TEST_F(QueryRetryTest, CollectedPayloadsOfTheLastInterruptedAttemptComeBesideTheInterruption) {
  const std::vector<test::ScriptedReply> onRecords(
      kExchangeAttempts, {{record(1, NLM_F_MULTI | NLM_F_DUMP_INTR), record(2)}, {done()}});
  const auto interruptedRecords = collect(onRecords);
  EXPECT_TRUE(interruptedRecords.error.is(QueryErrorKind::DumpInterrupted));
  EXPECT_THAT(interruptedRecords.records, ElementsAre(tagged(1), tagged(2)));
  EXPECT_EQ(script_->sent.size(), std::size_t{kExchangeAttempts});

  // The flag is on the DONE message here. readMessage looks at it before handling the status, so
  // the interruption counts even though this message ends the reply.
  const std::vector<test::ScriptedReply> onDone(kExchangeAttempts,
                                                {{record(1)}, {done(NLM_F_DUMP_INTR)}});
  const auto interruptedDone = collect(onDone);
  EXPECT_TRUE(interruptedDone.error.is(QueryErrorKind::DumpInterrupted));
  EXPECT_THAT(interruptedDone.records, ElementsAre(tagged(1)));
}

TEST_F(QueryRetryTest, OtherFailuresAreNotAskedAgain) {
  // The second reply would succeed, so a wrongly repeated request would turn the expected ENOBUFS
  // into success.
  const auto error = query({{{record(1)}, {status(NLMSG_DONE, -ENOBUFS)}}, {{done()}}});
  EXPECT_EQ(error.errorNumber, ENOBUFS);
  EXPECT_EQ(script_->sent.size(), 1u);
  EXPECT_EQ(restarts_, 0);
}

// A record far larger than the receive buffer: the first attempt sees the
// datagram cut and must not decode it; the second reads it whole.
TEST_F(QueryRetryTest, ADatagramLargerThanTheBufferIsReadWholeOnTheNextAttempt) {
  // The message is 16 + 100000 = 100016 bytes, and with the 16-byte DONE behind it the datagram
  // has 100032, more than the initial 65536. growFor gets that whole length, and the next attempt
  // receives into the grown buffer.
  ScriptedMessage large{kAccepted, NLM_F_MULTI, 0, 0, std::vector<std::uint8_t>(100000, 7)};
  const test::ScriptedReply reply = {{record(1)}, {large, done()}};
  const auto error = query({reply, reply});
  EXPECT_FALSE(error.failed());
  // record(1) is accepted in both attempts, the first time before the cut datagram arrives.
  // Without the restart there would be three payloads.
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1], large.payload);
  EXPECT_EQ(script_->sent.size(), 2u);
  EXPECT_GE(script_->receiveBufferSize, 100016u);
}

// Another sender's datagram, cut to the buffer, costs the query no
// attempt and the buffer no growth.
TEST_F(QueryRetryTest, AForeignDatagramLargerThanTheBufferCountsTowardNoLimit) {
  // The payload is 8 MiB, well under the 16 MiB bound, so the buffer could grow to hold it. That
  // it stays smaller than 8 MiB is therefore due to the sender check coming before the size check.
  ScriptedMessage large{kAccepted, 0, 0, 0, std::vector<std::uint8_t>(std::size_t{1} << 23, 7)};
  const auto error = query({{{record(1), done()}}}, {fromSender(datagramOf({large}), 99)});
  EXPECT_FALSE(error.failed());
  EXPECT_THAT(seen_, ElementsAre(tagged(1)));
  EXPECT_EQ(script_->sent.size(), 1u);
  EXPECT_LT(script_->receiveBufferSize, std::size_t{1} << 23);
}

struct DatagramSize {
  const char* name;
  std::size_t size;
  std::size_t requests;  // sent in all
  int errorNumber;       // 0, or that of the refusal
};

class ReceiveBufferBoundTest : public ::testing::TestWithParam<DatagramSize> {};

// One message filling a datagram of the row's size, offered to each of
// two attempts: 64 KiB fits at once, 16 MiB is read whole by the second
// attempt, and past 16 MiB the buffer does not grow and nothing is asked
// again. The test holds the static buffer, so the exchange receives into
// a 64 KiB buffer of its own, as the first of a run does, whatever an
// earlier test grew the static one to.
TEST_P(ReceiveBufferBoundTest, GrowsUpToSixteenMibAndRefusesMore) {
  // Must exist before rtnlExchange makes its own ReceiveBuffer, and gives the static buffer back
  // when the test ends.
  const ReceiveBuffer heldStatic;
  const DatagramSize& row = GetParam();
  // The 16 bytes taken off are the netlink header, so the datagram has exactly the row's size.
  // With flags 0 this one message also ends the reply, and no DONE is needed.
  const ScriptedMessage filling{kAccepted, 0, 0, 0, std::vector<std::uint8_t>(row.size - 16, 7)};
  auto script = test::scriptForAttempts({{{filling}}, {{filling}}});
  const RtnlRequest request{RTM_GETLINK, kDumpRequestFlags, nextSequenceNumber()};
  Payloads seen;
  const auto keep = [&seen](Bytes payload) {
    seen.emplace_back(payload.begin(), payload.end());
    return VisitResult::Continue;
  };
  const auto error =
      rtnlExchange(request, kAccepted, keep, noRestart, test::scriptedOpener(script));
  EXPECT_EQ(error.errorNumber, row.errorNumber);
  EXPECT_EQ(script->sent.size(), row.requests);
  EXPECT_EQ(seen, row.errorNumber == 0 ? Payloads{filling.payload} : Payloads{});
}

// Has to equal kLargestSize in receive_buffer.cc, which is local to that file and cannot be named
// here.
constexpr std::size_t kSixteenMib = std::size_t{16} << 20;

// Both limits are inclusive: 65536 received bytes are not more than the buffer's size, and growFor
// accepts exactly 16 MiB. Four bytes more make it return false, so EMSGSIZE stands after one
// request.
INSTANTIATE_TEST_SUITE_P(
    Exchange, ReceiveBufferBoundTest,
    ::testing::Values(
        DatagramSize{.name = "SixtyFourKib", .size = 65536, .requests = 1, .errorNumber = 0},
        DatagramSize{.name = "SixteenMib", .size = kSixteenMib, .requests = 2, .errorNumber = 0},
        DatagramSize{.name = "PastSixteenMib",
                     .size = kSixteenMib + 4,
                     .requests = 1,
                     .errorNumber = EMSGSIZE}),
    test::rowName);

TEST(SequenceNumberTest, ConsecutiveFromOneCallToTheNext) {
  // The counter is shared by the whole process and other tests draw from it, so the starting value
  // is taken as found and just the steps are checked.
  const auto first = nextSequenceNumber();
  EXPECT_EQ(nextSequenceNumber(), first + 1);
  EXPECT_EQ(nextSequenceNumber(), first + 2);
}

}  // namespace
}  // namespace vethdiag
