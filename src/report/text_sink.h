// SPDX-License-Identifier: Apache-2.0
// Where the report's text goes, piece by piece as it is formed.
#pragma once

#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vethdiag {

// Takes each piece of the report and tells whether one could not be
// written: after a failed write nothing more reaches the reader, and the
// run must not end as a success.
class TextSink {
 public:
  using Write = std::function<void(std::string_view text)>;
  using Failed = std::function<bool()>;

  TextSink(Write write, Failed failed) : write_(std::move(write)), failed_(std::move(failed)) {}

  // A sink whose writes cannot fail, such as one into a string.
  template <typename Writer>
  requires(std::is_invocable_v<const Writer&, std::string_view> &&
           !std::is_same_v<std::remove_cvref_t<Writer>, TextSink>) TextSink(Writer write)
      : TextSink(Write(std::move(write)), [] { return false; }) {}

  void operator()(std::string_view text) const { write_(text); }
  bool failed() const { return failed_(); }

 private:
  Write write_;
  Failed failed_;
};

}  // namespace vethdiag
