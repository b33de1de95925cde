#include "tests/bem/support/dense.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "numerics_support.h"

namespace bem::numerics {
namespace {

using test::Dense;

// c(i, j) = sum over k ascending of a(i, k) b(k, j), starting from zero, each term rounded as
// the kernel set in use rounds it.
Dense naive_product(const Dense& a, const Dense& b) {
  const index_t n = a.n;
  Dense c(n);
  for (index_t j = 0; j < n; ++j) {
    for (index_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (index_t k = 0; k < n; ++k) s = test::plus_product(s, a(i, k), b(k, j));
      c(i, j) = s;
    }
  }
  return c;
}

Dense product(const Dense& a, const Dense& b) {
  Dense c(a.n, a.n, -1.0);  // whatever c held before is overwritten
  test::multiply(a.n, a.data(), b.data(), c.data());
  return c;
}

struct MultiplyCase {
  index_t n;
  std::size_t kernels;  // index into detail::supported_kernels(), clamped to the last
};

class Multiply : public ::testing::TestWithParam<MultiplyCase> {};

// The magnitudes of the entries spread over many decades, so a sum taken in another order
// would differ in its last bits. Every kernel set this processor can run is tried.
TEST_P(Multiply, EqualsTheTripleLoopBitForBit) {
  const auto all = detail::supported_kernels();
  const std::size_t which = std::min(GetParam().kernels, all.size() - 1);
  detail::ScopedKernels kernels(*all[which]);
  const index_t n = GetParam().n;
  const Dense a = test::graded_matrix(n, static_cast<unsigned>(n), 5.0);
  const Dense b = test::graded_matrix(n, static_cast<unsigned>(n + 1), 5.0);
  const Dense c = product(a, b);
  const Dense expected = naive_product(a, b);
  index_t mismatches = 0;
  for (std::size_t k = 0; k < c.v.size(); ++k) mismatches += c.v[k] != expected.v[k];
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes,
                         Multiply,
                         ::testing::ValuesIn([] {
                           std::vector<MultiplyCase> cases;
                           for (const index_t n : {1, 2, 3, 5, 17, 25, 64, 129, 300, 520}) {
                             for (std::size_t k = 0; k < 3; ++k) cases.push_back({n, k});
                           }
                           cases.push_back({800, 2});  // past the widest set's column panel
                           return cases;
                         }()),
                         [](const ::testing::TestParamInfo<MultiplyCase>& case_info) {
                           return "N" + std::to_string(case_info.param.n) + "Kernels" +
                                  std::to_string(case_info.param.kernels);
                         });

TEST(Multiply, ResultIsBitIdenticalForOneTwoAndThreeThreads) {
  const Dense a = test::graded_matrix(400, 5, 5.0);
  const Dense b = test::graded_matrix(400, 6, 5.0);
  std::vector<Dense> results;
  for (const int threads : {1, 2, 3}) {
    test::ScopedThreads scoped(threads);
    results.push_back(product(a, b));
  }
  for (std::size_t t = 1; t < results.size(); ++t) {
    EXPECT_EQ(std::memcmp(results[0].data(), results[t].data(), results[0].v.size() * 8), 0)
        << "threads " << t + 1;
  }
}

}  // namespace
}  // namespace bem::numerics
