/*
 * Collects attribute lists into vectors, reads single values and writes attributes for requests;
 * reading relies on the bounds checks in forEachAttribute and loadAt.
 */
#include "netstate/attributes.h"

namespace vethdiag {

std::optional<std::vector<Attribute>> parseAttributes(Bytes bytes) {
  std::vector<Attribute> attributes;
  const bool wellFormed = forEachAttribute(bytes, [&attributes](const Attribute& attribute) {
    // The copy still views the caller's bytes, so those must outlive the returned vector.
    attributes.push_back(attribute);
    return true;
  });
  if (!wellFormed) return std::nullopt;
  return attributes;
}

std::optional<std::uint32_t> attributeU32(const Attribute& attribute) {
  return loadAt<std::uint32_t>(attribute.value, 0);
}

std::optional<std::string> attributeString(const Attribute& attribute) {
  if (attribute.value.empty()) return std::nullopt;
  return std::string(attribute.value.begin(), attribute.value.end() - 1);
}

void appendAttribute(std::vector<std::uint8_t>& out, std::uint16_t type, Bytes value) {
  rtattr header{};
  header.rta_len = static_cast<std::uint16_t>(kAttributeHeaderSize + value.size());
  header.rta_type = type;
  appendValue(out, header);
  out.insert(out.end(), value.begin(), value.end());
  // The padding stays out of rta_len: a 5-byte value gives rta_len 9 and 3 zero bytes, so the next
  // attribute starts at 12.
  out.resize(out.size() + (align4(header.rta_len) - header.rta_len), 0);
}

void appendAttributeU32(std::vector<std::uint8_t>& out, std::uint16_t type, std::uint32_t value) {
  std::uint8_t raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  appendAttribute(out, type, Bytes(raw, sizeof raw));
}

}  // namespace vethdiag
