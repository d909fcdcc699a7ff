// SPDX-License-Identifier: Apache-2.0
#include "netstate/rtnl.h"

#include <linux/netlink.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "netstate/kernel_transport.h"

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

// Walks the messages of a datagram, already padded to 4 bytes, handing
// each to `visit` until it answers false. False when a length does not
// fit. A remainder under one header is ignored.
template <typename Visit>
bool forEachMessage(Bytes datagram, Visit&& visit) {
  for (std::size_t offset = 0;;) {
    const auto header = loadAt<nlmsghdr>(datagram, offset);
    if (!header) return true;
    const std::size_t length = header->nlmsg_len;
    if (length < kHeaderSize || !fitsWithin(offset, align4(length), datagram.size())) {
      return false;
    }
    const Message message{header->nlmsg_type, header->nlmsg_flags, header->nlmsg_seq,
                          header->nlmsg_pid,
                          datagram.subspan(offset + kHeaderSize, length - kHeaderSize)};
    if (!visit(message)) return true;
    offset += align4(length);
  }
}

// The datagram as a whole is refused before any of its messages is looked
// at when one of its lengths does not fit.
bool lengthsFit(Bytes datagram) {
  return forEachMessage(datagram, [](const Message&) { return true; });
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

  QueryError readDatagram(Bytes datagram) {
    if (!lengthsFit(datagram)) return QueryError::system(EINVAL);
    QueryError error;
    forEachMessage(datagram, [&](const Message& message) {
      error = readMessage(message);
      return !error.failed() && !ended_;
    });
    return error;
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

// The kernel sends from port id 0.
constexpr std::uint32_t kKernelPortId = 0;

// One datagram received, padded to 4 bytes with zeros.
struct Receipt {
  QueryError error;
  Bytes datagram;
  std::size_t cutLength = 0;  // the whole length of a datagram cut to the buffer
  bool foreign = false;       // not sent by the kernel

  static Receipt failed(QueryError error, std::size_t cutLength = 0) {
    Receipt receipt;
    receipt.error = std::move(error);
    receipt.cutLength = cutLength;
    return receipt;
  }
  static Receipt fromForeignSender() {
    Receipt receipt;
    receipt.foreign = true;
    return receipt;
  }
  static Receipt of(Bytes datagram) {
    Receipt receipt;
    receipt.datagram = datagram;
    return receipt;
  }
};

// Receives one datagram. The buffer size is a multiple of 4, so the
// padding never leaves it. A datagram from any other sender than the
// kernel is only marked as such: nothing of it is looked at, not even its
// length. A kernel datagram longer than the buffer was cut and is refused.
Receipt receivePadded(RtnlTransport& transport, std::span<std::uint8_t> buffer) {
  std::size_t received = 0;
  std::uint32_t senderPortId = kKernelPortId;
  if (int error = transport.receive(buffer, received, senderPortId)) {
    return Receipt::failed(QueryError::system(error));
  }
  if (senderPortId != kKernelPortId) return Receipt::fromForeignSender();
  if (received > buffer.size()) return Receipt::failed(messageTooLong(), received);
  if (received < kHeaderSize) {
    return Receipt::failed(QueryError::protocol("Got short response from netlink"));
  }
  const std::size_t padded = std::min(align4(received), buffer.size());
  std::fill(buffer.begin() + received, buffer.begin() + padded, 0);
  return Receipt::of(Bytes(buffer.data(), padded));
}

// Grows the thread's buffer to hold a datagram of `length` bytes; false
// when that is beyond the bound.
bool growReceiveBuffer(std::size_t length) {
  if (length > kLargestReceiveBuffer) return false;
  receiveBuffer().resize(align4(length));
  return true;
}

// A datagram from another sender (one queued before the socket was
// connected) neither ends nor fails the reply, and counts toward no limit.
Attempt readReply(RtnlTransport& transport, ReplyReader& reader) {
  // Only received bytes and the zeroed padding after them are ever read.
  const std::span<std::uint8_t> buffer(receiveBuffer());
  while (!reader.ended()) {
    Receipt receipt = receivePadded(transport, buffer);
    if (receipt.foreign) continue;
    if (receipt.cutLength != 0) {
      return {std::move(receipt.error), growReceiveBuffer(receipt.cutLength)};
    }
    if (!receipt.error.failed()) receipt.error = reader.readDatagram(receipt.datagram);
    if (receipt.error.failed()) return {std::move(receipt.error)};
  }
  return {reader.finalError()};
}

// The header and body of a request, encoded in place.
class EncodedRequest {
 public:
  explicit EncodedRequest(const RtnlRequest& request) {
    const nlmsghdr header = headerOf(request);
    std::memcpy(bytes_.data(), &header, sizeof header);
    std::copy(request.body.begin(), request.body.end(), bytes_.begin() + sizeof header);
    size_ = header.nlmsg_len;
  }
  Bytes bytes() const { return {bytes_.data(), size_}; }

  static nlmsghdr headerOf(const RtnlRequest& request) {
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(kHeaderSize + request.body.size());
    header.nlmsg_type = request.type;
    header.nlmsg_flags = request.flags;
    header.nlmsg_seq = request.sequence;
    header.nlmsg_pid = 0;  // from user space
    return header;
  }

 private:
  std::array<std::uint8_t, kHeaderSize + RequestBody::kCapacity> bytes_{};
  std::size_t size_ = 0;
};

// The socket is closed when the transport goes, on every path, dropping
// whatever the kernel still has queued for it.
Attempt exchangeOver(RtnlTransport& transport, const RtnlRequest& request,
                     std::uint16_t acceptedType, const RtnlConsumer& consumer) {
  if (int error = transport.open()) return {QueryError::system(error)};
  if (int error = transport.send(EncodedRequest(request).bytes())) {
    return {QueryError::system(error)};
  }
  std::uint32_t ownPortId = 0;
  if (int error = transport.ownPortId(ownPortId)) return {QueryError::system(error)};
  ReplyReader reader(request, acceptedType, ownPortId, consumer);
  return readReply(transport, reader);
}

// The kernel's transport lives on the stack; a test's comes from its opener.
Attempt exchangeOnce(const RtnlRequest& request, std::uint16_t acceptedType,
                     const RtnlConsumer& consumer, const TransportOpener& opener) {
  if (!opener) {
    KernelTransport kernel;
    return exchangeOver(kernel, request, acceptedType, consumer);
  }
  const std::unique_ptr<RtnlTransport> transport = opener();
  return exchangeOver(*transport, request, acceptedType, consumer);
}

bool worthAskingAgain(const Attempt& attempt) {
  return attempt.datagramCut || attempt.error.is(QueryErrorKind::DumpInterrupted);
}

}  // namespace

std::uint32_t nextSequenceNumber() {
  // Unsigned arithmetic wraps from 4294967295 to 0.
  return sequenceCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

RequestBody::RequestBody(std::initializer_list<std::uint8_t> bytes) {
  resize(bytes.size());
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size_), bytes_.begin());
}

void RequestBody::resize(std::size_t size, std::uint8_t value) {
  const std::size_t kept = std::min(size, kCapacity);
  if (kept > size_) std::fill(bytes_.begin() + size_, bytes_.begin() + kept, value);
  size_ = kept;
}

std::vector<std::uint8_t> encodeRequest(const RtnlRequest& request) {
  const EncodedRequest encoded(request);
  const Bytes bytes = encoded.bytes();
  return {bytes.begin(), bytes.end()};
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
  const auto append = [&result](Bytes payload) {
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
