// SPDX-License-Identifier: Apache-2.0
// Writes src/report/escaped_code_points.h, the code points that a terminal
// is given escaped, from the Unicode Character Database as Debian's
// unicode-data installs it (/usr/share/unicode):
//
//   escaped_code_points_table DATA_DIR > src/report/escaped_code_points.h
//   escaped_code_points_table --check DATA_DIR src/report/escaped_code_points.h
//                                                            (exit 1 if stale)
//
// The code points are those with the property Default_Ignorable_Code_Point
// (DerivedCoreProperties.txt) and those of the general categories Cf, Zl and
// Zp (extracted/DerivedGeneralCategory.txt), merged into ranges that are
// sorted and neither touch nor overlap.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Turns two Unicode data files into the text of a header that lists code point ranges. Each file
// is reduced to a version and the ranges whose value is wanted; the two lists are then joined,
// sorted, merged and formatted. The result is printed or, with --check, compared with an existing
// header. Data that cannot be opened, has no version, mixes versions or yields no ranges stops the
// run before a table is made.
struct Range {
  char32_t first;
  char32_t last;
};

struct DataFile {
  std::string version;  // such as 15.0.0, from the file's first line
  // In the order of the file, not yet merged.
  std::vector<Range> ranges;
};

constexpr std::string_view kIgnorableFile = "DerivedCoreProperties.txt";
constexpr std::string_view kCategoryFile = "extracted/DerivedGeneralCategory.txt";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  // The result is a view into the caller's text and lives no longer than that text.
  return text.substr(first, last - first + 1);
}

// "0600..0605" or "00AD".
Range parseCodePoints(std::string_view field) {
  const auto dots = field.find("..");
  const auto number = [](std::string_view hex) {
    // std::stoul throws when the field does not start with a hexadecimal number, and nothing here
    // catches it.
    return static_cast<char32_t>(std::stoul(std::string(hex), nullptr, 16));
  };
  // A single code point becomes a range whose ends are equal, since both ends are inclusive.
  if (dots == std::string_view::npos) return {number(field), number(field)};
  return {number(field.substr(0, dots)), number(field.substr(dots + 2))};
}

// "# DerivedCoreProperties-15.0.0.txt" gives "15.0.0".
std::string versionOf(std::string_view firstLine) {
  // The last dash is taken, so a dash earlier in the name does no harm.
  const auto dash = firstLine.rfind('-');
  const auto suffix = firstLine.rfind(".txt");
  if (dash == std::string_view::npos || suffix == std::string_view::npos || suffix < dash) {
    // An empty version makes tableFromData reject the data.
    return {};
  }
  return std::string(firstLine.substr(dash + 1, suffix - dash - 1));
}

// The ranges of the lines "code points ; value # comment" whose value is
// one of `values`.
std::optional<DataFile> readDataFile(const std::string& path, const std::set<std::string>& values) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  DataFile data;
  std::string line;
  // This uses up the first line, so the loop below starts at the second.
  if (std::getline(file, line)) data.version = versionOf(line);
  while (std::getline(file, line)) {
    // The comment is cut off first, as it may hold a semicolon of its own. Without a '#', find
    // gives npos and substr keeps the whole line.
    const std::string_view text = std::string_view(line).substr(0, line.find('#'));
    const auto semicolon = text.find(';');
    // Blank lines and lines that are only a comment end here.
    if (semicolon == std::string_view::npos) continue;
    // The whole trimmed value must match, not a part of it.
    if (values.count(std::string(trimmed(text.substr(semicolon + 1)))) == 0) continue;
    data.ranges.push_back(parseCodePoints(trimmed(text.substr(0, semicolon))));
  }
  return data;
}

std::vector<Range> merged(std::vector<Range> ranges) {
  // Merging in one pass needs this order, as each range is then compared only with the last one
  // kept. Ranges with an equal start may come in either order.
  std::sort(ranges.begin(), ranges.end(), [](Range a, Range b) { return a.first < b.first; });
  std::vector<Range> out;
  for (const Range range : ranges) {
    // The + 1 also joins neighbours: 0600..0605 and 0606..0608 become 0600..0608.
    if (!out.empty() && range.first <= out.back().last + 1) {
      // The maximum matters when a range lies inside the one before: 0600..0605 followed by
      // 0601..0602 must still end at 0605.
      out.back().last = std::max(out.back().last, range.last);
    } else {
      out.push_back(range);
    }
  }
  return out;
}

