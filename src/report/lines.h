// SPDX-License-Identifier: Apache-2.0
// Every line of the report as a function of records and shown names, in
// the presentation it is given. Nothing here asks the kernel, the terminal
// or the environment, and nothing writes; the driver and the peer search
// ask and write, piece by piece.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netstate/queries/addresses.h"
#include "netstate/queries/links.h"
#include "netstate/queries/routes.h"
#include "report/presentation.h"
#include "term/style.h"

namespace vethdiag {

// Indents, in spaces.
inline constexpr int kAddressIndent = 3;             // an address of a local interface
inline constexpr int kMainRouteIndent = 2;           // a route of the main section
inline constexpr int kNoteIndent = 3;                // the veth notes and headings
inline constexpr int kPeerAddressIndent = 6;         // an address of the peer
inline constexpr int kNamespaceInterfaceIndent = 5;  // an interface of the peer's namespace
inline constexpr int kNamespaceAddressIndent = 8;    // an address of such an interface
inline constexpr int kNamespaceRouteIndent = 5;      // a route of the peer's namespace

// The veth notes.
inline constexpr const char* kVethNote = "Veth interface";
inline constexpr const char* kScanFailedNote = "Could not scan netns dir";
inline constexpr const char* kNotFoundNote = "Peer not found \xE2\x80\x94 may be deleted or hidden";

// `text` after `spaces` spaces, with its line feed.
std::string indentedLine(int spaces, std::string_view text);

// Forms the lines in one presentation, which it keeps.
class LineFormer {
 public:
  explicit LineFormer(Presentation presentation) : presentation_(presentation) {}

  // A name from the kernel or the file system as the report shows it:
  // escaped for a terminal, byte for byte elsewhere.
  std::string shownName(std::string_view name) const;

  // Name, faint hardware address and MTU fields, state, line feed.
  std::string interfaceLine(const LinkInfo& link) const;

  // An address with its prefix length after `spaces` spaces.
  std::string addressLine(const AddressInfo& address, int spaces) const;

  // A veth note after its indent.
  std::string noteLine(std::string_view note) const;

  // "Peer in namespace: ENTRY as PEER".
  std::string peerLine(std::string_view shownEntry, const LinkInfo& peer) const;

  // "Interfaces in namespace: ENTRY".
  std::string namespaceInterfacesLine(std::string_view shownEntry) const;

  // Name and state of an interface of the peer's namespace.
  std::string namespaceInterfaceLine(const LinkInfo& link) const;

  // "Routes in namespace: ENTRY".
  std::string namespaceRoutesLine(std::string_view shownEntry) const;

  // "Routes in main namespace:".
  std::string mainRoutesLine() const;

  // dst, via, dev and src joined by single spaces; an empty piece keeps
  // both spaces around it. `deviceName` is the looked-up name, none when
  // the lookup failed. No indent, no line feed.
  std::string joinRouteLine(const RouteInfo& route,
                            const std::optional<std::string>& deviceName) const;

 private:
  // Each piece is appended to the line being formed, so that a line is one
  // string, not the join of one string a piece.
  std::string styled(const TextStyle& style, std::string_view text) const;
  void appendStyled(std::string& line, const TextStyle& style, std::string_view text) const;
  void appendState(std::string& line, std::uint32_t flags) const;
  void appendStyledName(std::string& line, std::string_view name) const;
  std::string headingStart(std::string_view heading, std::string_view shownEntry) const;

  Presentation presentation_;
};

}  // namespace vethdiag
