// Table-driven test cases print as their names, so that a failure, and the
// test's entry in CTest, name the row. A test file brings this in with
// `using vesk::testing::PrintTo;` in the namespace of its case structs.
#pragma once

#include <ostream>

namespace vesk::testing {

template <typename T>
requires requires(const T& c) {
  c.name;
}
void PrintTo(const T& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace vesk::testing
