// SPDX-License-Identifier: Apache-2.0
#include "e2e/kernel_view.h"

#include <algorithm>
#include <sstream>

#include "e2e/json_reader.h"

namespace vethdiag::e2e {

namespace {

// Both marks must match the echo lines of kernelViewProbe character for character. The start mark
// is compared as a whole line; the other is a prefix whose trailing space belongs to it, so that
// "@@ns ns1" leaves the bare name "ns1".
constexpr std::string_view kStartMark = "@@start";
constexpr std::string_view kNamespaceMark = "@@ns ";

// A missing member and one that is not a string both come back empty, which the callers below read
// as "not given".
std::string stringMember(const JsonValue& object, std::string_view name) {
  const JsonValue* value = object.member(name);
  return value != nullptr && value->kind == JsonValue::Kind::String ? value->text : "";
}

// -1 stands for a missing member as well as for one without an integer value; a caller cannot tell
// the two apart.
std::int64_t integerMember(const JsonValue& object, std::string_view name) {
  const JsonValue* value = object.member(name);
  return value != nullptr ? value->integer().value_or(-1) : -1;
}

// The search finds nothing in "00:00:00:00:00:00" and nothing in an empty string, so a zero
// address and a missing one both end up empty. "02:00:00:00:00:01" stops at the 2 and is kept.
std::string hardwareAddress(const JsonValue& link) {
  const std::string address = stringMember(link, "address");
  const bool allZero = address.find_first_not_of("0:") == std::string::npos;
  return allZero ? "" : address;
}

std::string linkKind(const JsonValue& link) {
  const JsonValue* info = link.member("linkinfo");
  const std::string kind = info != nullptr ? stringMember(*info, "info_kind") : "";
  return kind.empty() ? "device" : kind;
}

KernelLink linkFrom(const JsonValue& entry) {
  KernelLink link;
  link.name = stringMember(entry, "ifname");
  link.index = integerMember(entry, "ifindex");
  link.hardwareAddress = hardwareAddress(entry);
  link.mtu = integerMember(entry, "mtu");
  const JsonValue* flags = entry.member("flags");
  // UP is the administrative flag: a link can carry it while it has no carrier.
  link.up = flags != nullptr && flags->containsString("UP");
  link.kind = linkKind(entry);
  return link;
}

// Joins the address dump to a link by interface index, not by name, and keeps the order in which
// the dump lists the addresses.
std::vector<std::string> addressesOf(const JsonValue& addressDump, std::int64_t index) {
  std::vector<std::string> addresses;
  for (const auto& entry : addressDump.items) {
    if (integerMember(entry, "ifindex") != index) continue;
    const JsonValue* infos = entry.member("addr_info");
    // One arm is an lvalue and the other a temporary, so the conditional yields a copy, which the
    // loop keeps alive until it ends. An entry without addr_info is passed over no times.
    for (const auto& info : infos != nullptr ? infos->items : std::vector<JsonValue>{}) {
      if (stringMember(info, "family") != "inet") continue;
      addresses.push_back(stringMember(info, "local") + "/" +
                          std::to_string(integerMember(info, "prefixlen")));
    }
  }
  return addresses;
}

// `ip` writes the default route as "default" and a host route without
// its /32.
std::string destinationText(const std::string& destination) {
  if (destination == "default") return "0.0.0.0/0";
  return destination.find('/') == std::string::npos ? destination + "/32" : destination;
}

std::string piece(const char* label, const std::string& value) {
  return value.empty() ? "" : label + value;
}

std::string routeLine(const JsonValue& route) {
  return destinationText(stringMember(route, "dst")) + " " +
         piece("via ", stringMember(route, "gateway")) + " " +
         piece("dev ", stringMember(route, "dev")) + " " +
         piece("src ", stringMember(route, "prefsrc"));
}

// The dumps are told apart by position alone: links, addresses, routes, in the order of the batch
// in kernelViewProbe. Changing that order means changing the indexes here. Any other number of
// values, or one that is not an array, refuses the whole section.
std::optional<NamespaceView> namespaceFrom(const std::string& name, const std::string& dumps) {
  const auto values = readJsonValues(dumps);
  if (!values || values->size() != 3) return std::nullopt;
  for (const auto& value : *values) {
    if (value.kind != JsonValue::Kind::Array) return std::nullopt;
  }
  NamespaceView view;
  view.name = name;
  for (const auto& entry : (*values)[0].items) {
    view.links.push_back(linkFrom(entry));
    view.links.back().addresses = addressesOf((*values)[1], view.links.back().index);
  }
  for (const auto& route : (*values)[2].items) view.routeLines.push_back(routeLine(route));
  return view;
}

struct Section {
  std::string mark;
  std::string dumps;
};

// A line that begins with "@@" opens a section, and the lines after it belong to it until the next
// mark. Lines before the first mark are dropped. The marks are not checked here; parseKernelView
// does that.
std::vector<Section> sectionsOf(const std::string& probeOutput) {
  std::vector<Section> sections;
  std::istringstream lines(probeOutput);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("@@")) {
      sections.push_back({line, ""});
    } else if (!sections.empty()) {
      sections.back().dumps += line + "\n";
    }
  }
  return sections;
}

std::string stateText(const KernelLink& link) { return link.up ? "UP" : "DOWN"; }

void appendAddresses(std::string& out, const KernelLink& link, const std::string& indent) {
  for (const auto& address : link.addresses) out += indent + address + "\n";
}

