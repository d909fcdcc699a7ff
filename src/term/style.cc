// SPDX-License-Identifier: Apache-2.0
#include "term/style.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "term/basic_color.h"

namespace vethdiag {

namespace {

constexpr std::string_view kEscape = "\x1b";
constexpr std::string_view kReset = "\x1b[0m";

// Only decimal digits naming an entry of the 256-colour palette are a
// colour; any other text, the empty one included, is none.
std::optional<int> paletteIndex(std::string_view text) {
  // Without this check the loop would not run and an empty text would come out as index 0.
  if (text.empty()) return {};
  int index = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return {};
    index = index * 10 + (digit - '0');
    // Checked after each digit, so the number never grows past 2559 and cannot overflow, however
    // long the text is. "2560" is already refused at its third digit, while "007" gives 7.
    if (index > 255) return {};
  }
  return index;
}

// The first eight colours have the parameters 30 to 37, the bright ones 90 to 97: index 1 gives
// 31, index 9 gives 91.
int basicColorParameter(int basic) { return basic < 8 ? 30 + basic : 90 + (basic - 8); }

std::string colorParameters(ColorProfile profile, int index) {
  // The 16 basic colours keep their short parameters at every colour level; only indices from 16
  // up depend on the profile.
  if (index < 16) return std::to_string(basicColorParameter(index));
  if (profile == ColorProfile::Ansi16) {
    return std::to_string(basicColorParameter(nearestBasicColor(index)));
  }
  // The report's colours are palette indices, so even a 24-bit terminal gets the index.
  return "38;5;" + std::to_string(index);
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string result;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) result += separator;
    result += items[i];
  }
  return result;
}

// An empty result means no styling, and appendStyledLine then writes no sequence at all. Bold with
// foreground "208" gives "1;38;5;208" under Ansi256; a foreground that is no palette index is left
// out without affecting the rest.
std::string sgrParameters(ColorProfile profile, const TextStyle& style) {
  if (profile == ColorProfile::Monochrome) return {};
  std::vector<std::string> items;
  if (style.bold) items.emplace_back("1");
  if (style.faint) items.emplace_back("2");
  if (const auto index = paletteIndex(style.foreground)) {
    items.push_back(colorParameters(profile, *index));
  }
  return joined(items, ";");
}

// The search goes on behind each match, so replaced text is not searched again. `from` must not be
// empty, since its length is what moves the search past a match.
std::string replacedAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  for (std::size_t start = 0;;) {
    const std::size_t found = text.find(from, start);
    // Without a further match the count is far larger than the rest of the text, and substr cuts
    // it to what is left.
    result += text.substr(start, found - start);
    if (found == std::string_view::npos) return result;
    result += to;
    start = found + from.size();
  }
}

// An empty text is one empty line, and a final LF leaves an empty last line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

void appendStyledLine(std::string& out, std::string_view parameters, std::string_view line) {
  if (parameters.empty()) {
    out.append(line);
    return;
  }
  // Each line is closed with its own reset, so no style runs on into a line break or the padding
  // after it.
  out.append(kEscape).append("[").append(parameters).append("m").append(line).append(kReset);
}

std::string styledLine(std::string_view parameters, std::string_view line) {
  std::string result;
  appendStyledLine(result, parameters, line);
  return result;
}

// Nothing to replace, split or pad.
bool isOneLine(std::string_view text) {
  return text.find_first_of("\t\n") == std::string_view::npos;
}

// Expects the two-character opening at `start` and runs up to and including the final byte, 0x40
// to 0x7e. For "\x1b[31m" the result is 5. A sequence without a final byte reaches to the end of
// the text.
std::size_t controlSequenceLength(std::string_view text, std::size_t start) {
  std::size_t end = start + 2;
  while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7e)) ++end;
  return std::min(end + 1, text.size()) - start;
}

// Columns as UTF-8 code points; control sequences take none.
std::size_t displayWidth(std::string_view line) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < line.size();) {
    if (line.substr(at, 2) == "\x1b[") {
      at += controlSequenceLength(line, at);
      continue;
    }
    // UTF-8 continuation bytes have the form 10xxxxxx; skipping them counts each code point once,
    // at its first byte.
    if ((static_cast<unsigned char>(line[at]) & 0xc0) != 0x80) ++width;
    ++at;
  }
  return width;
}

// Runs on lines that are already styled, so the added spaces stand after the reset and carry no
// style. Widths of 3 and 5 add two spaces to the first line.
void padToWidest(std::vector<std::string>& lines) {
  std::vector<std::size_t> widths;
  std::size_t widest = 0;
  for (const std::string& line : lines) {
    widths.push_back(displayWidth(line));
    widest = std::max(widest, widths.back());
  }
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].append(widest - widths[i], ' ');
}

}  // namespace

std::string styleText(ColorProfile profile, const TextStyle& style, std::string_view text) {
  // Every text the report styles takes this way.
  if (isOneLine(text)) return styledLine(sgrParameters(profile, style), text);
  // Tabs become four spaces because displayWidth would count a tab as one column. CRLF is reduced
  // to LF before the split, or each line would keep a CR at its end.
  const std::string normalised = replacedAll(replacedAll(text, "\t", "    "), "\r\n", "\n");
  const std::string parameters = sgrParameters(profile, style);
  std::vector<std::string> lines;
  for (std::string_view line : splitLines(normalised)) {
    lines.push_back(styledLine(parameters, line));
  }
  // Padding also happens under Monochrome, so the lines of a block are equally wide with and
  // without colour.
  if (lines.size() > 1) padToWidest(lines);
  return joined(lines, "\n");
}

void appendStyledText(std::string& out, ColorProfile profile, const TextStyle& style,
                      std::string_view text) {
  // Gives the same text as styleText; the one-line branches write straight into `out` and save the
  // temporary string.
  if (!isOneLine(text)) {
    out.append(styleText(profile, style, text));
  } else if (profile == ColorProfile::Monochrome) {
    out.append(text);
  } else {
    appendStyledLine(out, sgrParameters(profile, style), text);
  }
}

}  // namespace vethdiag
