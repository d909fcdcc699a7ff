#include "netstate/rtnl.h"

#include <linux/netlink.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>

namespace vethdiag {

namespace {

constexpr std::size_t kHeaderSize = sizeof(nlmsghdr);
constexpr std::size_t kReceiveBufferSize = 65536;

// Constant-initialised, so it is ready before any static constructor runs.
std::atomic<std::uint32_t> sequenceCounter{0};

// One message of a received datagram; the payload points into the buffer.
struct Message {
  std::uint16_t type = 0;
  std::uint16_t flags = 0;
  std::uint32_t sequence = 0;
  std::uint32_t portId = 0;
  Bytes payload;
};

// Cuts a datagram, already padded to 4 bytes, into messages. Nothing when a
// length does not fit: the datagram as a whole is refused before any of
// its messages is looked at.
std::optional<std::vector<Message>> splitMessages(Bytes datagram) {
  std::vector<Message> messages;
  std::size_t offset = 0;
  while (fitsWithin(offset, kHeaderSize, datagram.size())) {
    const auto header = *loadAt<nlmsghdr>(datagram, offset);
    const std::size_t length = header.nlmsg_len;
    if (length < kHeaderSize || !fitsWithin(offset, align4(length), datagram.size())) {
      return std::nullopt;
    }
    messages.push_back({header.nlmsg_type, header.nlmsg_flags, header.nlmsg_seq, header.nlmsg_pid,
                        datagram.subspan(offset + kHeaderSize, length - kHeaderSize)});
    offset += align4(length);
  }
  return messages;
}

// Port ids and sequence numbers are 32-bit fields shown as signed
// decimals, the way netlink tools print them: a port id the kernel chose
// for a user process reads as negative.
std::string signedText(std::uint32_t value) {
  return std::to_string(static_cast<std::int32_t>(value));
}

// The state of one exchange between datagrams.
class ReplyReader {
 public:
  ReplyReader(const RtnlRequest& request, std::uint16_t acceptedType, std::uint32_t ownPortId,
              const RtnlConsumer& consumer)
      : sequence_(request.sequence),
        acceptedType_(acceptedType),
        ownPortId_(ownPortId),
        consumer_(consumer) {}

  bool ended() const { return ended_; }
  QueryError finalError() const {
    return interrupted_ ? QueryError::dumpInterrupted() : QueryError{};
  }

  QueryError readDatagram(Bytes datagram, std::uint32_t senderPortId) {
    const auto messages = splitMessages(datagram);
    if (!messages) return QueryError::system(EINVAL);
    if (senderPortId != 0) {
      return QueryError::protocol("Wrong sender portid " + signedText(senderPortId) +
                                  ", expected 0");
    }
    for (const auto& message : *messages) {
      if (auto error = readMessage(message); error.failed() || ended_) return error;
    }
    return {};
  }

 private:
  QueryError readMessage(const Message& message) {
    if (message.sequence != sequence_) {
      return QueryError::protocol("Wrong Seq nr " + signedText(message.sequence) + ", expected " +
                                  signedText(sequence_));
    }
    if (message.portId != ownPortId_) return {};
    if (message.flags & NLM_F_DUMP_INTR) interrupted_ = true;
    if (message.type == NLMSG_DONE || message.type == NLMSG_ERROR) return readStatus(message);
    if (acceptedType_ != 0 && message.type != acceptedType_) return {};
    if (wantsMore_) wantsMore_ = consumer_(message.payload);
    if (!(message.flags & NLM_F_MULTI)) ended_ = true;
    return {};
  }

  // NLMSG_DONE and NLMSG_ERROR carry a negated error number, 0 for
  // success; a DONE without payload is a plain end. A status payload of 1
  // to 3 bytes cannot hold the code and is refused as EINVAL rather than
  // read past.
  QueryError readStatus(const Message& message) {
    ended_ = true;
    if (message.type == NLMSG_DONE && message.payload.empty()) return {};
    const auto code = loadAt<std::int32_t>(message.payload, 0);
    if (!code) return QueryError::system(EINVAL);
    if (*code == 0) return {};
    // Negated in 64 bits so that INT32_MIN does not overflow; it wraps back.
    return QueryError::system(static_cast<int>(-static_cast<std::int64_t>(*code)));
  }

