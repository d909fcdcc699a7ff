// SPDX-License-Identifier: Apache-2.0
// Attribute lists as the kernel's replies carry them, one level deep and
// the level nested in each value, with the readers of single values.
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_input.h"
#include "netstate/wire/attributes.h"
#include "support/byte_writer.h"

namespace vethdiag::fuzz {
namespace {

// Every attribute of a well-formed list, in order; nothing for one that is
// malformed.
std::optional<std::vector<Attribute>> split(Bytes bytes) {
  std::vector<Attribute> attributes;
  const auto keep = [&attributes](const Attribute& attribute) {
    attributes.push_back(attribute);
    return VisitResult::Continue;
  };
  const bool wellFormed = forEachAttribute(bytes, keep) != VisitResult::Fail;
  require(wellFormed == isWellFormedAttributeList(bytes), "one verdict on a list's lengths");
  if (!wellFormed) return std::nullopt;
  return attributes;
}

void readValues(const std::vector<Attribute>& attributes) {
  for (const auto& attribute : attributes) {
    const auto number = attributeNumber<std::uint32_t>(attribute);
    require(number.has_value() == (attribute.value.size() >= 4), "a u32 needs 4 value bytes");
    const auto text = attributeText(attribute);
    require(!text || text->size() + 1 == attribute.value.size(), "a text drops its last byte");
  }
}

// The test builders write lists with appendAttribute, so whatever was
// read must come back the same after being written out again.
void checkRoundTrip(const std::vector<Attribute>& attributes) {
  std::vector<std::uint8_t> encoded;
  for (const auto& attribute : attributes)
    test::appendAttribute(encoded, attribute.type, attribute.value);
  const auto reread = split(encoded);
  require(reread && reread->size() == attributes.size(), "a written list reads back whole");
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const auto& a = attributes[i];
    const auto& b = (*reread)[i];
    require(a.type == b.type &&
                std::equal(a.value.begin(), a.value.end(), b.value.begin(), b.value.end()),
            "a written attribute reads back unchanged");
  }
}

}  // namespace
}  // namespace vethdiag::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vethdiag;
  const auto attributes = fuzz::split(Bytes(data, size));
  if (!attributes) return 0;
  fuzz::readValues(*attributes);
  fuzz::checkRoundTrip(*attributes);
  for (const auto& attribute : *attributes) {
    if (const auto nested = fuzz::split(attribute.value)) fuzz::readValues(*nested);
  }
  return 0;
}
