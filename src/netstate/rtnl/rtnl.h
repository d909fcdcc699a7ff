// SPDX-License-Identifier: Apache-2.0
// One routing-netlink request and the exchange that sends it and reads its
// reply. Every exchange opens a fresh transport, so it answers for the
// network namespace the calling thread is in at that moment.
#pragma once

#include <linux/netlink.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "bytes/byte_reader.h"
#include "netstate/rtnl/function_ref.h"
#include "netstate/wire/query_error.h"
#include "netstate/wire/visit_result.h"

namespace vethdiag {

// The flags of every dump request.
inline constexpr std::uint16_t kDumpRequestFlags = NLM_F_REQUEST | NLM_F_DUMP;

// The netlink header in front of every message, sent or received.
inline constexpr std::size_t kNetlinkHeaderSize = sizeof(nlmsghdr);

// One routing-netlink request as it goes to the kernel: the 16-byte
// netlink header (nlmsg_len 16 plus the body's length, nlmsg_pid 0) and
// the body, a fixed header and its attributes laid out as one value,
// encoded once, in place. A body that does not fit the room, or that has
// padding bytes of its own, does not compile.
class RtnlRequest {
 public:
  // The largest body, a link request's, is an ifinfomsg and one attribute.
  static constexpr std::size_t kBodyRoom = 48;

  // A request without a body.
  RtnlRequest(std::uint16_t type, std::uint16_t flags, std::uint32_t sequence);

  template <typename Body>
  RtnlRequest(std::uint16_t type, std::uint16_t flags, std::uint32_t sequence, const Body& body)
      : RtnlRequest(type, flags, sequence) {
    static_assert(std::is_trivially_copyable_v<Body>);
    static_assert(std::has_unique_object_representations_v<Body>,
                  "a request body has no padding bytes of its own");
    static_assert(sizeof(Body) <= kBodyRoom, "a request body fits its room");
    setBody(&body, sizeof body);
  }

  std::uint16_t type() const { return header().nlmsg_type; }
  std::uint16_t flags() const { return header().nlmsg_flags; }
  std::uint32_t sequence() const { return header().nlmsg_seq; }
  // The same request under another sequence number, to ask again.
  void renumber(std::uint32_t sequence);

  // What the exchange sends: the header and the body.
  Bytes bytes() const { return {bytes_.data(), header().nlmsg_len}; }
  Bytes body() const { return bytes().subspan(kNetlinkHeaderSize); }

 private:
  nlmsghdr header() const { return copyOut<nlmsghdr>(bytes_.data()); }
  void setBody(const void* body, std::size_t size);

  // Only the first nlmsg_len bytes are ever written or read.
  std::array<std::uint8_t, kNetlinkHeaderSize + kBodyRoom> bytes_{};
};

// The process-wide sequence counter: 1 for the first request of a run.
std::uint32_t nextSequenceNumber();

// The kernel side of one exchange. Narrow so that tests can script it.
// Every call returns 0 or an error number; EAGAIN once a 60-second limit
// on a send or on one receive has passed. receive() copies at most
// buffer.size() bytes but sets `received` to the datagram's whole length,
// so that a datagram cut to the buffer is known as such.
class RtnlTransport {
 public:
  virtual ~RtnlTransport() = default;
  virtual int open() = 0;
  virtual int send(Bytes datagram) = 0;
  virtual int ownPortId(std::uint32_t& portId) = 0;
  virtual int receive(std::span<std::uint8_t> buffer, std::size_t& received,
                      std::uint32_t& senderPortId) = 0;
};

// Opens the transport of one exchange; an empty opener means the kernel,
// whose transport then lives on the exchange's stack.
using TransportOpener = std::function<std::unique_ptr<RtnlTransport>()>;

// Called with each accepted payload, once per message, until it answers
// Stop or Fail; the reply is read to its end all the same. A consumer that
// fails keeps its failure itself.
using RtnlConsumer = FunctionRef<VisitResult(Bytes payload)>;

// Called when the exchange asks the kernel again: whatever the consumer
// took from the abandoned attempt is to be dropped.
using RtnlRestart = FunctionRef<void()>;

// Attempts in all of one exchange.
inline constexpr int kExchangeAttempts = 10;

// One exchange: acceptedType 0 accepts every message type. While a dump
// comes back interrupted (the namespace changed meanwhile) or a datagram
// came cut to the receive buffer (which then grows to hold it), the
// request is sent again on a fresh socket with the next sequence number,
// after `restart`, up to kExchangeAttempts in all, so that no answer mixes
// the payloads of two attempts; the error is that of the last attempt.
QueryError rtnlExchange(const RtnlRequest& request, std::uint16_t acceptedType,
                        RtnlConsumer consumer, RtnlRestart restart,
                        const TransportOpener& opener = {});

// Every accepted payload, copied, in the order received: all of them
// beside no error or DumpInterrupted, none beside any other error.
QueryResult<std::vector<std::vector<std::uint8_t>>> rtnlCollect(const RtnlRequest& request,
                                                                std::uint16_t acceptedType,
                                                                const TransportOpener& opener = {});

}  // namespace vethdiag