std::string hex(char32_t codePoint) {
  std::ostringstream out;
  out << "0x" << std::hex;
  // The width is a minimum and applies to the next output alone, so it is set after "0x": 0xad
  // gives 0x00ad, and 0xe0001 keeps its five digits.
  out.width(4);
  out.fill('0');
  out << static_cast<unsigned long>(codePoint);
  return out.str();
}

// The version is part of the text, so a header from other data is stale even where the ranges are
// the same.
std::string tableText(const std::string& version, const std::vector<Range>& ranges) {
  std::ostringstream out;
  out << "// SPDX-License-Identifier: Apache-2.0\n"
         "// The code points other than controls that a terminal is given escaped,\n"
         "// as they draw nothing, hide themselves or change how the text around\n"
         "// them shows: those with the property Default_Ignorable_Code_Point and\n"
         "// those of the general categories Cf (format), Zl and Zp (the line and\n"
         "// paragraph separators), of Unicode "
      << version
      << ". Written by\n"
         "// tests/tools/escaped_code_points_table.cc from the Unicode Character\n"
         "// Database; a unit test checks it against the data. Regenerate rather\n"
         "// than edit.\n"
         "#pragma once\n"
         "\n"
         "namespace vethdiag {\n"
         "\n"
         "struct CodePointRange {\n"
         "  char32_t first;\n"
         "  char32_t last;\n"
         "};\n"
         "\n"
         "// Sorted; no two ranges touch or overlap.\n"
         "// clang-format off\n"
         "inline constexpr CodePointRange kEscapedCodePoints[] = {\n";
  for (const Range range : ranges) {
    out << "    {" << hex(range.first) << ", " << hex(range.last) << "},\n";
  }
  out << "};\n"
         "// clang-format on\n"
         "\n"
         "}  // namespace vethdiag\n";
  return out.str();
}

// The table from the data in `dataDir`, or nothing (with the reason
// written) when the data cannot be read.
std::optional<std::string> tableFromData(const std::string& dataDir) {
  const auto ignorable =
      readDataFile(dataDir + "/" + std::string(kIgnorableFile), {"Default_Ignorable_Code_Point"});
  const auto categories =
      readDataFile(dataDir + "/" + std::string(kCategoryFile), {"Cf", "Zl", "Zp"});
  if (!ignorable || !categories) {
    std::cout << "cannot read " << kIgnorableFile << " and " << kCategoryFile << " in " << dataDir
              << " (Debian's unicode-data installs them in /usr/share/unicode)\n";
    return std::nullopt;
  }
  // Ranges from two Unicode versions would give a table that belongs to neither, and an empty list
  // means that no line had a wanted value.
  if (ignorable->version.empty() || ignorable->version != categories->version ||
      ignorable->ranges.empty() || categories->ranges.empty()) {
    std::cout << "the Unicode data in " << dataDir << " is not of one version, or is empty\n";
    return std::nullopt;
  }
  std::vector<Range> ranges = ignorable->ranges;
  // The lists overlap, as a code point such as U+00AD has both the property and the category Cf;
  // merged() folds the duplicates.
  ranges.insert(ranges.end(), categories->ranges.begin(), categories->ranges.end());
  return tableText(ignorable->version, merged(ranges));
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 4 && std::string_view(argv[1]) == "--check";
  if (!check && argc != 2) {
    std::cout << "usage: " << argv[0] << " [--check] DATA_DIR [HEADER]\n";
    return 2;
  }
  // --check moves the data directory from argument 1 to argument 2.
  const auto table = tableFromData(argv[check ? 2 : 1]);
  if (!table) return 1;
  if (check) {
    std::ifstream file(argv[3], std::ios::binary);
    // A header that cannot be opened reads as empty and is reported as stale.
    const std::string current{std::istreambuf_iterator<char>(file), {}};
    if (current == *table) return 0;
    std::cout << argv[3] << " is not what the Unicode data in " << argv[2]
              << " gives; regenerate it with " << argv[0] << " " << argv[2] << "\n";
    return 1;
  }
  std::cout << *table;
  return 0;
}
