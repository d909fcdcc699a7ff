// SPDX-License-Identifier: Apache-2.0
// Test support: a transport that replays scripted datagrams instead of
// talking to the kernel, and builders for the netlink messages it replays.
#pragma once

#include <linux/netlink.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "bytes/byte_reader.h"
#include "netstate/rtnl/rtnl.h"
#include "support/byte_writer.h"

namespace vethdiag::test {

// One netlink message: header fields and the payload after the header.
struct ScriptedMessage {
  std::uint16_t type = 0;
  std::uint16_t flags = 0;
  std::uint32_t sequence = 0;
  std::uint32_t portId = 0;
  std::vector<std::uint8_t> payload;
};

// Encodes messages one after the other, each padded to 4 bytes.
inline std::vector<std::uint8_t> encodeMessages(const std::vector<ScriptedMessage>& messages) {
  std::vector<std::uint8_t> out;
  for (const auto& m : messages) {
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(sizeof header + m.payload.size());
    header.nlmsg_type = m.type;
    header.nlmsg_flags = m.flags;
    header.nlmsg_seq = m.sequence;
    header.nlmsg_pid = m.portId;
    appendValue(out, header);
    out.insert(out.end(), m.payload.begin(), m.payload.end());
    out.resize(align4(out.size()), 0);
  }
  return out;
}

// The 4-byte code of an NLMSG_ERROR or NLMSG_DONE payload (0 or -errno).
inline std::vector<std::uint8_t> statusPayload(std::int32_t code) {
  std::vector<std::uint8_t> out(sizeof code);
  std::memcpy(out.data(), &code, sizeof code);
  return out;
}

// The end of a dump: NLMSG_DONE without a code.
inline ScriptedMessage doneMessage(std::uint16_t flags = NLM_F_MULTI) {
  return {NLMSG_DONE, flags, 0, 0, {}};
}

// An NLMSG_ERROR or NLMSG_DONE that carries `code`.
inline ScriptedMessage statusMessage(std::uint16_t type, std::int32_t code,
                                     std::uint16_t flags = 0) {
  return {type, flags, 0, 0, statusPayload(code)};
}

// The bytes that the exchange sends for `request`.
inline std::vector<std::uint8_t> encodedRequest(const RtnlRequest& request) {
  const Bytes bytes = request.bytes();
  return {bytes.begin(), bytes.end()};
}

// Takes one number from the process-wide counter and returns the one the
// next request will carry, so a script can answer a request that the code
// under test builds itself. Single-threaded tests only.
inline std::uint32_t sequenceOfNextRequest() { return nextSequenceNumber() + 1; }

// What one receive call yields: a datagram from a sender, or an error.
struct ScriptedReceive {
  std::vector<std::uint8_t> datagram;
  std::uint32_t senderPortId = 0;
  int error = 0;
};

// Overwrites the nlmsg_len of the message at `offset` of an encoded
// datagram, to script lengths that do not fit.
inline void setMessageLength(std::vector<std::uint8_t>& datagram, std::size_t offset,
                             std::uint32_t length) {
  if (!fitsWithin(offset, sizeof length, datagram.size())) return;
  std::memcpy(datagram.data() + offset, &length, sizeof length);
}

// One datagram from the kernel holding `messages`.
inline ScriptedReceive datagramOf(const std::vector<ScriptedMessage>& messages) {
  return {encodeMessages(messages), 0, 0};
}

// Shared between a test and the transports it hands out, so the test can
// inspect what was sent and whether the transport was closed.
struct TransportScript {
  int openError = 0;
  int sendError = 0;
  int portIdError = 0;
  std::uint32_t ownPortId = 4242;
  std::deque<ScriptedReceive> receives;
  std::vector<std::vector<std::uint8_t>> sent;
  int opened = 0;
  int closed = 0;
  std::size_t receiveBufferSize = 0;  // of the latest receive call
  std::uint32_t firstSequence = 0;    // that scriptForAttempts answers first
};

class ScriptedTransport : public RtnlTransport {
 public:
  explicit ScriptedTransport(std::shared_ptr<TransportScript> script)
      : script_(std::move(script)) {}
  ~ScriptedTransport() override {
    if (isOpen_) ++script_->closed;
  }
  int open() override {
    if (script_->openError) return script_->openError;
    isOpen_ = true;
    ++script_->opened;
    return 0;
  }
  int send(Bytes datagram) override {
    script_->sent.emplace_back(datagram.begin(), datagram.end());
    return script_->sendError;
  }
  int ownPortId(std::uint32_t& portId) override {
    portId = script_->ownPortId;
    return script_->portIdError;
  }
  int receive(std::span<std::uint8_t> buffer, std::size_t& received,
              std::uint32_t& senderPortId) override {
    script_->receiveBufferSize = buffer.size();
    // An exhausted script behaves like a kernel that never answers.
    if (script_->receives.empty()) return EAGAIN;
    ScriptedReceive next = std::move(script_->receives.front());
    script_->receives.pop_front();
    if (next.error) return next.error;
    // Like the kernel: at most the buffer is filled, the whole length told.
    received = next.datagram.size();
    std::copy_n(next.datagram.begin(), std::min(received, buffer.size()), buffer.begin());
    senderPortId = next.senderPortId;
    return 0;
  }

 private:
  std::shared_ptr<TransportScript> script_;
  bool isOpen_ = false;
};

// The datagrams that answer one request.
using ScriptedReply = std::vector<std::vector<ScriptedMessage>>;

// A script that answers the requests the code under test is about to make,
// one attempt after the other: the messages of the k-th reply get the
// sequence number of the k-th next request and the transport's port id.
inline std::shared_ptr<TransportScript> scriptForAttempts(
    const std::vector<ScriptedReply>& attempts) {
  auto script = std::make_shared<TransportScript>();
  std::uint32_t sequence = sequenceOfNextRequest();
  script->firstSequence = sequence;
  for (const auto& reply : attempts) {
    for (auto messages : reply) {
      for (auto& message : messages) {
        message.sequence = sequence;
        message.portId = script->ownPortId;
      }
      script->receives.push_back(datagramOf(messages));
    }
    ++sequence;
  }
  return script;
}

inline std::shared_ptr<TransportScript> scriptFor(const ScriptedReply& reply) {
  return scriptForAttempts({reply});
}

inline TransportOpener scriptedOpener(std::shared_ptr<TransportScript> script) {
  return [script] { return std::make_unique<ScriptedTransport>(script); };
}

}  // namespace vethdiag::test
