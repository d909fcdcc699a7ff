// SPDX-License-Identifier: Apache-2.0
// What every query returns beside its records: empty on success, else a
// kind and a text that callers print unchanged. The error keeps only its
// kind and numbers; the text is formed when someone asks for it, so a
// failure that nobody shows, and every success, costs no string.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <string>

namespace vethdiag {

enum class QueryErrorKind : std::uint8_t {
  None,
  SystemError,
  ProtocolError,
  DumpInterrupted,
  LinkNotFound
};

// A number, or a name, filled into the text of a ProtocolError. A name
// lives as long as the program: a literal or an entry of a static table.
class TextArgument {
 public:
  constexpr TextArgument() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): arguments are written as they are
  constexpr TextArgument(const char* name) : name_(name) {}
  template <std::integral Number>
  // NOLINTNEXTLINE(google-explicit-constructor): arguments are written as they are
  constexpr TextArgument(Number number) : number_(static_cast<std::int64_t>(number)) {}

  void appendTo(std::string& text) const;

 private:
  const char* name_ = nullptr;  // none for a number
  std::int64_t number_ = 0;
};

class QueryError {
 public:
  QueryErrorKind kind = QueryErrorKind::None;
  int errorNumber = 0;  // meaningful for SystemError only

  bool failed() const { return kind != QueryErrorKind::None; }
  bool is(QueryErrorKind k) const { return kind == k; }
  // A reply that broke its layout, told apart from an EINVAL that the
  // kernel or a system call answered: the text is the same.
  bool isMalformedReply() const { return malformedReply_; }

  // The text callers print unchanged.
  std::string text() const;

  static QueryError system(int errorNumber);
  // A reply that does not follow its layout: a length that does not fit, a
  // value too short for what is read from it, a malformed attribute list.
  // SystemError 22, "invalid argument", as for a malformed attribute list.
  static QueryError malformed();
  // A ProtocolError whose text is the literal `format` with each "{}"
  // replaced by the next argument.
  static QueryError protocol(const char* format, TextArgument first = {}, TextArgument second = {},
                             TextArgument third = {});
  static QueryError dumpInterrupted();
  static QueryError linkNotFound();

 private:
  const char* format_ = nullptr;  // of a ProtocolError
  bool malformedReply_ = false;
  std::array<TextArgument, 3> arguments_{};
};

// The records of a query together with its error.
template <typename Records>
struct QueryResult {
  Records records{};
  QueryError error;
};

// Text of a system error number: the same bytes on every machine, whatever
// the C library or locale says.
std::string errnoText(int errorNumber);

}  // namespace vethdiag
