// Householder QR, Jacobi SVD and LU of the H-matrix's small blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bem/hmatrix/small_dense.h"
#include "point_kernel.h"

namespace bem::hmatrix {
namespace {

struct Shape {
  index_t m;
  index_t n;
  index_t rank;  // of the test matrix (n when full)
};

class SmallDenseTest : public ::testing::TestWithParam<Shape> {};

// An m x n matrix of the given rank: a sum of rank outer products of test vectors.
std::vector<double> matrix(const Shape& s) {
  std::vector<double> a(static_cast<std::size_t>(s.m * s.n), 0.0);
  for (index_t k = 0; k < s.rank; ++k) {
    const auto u = test::test_vector(s.m, static_cast<unsigned>(2 * k));
    const auto v = test::test_vector(s.n, static_cast<unsigned>(2 * k + 1));
    for (index_t j = 0; j < s.n; ++j) {
      for (index_t i = 0; i < s.m; ++i) {
        a[static_cast<std::size_t>(i + s.m * j)] +=
            u[static_cast<std::size_t>(i)] * v[static_cast<std::size_t>(j)];
      }
    }
  }
  return a;
}

TEST_P(SmallDenseTest, QrReconstructsWithOrthonormalQ) {
  const Shape s = GetParam();
  const auto a = matrix(s);
  std::vector<double> q, r;
  householder_qr(s.m, s.n, a.data(), s.m, q, r);
  const index_t p = std::min(s.m, s.n);
  for (index_t j = 0; j < s.n; ++j) {
    for (index_t i = 0; i < s.m; ++i) {
      double t = 0.0;
      for (index_t k = 0; k < p; ++k) {
        t += q[static_cast<std::size_t>(i + s.m * k)] * r[static_cast<std::size_t>(k + p * j)];
      }
      EXPECT_NEAR(t, a[static_cast<std::size_t>(i + s.m * j)], 1e-12 * static_cast<double>(s.n))
          << i << "," << j;
    }
    for (index_t i = j + 1; i < p; ++i) {
      EXPECT_EQ(r[static_cast<std::size_t>(i + p * j)], 0.0);
    }
  }
  for (index_t a1 = 0; a1 < p; ++a1) {
    for (index_t b1 = 0; b1 < p; ++b1) {
      double t = 0.0;
      for (index_t i = 0; i < s.m; ++i) {
        t += q[static_cast<std::size_t>(i + s.m * a1)] * q[static_cast<std::size_t>(i + s.m * b1)];
      }
      EXPECT_NEAR(t, a1 == b1 ? 1.0 : 0.0, 1e-13 * static_cast<double>(s.m));
    }
  }
}

TEST_P(SmallDenseTest, SvdReconstructsInDecreasingOrderAndFindsTheRank) {
  // The SVD takes at least as many rows as columns: a wide shape is taken transposed.
  const Shape p = GetParam();
  const Shape s = p.m >= p.n ? p : Shape{p.n, p.m, p.rank};
  const auto a = matrix(s);
  std::vector<double> u, sv, v;
  jacobi_svd(s.m, s.n, a.data(), s.m, u, sv, v);
  for (index_t k = 1; k < s.n; ++k) {
    EXPECT_GE(sv[static_cast<std::size_t>(k - 1)], sv[static_cast<std::size_t>(k)]);
  }
  for (index_t k = s.rank; k < s.n; ++k) {
    EXPECT_LE(sv[static_cast<std::size_t>(k)], 1e-12 * sv[0]) << "singular value " << k;
  }
  for (index_t j = 0; j < s.n; ++j) {
    for (index_t i = 0; i < s.m; ++i) {
      double t = 0.0;
      for (index_t k = 0; k < s.n; ++k) {
        t += u[static_cast<std::size_t>(i + s.m * k)] * sv[static_cast<std::size_t>(k)] *
             v[static_cast<std::size_t>(j + s.n * k)];
      }
      EXPECT_NEAR(t, a[static_cast<std::size_t>(i + s.m * j)], 1e-12 * static_cast<double>(s.n));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         SmallDenseTest,
                         ::testing::Values(Shape{3, 3, 3},
                                           Shape{12, 5, 5},
                                           Shape{40, 9, 4},
                                           Shape{5, 12, 5},
                                           Shape{30, 30, 30},
                                           Shape{30, 30, 7}),
                         [](const auto& param_info) {
                           const Shape& s = param_info.param;
                           return std::to_string(s.m) + "x" + std::to_string(s.n) + "_rank_" +
                                  std::to_string(s.rank);
                         });

TEST(SmallLuTest, SolvesAgainstTheProductAndNeedsPivoting) {
  for (index_t n : {1, 4, 17, 60}) {
    auto a = test::test_vector(n * n, 7);
    a[0] = 0.0;  // the first column needs a row interchange
    const auto x = test::test_vector(2 * n, 9);
    std::vector<double> b(static_cast<std::size_t>(2 * n), 0.0);
    for (index_t c = 0; c < 2; ++c) {
      for (index_t j = 0; j < n; ++j) {
        for (index_t i = 0; i < n; ++i) {
          b[static_cast<std::size_t>(i + n * c)] +=
              a[static_cast<std::size_t>(i + n * j)] * x[static_cast<std::size_t>(j + n * c)];
        }
      }
    }
    SmallLu lu;
    if (n == 1) {
      EXPECT_FALSE(lu.factor(n, a.data(), n)) << "a zero 1 x 1 matrix is singular";
      continue;
    }
    ASSERT_TRUE(lu.factor(n, a.data(), n));
    lu.solve(b.data(), n, 2);
    for (std::size_t k = 0; k < b.size(); ++k) {
      EXPECT_NEAR(b[k], x[k], 1e-9) << "n " << n << " entry " << k;
    }
  }
}

}  // namespace
}  // namespace bem::hmatrix
