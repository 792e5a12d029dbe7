// Tables of test cases whose rows carry a `name`: the row's name becomes the test's
// name, and a failure prints the row by that name rather than as raw bytes.
//
//   struct Case { const char* name; int input; int expected; };
//   using test_support::PrintTo;  // in the namespace that declares Case
//   INSTANTIATE_TEST_SUITE_P(Rows, MyTest, testing::ValuesIn(cases), test_support::caseName);
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace test_support {

template <typename Case>
concept NamedCase = requires(const Case& row) { std::string_view(row.name); };

// The name generator for INSTANTIATE_TEST_SUITE_P.
inline constexpr auto caseName = [](const auto& info) { return std::string(std::string_view(info.param.name)); };

// Found by argument-dependent lookup once a test file's namespace says
// `using test_support::PrintTo;`; more constrained than GoogleTest's own fallback.
template <NamedCase Case>
void PrintTo(const Case& row, std::ostream* os) {
  *os << std::string_view(row.name);
}

}  // namespace test_support