  std::uint32_t sequence_;
  std::uint16_t acceptedType_;
  std::uint32_t ownPortId_;
  const RtnlConsumer& consumer_;
  bool wantsMore_ = true;
  bool interrupted_ = false;
  bool ended_ = false;
};

// The receive buffer of the calling thread, kept for the run: a query
// allocates nothing to read its reply. It grows only when a datagram did
// not fit, up to a bound that no kernel message comes near.
constexpr std::size_t kLargestReceiveBuffer = std::size_t{16} << 20;

std::vector<std::uint8_t>& receiveBuffer() {
  thread_local std::vector<std::uint8_t> buffer(kReceiveBufferSize);
  return buffer;
}

// What one attempt of an exchange came to.
struct Attempt {
  QueryError error;
  bool datagramCut = false;  // the buffer has grown; asking again reads it whole
};

QueryError messageTooLong() { return QueryError::system(EMSGSIZE); }

// Receives one datagram and pads it to 4 bytes with zeros. The buffer size
// is a multiple of 4, so the padding never leaves it. A datagram longer
// than the buffer was cut and is refused.
QueryError receivePadded(RtnlTransport& transport, std::span<std::uint8_t> buffer, Bytes& datagram,
                         std::uint32_t& senderPortId, std::size_t& cutLength) {
  std::size_t received = 0;
  if (int error = transport.receive(buffer, received, senderPortId)) {
    return QueryError::system(error);
  }
  if (received > buffer.size()) {
    cutLength = received;
    return messageTooLong();
  }
  if (received < kHeaderSize) return QueryError::protocol("Got short response from netlink");
  const std::size_t padded = std::min(align4(received), buffer.size());
  std::fill(buffer.begin() + received, buffer.begin() + padded, 0);
  datagram = Bytes(buffer.data(), padded);
  return {};
}

// Grows the thread's buffer to hold a datagram of `length` bytes; false
// when that is beyond the bound.
bool growReceiveBuffer(std::size_t length) {
  if (length > kLargestReceiveBuffer) return false;
  receiveBuffer().resize(align4(length));
  return true;
}

Attempt readReply(RtnlTransport& transport, ReplyReader& reader) {
  // Only received bytes and the zeroed padding after them are ever read.
  const std::span<std::uint8_t> buffer(receiveBuffer());
  while (!reader.ended()) {
    Bytes datagram;
    std::uint32_t senderPortId = 0;
    std::size_t cutLength = 0;
    auto error = receivePadded(transport, buffer, datagram, senderPortId, cutLength);
    if (cutLength != 0) return {std::move(error), growReceiveBuffer(cutLength)};
    if (!error.failed()) error = reader.readDatagram(datagram, senderPortId);
    if (error.failed()) return {std::move(error)};
  }
  return {reader.finalError()};
}

// The transport is destroyed, and with it the socket closed, on every
// return below, dropping whatever the kernel still has queued for it.
Attempt exchangeOnce(const RtnlRequest& request, std::uint16_t acceptedType,
                     const RtnlConsumer& consumer, const TransportOpener& opener) {
  const std::unique_ptr<RtnlTransport> transport = opener();
  if (int error = transport->open()) return {QueryError::system(error)};
  if (int error = transport->send(encodeRequest(request))) return {QueryError::system(error)};
  std::uint32_t ownPortId = 0;
  if (int error = transport->ownPortId(ownPortId)) return {QueryError::system(error)};
  ReplyReader reader(request, acceptedType, ownPortId, consumer);
  return readReply(*transport, reader);
}

bool worthAskingAgain(const Attempt& attempt) {
  return attempt.datagramCut || attempt.error.is(QueryErrorKind::DumpInterrupted);
}

}  // namespace

std::uint32_t nextSequenceNumber() {
  // Unsigned arithmetic wraps from 4294967295 to 0.
  return sequenceCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::vector<std::uint8_t> encodeRequest(const RtnlRequest& request) {
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderSize + request.body.size());
  nlmsghdr header{};
  header.nlmsg_len = static_cast<std::uint32_t>(kHeaderSize + request.body.size());
  header.nlmsg_type = request.type;
  header.nlmsg_flags = request.flags;
  header.nlmsg_seq = request.sequence;
  header.nlmsg_pid = 0;  // from user space
  appendValue(out, header);
  out.insert(out.end(), request.body.begin(), request.body.end());
  return out;
}

QueryError rtnlExchange(const RtnlRequest& request, std::uint16_t acceptedType,
                        const RtnlConsumer& consumer, const TransportOpener& opener) {
  return exchangeOnce(request, acceptedType, consumer, opener).error;
}

QueryError rtnlQuery(const RequestBuilder& build, std::uint16_t acceptedType,
                     const RtnlConsumer& consumer, const RtnlRestart& restart,
                     const TransportOpener& opener) {
  Attempt attempt;
  for (int made = 0; made < kQueryAttempts; ++made) {
    restart();
    attempt = exchangeOnce(build(), acceptedType, consumer, opener);
    if (!worthAskingAgain(attempt)) break;
  }
  return std::move(attempt.error);
}

QueryResult<std::vector<std::vector<std::uint8_t>>> rtnlCollect(const RtnlRequest& request,
                                                                std::uint16_t acceptedType,
                                                                const TransportOpener& opener) {
  QueryResult<std::vector<std::vector<std::uint8_t>>> result;
  const RtnlConsumer append = [&result](Bytes payload) {
    result.records.emplace_back(payload.begin(), payload.end());
    return true;
  };
  result.error = rtnlExchange(request, acceptedType, append, opener);
  if (result.error.failed() && !result.error.is(QueryErrorKind::DumpInterrupted)) {
    result.records.clear();
  }
  return result;
}

}  // namespace vethdiag
