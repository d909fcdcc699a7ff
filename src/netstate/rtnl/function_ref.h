// SPDX-License-Identifier: Apache-2.0
// A callable passed down for the length of one call, without copying it
// and without allocating: the exchange hands payloads to its consumer this
// way thousands of times per run. Two pointers, passed and kept by value.
// It refers to the callable and must not outlive it: a parameter, or the
// member of an object that lives within that one call (the reply reader of
// one exchange keeps its consumer so), never a variable that holds a
// temporary.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace vethdiag {

template <typename Signature>
class FunctionRef;

template <typename Result, typename... Arguments>
class FunctionRef<Result(Arguments...)> {
 public:
  template <typename Callable,
            typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, FunctionRef>>>
  // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): the copy is excluded above
  FunctionRef(Callable&& callable)  // NOLINT(google-explicit-constructor)
      : callable_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        call_(&invoke<std::remove_reference_t<Callable>>) {}

  Result operator()(Arguments... arguments) const {
    return call_(callable_, std::forward<Arguments>(arguments)...);
  }

 private:
  template <typename Callable>
  static Result invoke(void* callable, Arguments... arguments) {
    return (*static_cast<Callable*>(callable))(std::forward<Arguments>(arguments)...);
  }

  void* callable_;
  Result (*call_)(void*, Arguments...);
};

}  // namespace vethdiag
