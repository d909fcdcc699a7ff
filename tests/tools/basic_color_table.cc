// SPDX-License-Identifier: Apache-2.0
// Writes src/term/nearest_basic_colors.h, the program's 16-colour reduction
// table, from the HSLuv reduction:
//
//   basic_color_table > src/term/nearest_basic_colors.h
//   basic_color_table --check src/term/nearest_basic_colors.h   (exit 1 if stale)
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "support/hsluv.h"

namespace {

// Builds the whole text of a header in memory, one entry for each palette index, then prints it or
// compares it with a file. Both modes use the same text, so even a changed space in a literal
// makes an existing header stale.
constexpr int kPerRow = 16;

std::string tableText() {
  std::ostringstream out;
  out << "// SPDX-License-Identifier: Apache-2.0\n"
         "// The basic colour nearest to each palette index, computed by\n"
         "// tests/tools/basic_color_table.cc from the HSLuv distance; the term unit\n"
         "// tests recompute it. Regenerate rather than edit.\n"
         "#pragma once\n"
         "\n"
         "#include <array>\n"
         "#include <cstdint>\n"
         "\n"
         "namespace vethdiag {\n"
         "\n"
         "// clang-format off\n"
         "inline constexpr std::array<std::uint8_t, 256> kNearestBasicColors = {\n";
  // The row length must divide 256, or the division would drop the last entries.
  for (int row = 0; row < 256 / kPerRow; ++row) {
    out << "   ";
    for (int column = 0; column < kPerRow; ++column) {
      const int basic = vethdiag::nearestBasicColorByHsluv(row * kPerRow + column);
      // Pads one-digit values so that the columns line up.
      out << (basic < 10 ? "  " : " ") << basic << ",";
    }
    // Row 1 is labelled "16 to 31".
    out << "  // " << row * kPerRow << " to " << row * kPerRow + kPerRow - 1 << "\n";
  }
  out << "};\n"
         "// clang-format on\n"
         "\n"
         "}  // namespace vethdiag\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string table = tableText();
  if (argc == 3 && std::string_view(argv[1]) == "--check") {
    std::ifstream file(argv[2], std::ios::binary);
    // A file that cannot be opened reads as empty, and so counts as stale. The comparison is byte
    // for byte.
    const std::string current{std::istreambuf_iterator<char>(file), {}};
    if (current == table) return 0;
    std::cout << argv[2] << " is not what the HSLuv reduction gives; regenerate it with " << argv[0]
              << "\n";
    return 1;
  }
  std::cout << table;
  return 0;
}
