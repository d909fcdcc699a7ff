// SPDX-License-Identifier: Apache-2.0
#include "e2e/json_reader.h"

#include <charconv>

namespace vethdiag::e2e {

// Returns the first match when a key is repeated, since the reader keeps duplicates in the order
// read. The pointer leads into this value and lasts only as long as `members` is unchanged. Null
// means no such key.
const JsonValue* JsonValue::member(std::string_view name) const {
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

// The whole text must be one integer within 64 bits: "1.5" stops at the point and gives nullopt,
// as does a number out of range. A string such as "12" is refused by its kind.
std::optional<std::int64_t> JsonValue::integer() const {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (kind != Kind::Number || result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

// Looks at the direct items only, not into nested arrays.
bool JsonValue::containsString(std::string_view wanted) const {
  for (const auto& item : items) {
    if (item.kind == Kind::String && item.text == wanted) return true;
  }
  return false;
}

namespace {

// Handles code points up to 0xFFFF, all that four hex digits can give. For example, 0xE9 becomes
// the bytes C3 A9.
void appendUtf8(std::string& out, unsigned codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// A recursive descent reader whose methods share one cursor, `position_`. On success a method
// leaves it just past what it read; on false the cursor and the output may be half done, and the
// caller must give up.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool atEnd() {
    skipSpace();
    return position_ == text_.size();
  }

  // Picks the method by the first character without consuming it. `out` must be fresh, because
  // strings, items and members are appended to it.
  bool value(JsonValue& out) {
    skipSpace();
    if (position_ == text_.size()) return false;
    switch (text_[position_]) {
      case '{':
        return object(out);
      case '[':
        return array(out);
      case '"':
        out.kind = JsonValue::Kind::String;
        return string(out.text);
      default:
        return scalar(out);
    }
  }

 private:
  void skipSpace() {
    while (position_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[position_]) != std::string_view::npos) {
      ++position_;
    }
  }

  // Consumes the character only if it matches, but skips the white space before it either way.
  bool take(char wanted) {
    skipSpace();
    if (position_ == text_.size() || text_[position_] != wanted) return false;
    ++position_;
    return true;
  }

  bool object(JsonValue& out) {
    out.kind = JsonValue::Kind::Object;
    ++position_;
    if (take('}')) return true;
    // A comma demands another member, so {"a":1,} fails when string() meets the brace.
    do {
      std::string key;
      JsonValue member;
      // Needed because string() expects the quote right at the cursor.
      skipSpace();
      if (!string(key) || !take(':') || !value(member)) return false;
      out.members.emplace_back(std::move(key), std::move(member));
    } while (take(','));
    return take('}');
  }

  bool array(JsonValue& out) {
    out.kind = JsonValue::Kind::Array;
    ++position_;
    if (take(']')) return true;
    do {
      JsonValue item;
      if (!value(item)) return false;
      out.items.push_back(std::move(item));
    } while (take(','));
    return take(']');
  }

  // Appends the decoded text and consumes both quotes. Text that ends before the closing quote
  // gives false.
  bool string(std::string& out) {
    if (position_ == text_.size() || text_[position_] != '"') return false;
    for (++position_; position_ < text_.size(); ++position_) {
      const char c = text_[position_];
      if (c == '"') {
        ++position_;
        return true;
      }
      if (c != '\\') {
        out += c;
      } else if (!escape(out)) {
        return false;
      }
    }
    return false;
  }

  // Enters on the backslash and leaves the cursor on the escape's last character; the loop in
  // string() steps past it.
  bool escape(std::string& out) {
    if (++position_ == text_.size()) return false;
    const char c = text_[position_];
    // Parallel tables: n is at index 5 of `plain`, and index 5 of `meant` is a line feed.
    const std::string_view plain = "\"\\/bfnrt";
    const std::string_view meant = "\"\\/\b\f\n\r\t";
    if (const auto at = plain.find(c); at != std::string_view::npos) {
      out += meant[at];
      return true;
    }
    // The count includes the u itself, hence five for four digits.
    if (c != 'u' || text_.size() - position_ < 5) return false;
    unsigned codePoint = 0;
    const char* digits = text_.data() + position_ + 1;
    const auto result = std::from_chars(digits, digits + 4, codePoint, 16);
    // from_chars stops early at a character that is no hex digit, so this demands all four.
    if (result.ptr != digits + 4) return false;
    appendUtf8(out, codePoint);
    position_ += 4;
    return true;
  }

  bool scalar(JsonValue& out) {
    const std::size_t start = position_;
    while (position_ < text_.size() &&
           std::string_view(",]} \t\r\n").find(text_[position_]) == std::string_view::npos) {
      ++position_;
    }
    out.text = std::string(text_.substr(start, position_ - start));
    if (out.text == "null") {
      out.kind = JsonValue::Kind::Null;
    } else if (out.text == "true" || out.text == "false") {
      out.kind = JsonValue::Kind::Boolean;
    } else {
      out.kind = JsonValue::Kind::Number;
    }
    // Empty when a delimiter stands where a value should, which is how [1,] is refused.
    return !out.text.empty();
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace

// Reads values that follow one another, as in a stream. Blank text gives an empty vector, while
// one malformed value discards them all and gives nullopt.
std::optional<std::vector<JsonValue>> readJsonValues(std::string_view text) {
  Reader reader(text);
  std::vector<JsonValue> values;
  while (!reader.atEnd()) {
    JsonValue value;
    if (!reader.value(value)) return std::nullopt;
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace vethdiag::e2e
