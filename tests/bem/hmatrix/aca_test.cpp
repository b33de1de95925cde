// Adaptive cross approximation of single admissible blocks of Kelvin's point kernel.
#include "bem/hmatrix/aca.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

#include "point_kernel.h"

namespace bem::hmatrix {
namespace {

using test::KelvinPoints;

std::vector<index_t> all(index_t n) {
  std::vector<index_t> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), index_t{0});
  return v;
}

// Relative Frobenius error of the approximation of the whole generator block.
double block_error(const EntryGenerator& g, const AcaResult& r) {
  const auto rows = all(g.row_points());
  const auto cols = all(g.column_points());
  std::vector<double> exact(9 * rows.size() * cols.size());
  g.dense_block(rows, cols, exact.data());
  const std::vector<double> approx = r.dense ? r.dense_entries : r.low_rank.dense();
  return test::relative_difference(approx, exact);
}

// Two patches of a sphere: the north cap against the south cap, admissible with eta 2.
KelvinPoints two_patches() {
  auto rows = test::sphere_points(200, 1.0, {0.0, 0.0, 0.0});
  auto cols = test::sphere_points(300, 1.0, {0.0, 0.0, 5.0});
  return KelvinPoints(rows, cols, 0.01, 0.0);
}

struct Tolerance {
  double eps;
};

class AcaToleranceTest : public ::testing::TestWithParam<Tolerance> {};

TEST_P(AcaToleranceTest, ErrorFollowsTheToleranceWithFewerEntriesThanTheBlock) {
  const KelvinPoints g = two_patches();
  AcaOptions o;
  o.eps = GetParam().eps;
  const AcaResult r = aca(g, all(200), all(300), o);
  ASSERT_FALSE(r.dense);
  const double error = block_error(g, r);
  std::printf("eps %.0e: rank %lld (before recompression %lld), error %.2e\n", o.eps,
              static_cast<long long>(r.low_rank.rank), static_cast<long long>(r.aca_rank), error);
  EXPECT_LE(error, 5.0 * o.eps);
  EXPECT_LE(r.low_rank.rank, r.aca_rank);
  EXPECT_LT(r.rows_evaluated, 100) << "ACA evaluates a fraction of the rows";
}

INSTANTIATE_TEST_SUITE_P(
    Tolerances,
    AcaToleranceTest,
    ::testing::Values(Tolerance{1e-2}, Tolerance{1e-4}, Tolerance{1e-6}, Tolerance{1e-8}),
    [](const auto& param_info) {
      return "eps_1e_" +
             std::to_string(static_cast<int>(std::lround(-std::log10(param_info.param.eps))));
    });

TEST(AcaTest, BlockPivotingIsAtLeastAsAccurateAsScalarOnKelvin) {
  const KelvinPoints g = two_patches();
  for (double eps : {1e-3, 1e-5}) {
    AcaOptions o;
    o.eps = eps;
    o.recompress = false;
    const double block = block_error(g, aca(g, all(200), all(300), o));
    o.pivoting = Pivoting::scalar;
    const double scalar = block_error(g, aca(g, all(200), all(300), o));
    std::printf("eps %.0e: block pivoting %.2e, scalar %.2e\n", eps, block, scalar);
    EXPECT_LE(block, scalar) << "eps " << eps;
  }
}

// A block whose first rows are zero: the first pivot row has nothing in it although the block
// is not zero (cross approximation's known failure); the check rows find the rest.
class HalfZero : public KelvinPoints {
 public:
  using KelvinPoints::KelvinPoints;
  void row_block(index_t i, std::span<const index_t> cols, double* out) const override {
    KelvinPoints::row_block(i, cols, out);
    if (i < row_points() / 2) {
      std::fill(out, out + 9 * cols.size(), 0.0);
    }
  }
  void column_block(index_t j, std::span<const index_t> rows, double* out) const override {
    KelvinPoints::column_block(j, rows, out);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows[r] < row_points() / 2) {
        for (int b = 0; b < 3; ++b) {
          for (int a = 0; a < 3; ++a) {
            out[3 * r + static_cast<std::size_t>(a) +
                3 * rows.size() * static_cast<std::size_t>(b)] = 0.0;
          }
        }
      }
    }
  }
};

TEST(AcaTest, ZeroPivotRowInABlockThatIsNotZeroIsNotTakenForConvergence) {
  const KelvinPoints base = two_patches();
  const HalfZero g(base.rows(), base.cols(), 0.01, 0.0);
  for (Pivoting p : {Pivoting::block, Pivoting::scalar}) {
    AcaOptions o;
    o.eps = 1e-5;
    o.pivoting = p;
    const AcaResult r = aca(g, all(200), all(300), o);
    EXPECT_GT(r.dense ? 1 : r.low_rank.rank, 0);
    EXPECT_LE(block_error(g, r), 5.0 * o.eps);
  }
}

// A block without low-rank structure (noise) is stored dense, exactly.
class Noise : public EntryGenerator {
 public:
  index_t row_points() const override { return 20; }
  index_t column_points() const override { return 30; }
  static double value(index_t i, index_t j) {
    const auto x = test::test_vector(1, static_cast<unsigned>(1000 * i + j));
    return x[0];
  }
  void row_block(index_t i, std::span<const index_t> cols, double* out) const override {
    for (std::size_t c = 0; c < cols.size(); ++c) {
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          out[a + 3 * (3 * c + static_cast<std::size_t>(b))] = value(3 * i + a, 3 * cols[c] + b);
        }
      }
    }
  }
  void column_block(index_t j, std::span<const index_t> rows, double* out) const override {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          out[3 * r + static_cast<std::size_t>(a) + 3 * rows.size() * static_cast<std::size_t>(b)] =
              value(3 * rows[r] + a, 3 * j + b);
        }
      }
    }
  }
};

TEST(AcaTest, BlockWithoutLowRankFallsBackToDense) {
  const Noise g;
  const AcaResult r = aca(g, all(20), all(30), AcaOptions{});
  ASSERT_TRUE(r.dense);
  EXPECT_EQ(block_error(g, r), 0.0);
}

TEST(AcaTest, ZeroBlockHasRankZero) {
  const HalfZero g(test::sphere_points(10), test::sphere_points(10, 1.0, {0.0, 0.0, 9.0}), 0.0,
                   0.0);
  const AcaResult r = aca(g, all(10), all(10), AcaOptions{});
  EXPECT_FALSE(r.dense);
  EXPECT_EQ(r.low_rank.rank, 0);
}

TEST(AcaTest, RefusesAToleranceThatIsNotPositive) {
  const KelvinPoints g = two_patches();
  AcaOptions o;
  o.eps = 0.0;
  EXPECT_THROW(aca(g, all(200), all(300), o), std::invalid_argument);
}

}  // namespace
}  // namespace bem::hmatrix
