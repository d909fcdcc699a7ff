// SPDX-License-Identifier: Apache-2.0
// Rows of a parameterised test that carry their name in a `name` field:
// gtest prints such a row by its name (with `using test::PrintTo;` in the
// test's own namespace, where argument-dependent lookup finds it) and
// names each instance after it (`test::rowName` as the last argument of
// INSTANTIATE_TEST_SUITE_P).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace vethdiag::test {

template <typename Row>
concept NamedRow = requires(const Row& row) {
  std::string_view(row.name);
};

template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << std::string_view(row.name);
}

struct RowName {
  template <NamedRow Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return std::string(info.param.name);
  }
};
inline constexpr RowName rowName;

}  // namespace vethdiag::test