// The peer's addresses come first, and the peer then appears again among all links of its
// namespace, with deeper indentation. The heading for routes is left out when there are none.
std::string peerBlock(const NamespaceView& where, const KernelLink& peer) {
  std::string out = "   Peer in namespace: " + where.name + " as " + peer.name + "\n";
  appendAddresses(out, peer, std::string(6, ' '));
  out += "   Interfaces in namespace: " + where.name + "\n";
  for (const auto& link : where.links) {
    out += "     " + link.name + " " + stateText(link) + "\n";
    appendAddresses(out, link, std::string(8, ' '));
  }
  if (!where.routeLines.empty()) out += "   Routes in namespace: " + where.name + "\n";
  for (const auto& line : where.routeLines) out += "     " + line + "\n";
  return out;
}

// The result points into items, so it holds only while that vector lives unchanged. Null means
// that no item has the name.
template <typename Item>
const Item* named(const std::vector<Item>& items, const std::string& name) {
  const auto at = std::find_if(items.begin(), items.end(),
                               [&name](const Item& item) { return item.name == name; });
  return at != items.end() ? &*at : nullptr;
}

// The peer is where the world put it; a peer that the kernel's view lacks
// gives a line that no report holds.
std::string peerSearch(const WorldView& view, const KernelLink& local, const BuiltPeers& peers) {
  std::string out = "   Veth interface\n";
  const auto built = peers.find(local.name);
  if (built == peers.end())
    return out + "   Peer not found \xE2\x80\x94 may be deleted or hidden\n";
  const NamespaceView* where = named(view.named, built->second.namespaceName);
  // A missing namespace carries on as a null peer, so both failures end in the same line below.
  // Only named namespaces are searched, not view.start.
  const KernelLink* peer = where != nullptr ? named(where->links, built->second.name) : nullptr;
  if (peer == nullptr) {
    return out + "(the kernel's view lacks " + built->second.name + " in " +
           built->second.namespaceName + ")\n";
  }
  return out + peerBlock(*where, *peer);
}

// An empty hardware address leaves its spaces behind, which gives "lo   65536 DOWN" with three
// spaces. The block ends with an empty line.
std::string interfaceBlock(const WorldView& view, const KernelLink& link, const BuiltPeers& peers) {
  std::string out = link.name + "  " + link.hardwareAddress + " " + std::to_string(link.mtu) + " " +
                    stateText(link) + "\n";
  appendAddresses(out, link, "   ");
  if (link.kind == "veth") out += peerSearch(view, link, peers);
  return out + "\n";
}

// A final line feed adds no line: "a\n" and "a" both give one line. sameLines has to report that
// difference separately.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// The -d option adds the linkinfo that linkKind reads, and -4 keeps IPv6 out of addresses and
// routes. The -e test covers an empty or missing /run/netns, where the shell leaves the pattern
// itself as the only word.
std::string kernelViewProbe() {
  return R"sh(
dumps() {
  ip "$@" -4 -j -d -batch - <<'EOF'
link show
addr show
route show
EOF
}
echo @@start
dumps
for path in /run/netns/*; do
  [ -e "$path" ] || continue
  name=${path##*/}
  echo "@@ns $name"
  dumps -n "$name"
done
)sh";
}

std::optional<WorldView> parseKernelView(const std::string& probeOutput) {
  WorldView view;
  bool sawStart = false;
  for (const auto& section : sectionsOf(probeOutput)) {
    const bool isStart = section.mark == kStartMark;
    // An unknown mark refuses the whole output rather than skipping a section, so a test cannot
    // compare against half a view.
    if (!isStart && !section.mark.starts_with(kNamespaceMark)) return std::nullopt;
    const std::string name = isStart ? "" : section.mark.substr(kNamespaceMark.size());
    auto parsed = namespaceFrom(name, section.dumps);
    if (!parsed) return std::nullopt;
    if (isStart) {
      view.start = std::move(*parsed);
      sawStart = true;
    } else {
      view.named.push_back(std::move(*parsed));
    }
  }
  // The shell expands the glob in its locale's order, while strings compare by bytes, which puts
  // "B" before "a".
  std::sort(view.named.begin(), view.named.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  if (!sawStart) return std::nullopt;
  return view;
}

// Links and routes keep the order of the kernel's dumps. The heading for routes stands even when
// no route follows, unlike in peerBlock.
std::string expectedReport(const WorldView& view, const BuiltPeers& peers) {
  std::string out;
  for (const auto& link : view.start.links) out += interfaceBlock(view, link, peers);
  out += "Routes in main namespace:\n";
  for (const auto& line : view.start.routeLines) out += "  " + line + "\n";
  return out + "\n";
}

::testing::AssertionResult sameLines(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  const auto wanted = linesOf(expected);
  const auto got = linesOf(actual);
  std::size_t line = 0;
  while (line < wanted.size() && line < got.size() && wanted[line] == got[line]) ++line;
  auto shown = [line](const std::vector<std::string>& lines) {
    return line < lines.size() ? "\"" + lines[line] + "\"" : std::string("(no more lines)");
  };
  return ::testing::AssertionFailure()
         << "first difference at line " << line + 1 << " of " << wanted.size() << " expected and "
         << got.size() << " written lines:\n  expected " << shown(wanted) << "\n  written  "
         << shown(got)
         << (wanted.size() == got.size() && line == wanted.size()
                 ? "\n  (the lines agree; the final line feed differs)"
                 : "");
}

}  // namespace vethdiag::e2e
