// SPDX-License-Identifier: Apache-2.0
#include "netstate/rtnl/rtnl.h"

#include <linux/netlink.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "netstate/rtnl/kernel_transport.h"
#include "netstate/rtnl/receive_buffer.h"
#include "netstate/rtnl/reply_reader.h"

namespace vethdiag {

namespace {

// The kernel sends from port id 0.
constexpr std::uint32_t kKernelPortId = 0;

// Constant-initialised, so it is ready before any static constructor runs.
std::atomic<std::uint32_t> sequenceCounter{0};

// What one attempt of an exchange came to.
struct Attempt {
  QueryError error;
  bool datagramCut = false;  // the buffer has grown; asking again reads it whole

  bool worthAskingAgain() const { return datagramCut || error.is(QueryErrorKind::DumpInterrupted); }
};

// Datagrams until the reply ends. One from another sender than the kernel
// (queued before the socket was connected) is passed over unread, not
// even its length looked at: it neither ends nor fails the reply and
// counts toward no limit. A kernel datagram longer than the buffer was
// cut and is refused; the buffer grows for the next attempt.
template <typename Transport>
Attempt readReply(Transport& transport, ReceiveBuffer& buffer, ReplyReader& reader) {
  while (!reader.ended()) {
    std::size_t received = 0;
    std::uint32_t senderPortId = kKernelPortId;
    if (int error = transport.receive(buffer.bytes(), received, senderPortId)) {
      return {QueryError::system(error)};
    }
    if (senderPortId != kKernelPortId) continue;
    if (received > buffer.bytes().size()) {
      return {QueryError::system(EMSGSIZE), buffer.growFor(received)};
    }
    if (received < kNetlinkHeaderSize) {
      return {QueryError::protocol("Got short response from netlink")};
    }
    if (!reader.readDatagram(buffer.padded(received))) return {reader.failure()};
  }
  return {reader.finalError()};
}

// The socket is closed when the transport goes, on every path, dropping
// whatever the kernel still has queued for it. One path for every
// transport: the kernel's is named when the program is built, so its
// calls are direct; a test's comes through the seam.
template <typename Transport>
Attempt exchangeOver(Transport& transport, const RtnlRequest& request, std::uint16_t acceptedType,
                     RtnlConsumer consumer, ReceiveBuffer& buffer) {
  if (int error = transport.open()) return {QueryError::system(error)};
  if (int error = transport.send(request.bytes())) {
    return {QueryError::system(error)};
  }
  std::uint32_t ownPortId = 0;
  if (int error = transport.ownPortId(ownPortId)) return {QueryError::system(error)};
  ReplyReader reader(request.sequence(), acceptedType, ownPortId, consumer);
  return readReply(transport, buffer, reader);
}

// The kernel's transport lives on the stack; a test's comes from its opener.
Attempt exchangeOnce(const RtnlRequest& request, std::uint16_t acceptedType, RtnlConsumer consumer,
                     ReceiveBuffer& buffer, const TransportOpener& opener) {
  if (!opener) {
    KernelTransport kernel;
    return exchangeOver(kernel, request, acceptedType, consumer, buffer);
  }
  const std::unique_ptr<RtnlTransport> transport = opener();
  return exchangeOver(*transport, request, acceptedType, consumer, buffer);
}

}  // namespace

std::uint32_t nextSequenceNumber() {
  // Unsigned arithmetic wraps from 4294967295 to 0.
  return sequenceCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

RtnlRequest::RtnlRequest(std::uint16_t type, std::uint16_t flags, std::uint32_t sequence) {
  nlmsghdr header{};
  header.nlmsg_len = static_cast<std::uint32_t>(kNetlinkHeaderSize);
  header.nlmsg_type = type;
  header.nlmsg_flags = flags;
  header.nlmsg_seq = sequence;
  header.nlmsg_pid = 0;  // from user space
  std::memcpy(bytes_.data(), &header, sizeof header);
}

void RtnlRequest::setBody(const void* body, std::size_t size) {
  std::memcpy(bytes_.data() + kNetlinkHeaderSize, body, size);
  const auto length = static_cast<std::uint32_t>(kNetlinkHeaderSize + size);
  std::memcpy(bytes_.data() + offsetof(nlmsghdr, nlmsg_len), &length, sizeof length);
}

void RtnlRequest::renumber(std::uint32_t sequence) {
  std::memcpy(bytes_.data() + offsetof(nlmsghdr, nlmsg_seq), &sequence, sizeof sequence);
}

// The first attempt is the whole exchange unless it asks for another.
QueryError rtnlExchange(const RtnlRequest& request, std::uint16_t acceptedType,
                        RtnlConsumer consumer, RtnlRestart restart, const TransportOpener& opener) {
  ReceiveBuffer buffer;
  Attempt attempt = exchangeOnce(request, acceptedType, consumer, buffer, opener);
  for (int made = 1; made < kExchangeAttempts && attempt.worthAskingAgain(); ++made) {
    restart();
    RtnlRequest again = request;
    again.renumber(nextSequenceNumber());
    attempt = exchangeOnce(again, acceptedType, consumer, buffer, opener);
  }
  return attempt.error;
}

QueryResult<std::vector<std::vector<std::uint8_t>>> rtnlCollect(const RtnlRequest& request,
                                                                std::uint16_t acceptedType,
                                                                const TransportOpener& opener) {
  QueryResult<std::vector<std::vector<std::uint8_t>>> result;
  const auto append = [&result](Bytes payload) {
    result.records.emplace_back(payload.begin(), payload.end());
    return VisitResult::Continue;
  };
  const auto restart = [&result] { result.records.clear(); };
  result.error = rtnlExchange(request, acceptedType, append, restart, opener);
  if (result.error.failed() && !result.error.is(QueryErrorKind::DumpInterrupted)) {
    result.records.clear();
  }
  return result;
}

}  // namespace vethdiag
