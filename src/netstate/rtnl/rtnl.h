// SPDX-License-Identifier: Apache-2.0
// One routing-netlink request and the exchange that sends it and reads its
// reply. Every exchange opens a fresh transport, so it answers for the
// network namespace the calling thread is in at that moment.
#pragma once

#include <linux/netlink.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "netstate/rtnl/function_ref.h"
#include "netstate/wire/byte_reader.h"
#include "netstate/wire/query_error.h"

namespace vethdiag {

// The flags of every dump request.
inline constexpr std::uint16_t kDumpRequestFlags = NLM_F_REQUEST | NLM_F_DUMP;

// The body of a request, held in place: the largest, a link request, is
// an ifinfomsg and one attribute.
class RequestBody {
 public:
  static constexpr std::size_t kCapacity = 48;

  RequestBody() = default;
  RequestBody(std::initializer_list<std::uint8_t> bytes);

  std::size_t size() const { return size_; }
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  const std::uint8_t* begin() const { return bytes_.data(); }
  const std::uint8_t* end() const { return bytes_.data() + size_; }
  // New bytes are `value`. A body never grows past kCapacity: the
  // builders are fixed (the request tests hold each to its bytes), and a
  // resize beyond it stops there, which appendValue sees.
  void resize(std::size_t size, std::uint8_t value = 0);

 private:
  std::array<std::uint8_t, kCapacity> bytes_{};
  std::size_t size_ = 0;
};

struct RtnlRequest {
  std::uint16_t type = 0;
  std::uint16_t flags = 0;
  std::uint32_t sequence = 0;
  RequestBody body;  // fixed header and attributes, encoded
};

// The process-wide sequence counter: 1 for the first request of a run.
std::uint32_t nextSequenceNumber();

// The 16-byte netlink header (nlmsg_len 16 plus the body's length,
// nlmsg_pid 0) followed by the body, encoded in place: what the exchange
// sends.
class EncodedRequest {
 public:
  explicit EncodedRequest(const RtnlRequest& request);
  Bytes bytes() const { return {bytes_.data(), size_}; }

 private:
  // Only the first size_ bytes are ever written or read.
  std::array<std::uint8_t, sizeof(nlmsghdr) + RequestBody::kCapacity> bytes_;
  std::size_t size_ = 0;
};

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

// Called with each accepted payload, once per message; answers whether it
// wants more.
using RtnlConsumer = FunctionRef<bool(Bytes payload)>;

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
                        const RtnlConsumer& consumer, const RtnlRestart& restart,
                        const TransportOpener& opener = {});

// Every accepted payload, copied, in the order received: all of them
// beside no error or DumpInterrupted, none beside any other error.
QueryResult<std::vector<std::vector<std::uint8_t>>> rtnlCollect(const RtnlRequest& request,
                                                                std::uint16_t acceptedType,
                                                                const TransportOpener& opener = {});

}  // namespace vethdiag
