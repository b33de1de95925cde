// H-matrix of Kelvin's point kernel: products against the exact dense product, compression,
// the same bits for any thread count, and the storage estimate against the storage taken.
#include "bem/hmatrix/hmatrix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "bem/hmatrix/storage_estimate.h"
#include "bem/parallel.h"
#include "point_kernel.h"

namespace bem::hmatrix {
namespace {

using test::KelvinPoints;

struct Surface {
  const char* name;
  std::vector<Point> points;
  double weight;  // area per point
};

// The weight is the area per point of the sphere's 4π, for example 0.002 each for 2000 points.
Surface sphere(index_t n) {
  return {"sphere", test::sphere_points(n), 4.0 * std::numbers::pi / static_cast<double>(n)};
}

Surface square(index_t side) {
  // side points per edge span the unit length, so 45 gives h = 1/44 and a weight of h².
  const double h = 1.0 / static_cast<double>(side - 1);
  return {"square", test::square_points(side, h), h * h};
}

// A built H-matrix with its trees.
struct Built {
  // Built constructs kernel, tree, blocks and then h in this order, because h reads both blocks
  // and kernel.
  KelvinPoints kernel;
  ClusterTree tree;
  BlockTree blocks;
  HMatrix h;

  Built(const Surface& s, double eps, index_t leaf = 32)
      : kernel(s.points, s.weight, 1.0),
        tree(s.points, {}, leaf),
        blocks(tree, tree, Admissibility{}),
        h(blocks, kernel, options(eps)) {}

  // The function is static so the member initialiser of h can call it before the object exists.
  static BuildOptions options(double eps) {
    BuildOptions o;
    o.aca.eps = eps;
    return o;
  }
};

class HMatrixProductTest : public ::testing::TestWithParam<Surface> {};

// Each surface's dense product is computed once for the three tolerances.
TEST_P(HMatrixProductTest, ProductErrorFallsWithTheToleranceAndTheMatrixCompresses) {
  const Surface& s = GetParam();
  const KelvinPoints kernel(s.points, s.weight, 1.0);
  const auto x = test::test_vector(3 * static_cast<index_t>(s.points.size()), 1);
  // The exact dense product is computed once and shared by all three tolerances.
  const std::vector<double> exact = kernel.multiply(x);
  double previous = 0.0;
  for (double eps : {1e-2, 1e-4, 1e-6}) {
    const Built b(s, eps);
    std::vector<double> y(static_cast<std::size_t>(b.h.rows()));
    b.h.multiply(x.data(), y.data());
    const double error = test::relative_difference(y, exact);
    const StorageStats& st = b.h.stats();
    std::printf(
        "%s %zu points, eps %.0e: product error %.2e, compression %.3f, ranks mean %.1f "
        "largest %lld, dense fallbacks %lld\n",
        s.name, s.points.size(), eps, error, st.compression(), st.mean_rank(),
        static_cast<long long>(st.largest_rank), static_cast<long long>(st.dense_fallbacks));
    EXPECT_LE(error, 3.0 * eps) << "eps " << eps;
    // The first tolerance has no earlier error to beat, since previous is still 0.
    if (eps < 1e-2) {
      EXPECT_LT(error, previous) << "eps " << eps;
    }
    previous = error;
    // A compression below 1 means the H-matrix stores less than the dense matrix would.
    EXPECT_LT(st.compression(), 1.0) << "eps " << eps;
    EXPECT_GT(st.total_bytes(), 0u);
  }
}

// square(45) gives 2025 points, about the same size as the 2000-point sphere.
INSTANTIATE_TEST_SUITE_P(Surfaces,
                         HMatrixProductTest,
                         ::testing::Values(sphere(2000), square(45)),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(HMatrixTest, SeveralRightHandSidesGiveEachColumnsOwnProductBitForBit) {
  const Built b(sphere(1200), 1e-5);
  const index_t n = b.h.columns();
  const auto x = test::test_vector(4 * n, 3);
  std::vector<double> y(static_cast<std::size_t>(4 * n));
  // Four columns with leading dimension n must each match a single multiply bit for bit, so
  // batching must not reorder any sums.
  b.h.apply(x.data(), n, y.data(), n, 4);
  for (index_t c = 0; c < 4; ++c) {
    std::vector<double> one(static_cast<std::size_t>(n));
    b.h.multiply(x.data() + c * n, one.data());
    EXPECT_EQ(std::memcmp(one.data(), y.data() + c * n, sizeof(double) * one.size()), 0)
        << "column " << c;
  }
}

TEST(HMatrixTest, BuildAndProductAreTheSameBitsForOneTwoAndThreeThreads) {
  const Surface s = sphere(2000);
  std::vector<std::vector<double>> results;
  std::vector<std::size_t> bytes;
  for (int threads : {1, 2, 3}) {
    const ScopedThreadCount scoped(threads);
    // The whole build runs under each thread count. Equal byte counts show the same ranks were
    // chosen, and equal bits show the same product.
    const Built b(s, 1e-4);
    const auto x = test::test_vector(3 * b.h.columns(), 5);
    std::vector<double> y(static_cast<std::size_t>(3 * b.h.rows()));
    b.h.apply(x.data(), b.h.columns(), y.data(), b.h.rows(), 3);
    results.push_back(y);
    bytes.push_back(b.h.stats().total_bytes());
  }
  for (std::size_t k = 1; k < results.size(); ++k) {
    EXPECT_EQ(bytes[k], bytes[0]);
    EXPECT_EQ(std::memcmp(results[k].data(), results[0].data(), sizeof(double) * results[0].size()),
              0)
        << k + 1 << " threads";
  }
}

TEST(HMatrixTest, RectangularBlocksBetweenTwoPointSets) {
  // Sources on one sphere, unknowns on a larger one around it: rows and columns differ.
  const auto rows = test::sphere_points(900, 1.0);
  // The columns lie on a sphere of radius 2 centred at (0.5, 0, 0), which encloses the unit sphere
  // of the rows.
  const auto cols = test::sphere_points(1500, 2.0, {0.5, 0.0, 0.0});
  const KelvinPoints k(rows, cols, 0.01, 0.0);
  const ClusterTree rt(rows, {}, 32);
  const ClusterTree ct(cols, {}, 32);
  const BlockTree bt(rt, ct, Admissibility{});
  const HMatrix h(bt, k, Built::options(1e-5));
  // That is 900 points × 3 rows and 1500 points × 3 columns.
  ASSERT_EQ(h.rows(), 2700);
  ASSERT_EQ(h.columns(), 4500);
  const auto x = test::test_vector(h.columns(), 2);
  std::vector<double> y(static_cast<std::size_t>(h.rows()));
  h.multiply(x.data(), y.data());
  // The bound is three times eps, as in the square tests.
  EXPECT_LE(test::relative_difference(y, k.multiply(x)), 3e-5);
}

TEST(HMatrixTest, GeneratorOfOtherSizeIsRefused) {
  const Surface s = sphere(100);
  // The generator has 99 points while the trees cover 100, so the build must refuse the mismatch.
  const KelvinPoints k(test::sphere_points(99), 0.1, 1.0);
  const ClusterTree t(s.points, {}, 16);
  const BlockTree bt(t, t, Admissibility{});
  EXPECT_THROW(HMatrix(bt, k, BuildOptions{}), std::invalid_argument);
}

TEST(HMatrixTest, SinglePrecisionHalvesTheFactorsAndTheNearFieldOffTheDiagonal) {
  const Surface s = sphere(1500);
  const KelvinPoints k(s.points, s.weight, 1.0);
  const ClusterTree t(s.points, {}, 32);
  const BlockTree bt(t, t, Admissibility{});
  BuildOptions o = Built::options(1e-4);
  // In automatic mode single precision starts at 1e-5, so 1e-4 uses it and 1e-6 does not.
  EXPECT_TRUE(single_precision_factors(o)) << "automatic: single from 1e-5 up";
  EXPECT_FALSE(single_precision_factors(Built::options(1e-6)));
  o.factors = FactorPrecision::double_precision;
  const HMatrix full(bt, k, o);
  o.factors = FactorPrecision::single_precision;
  const HMatrix half(bt, k, o);
  // Low-rank factors halve exactly, with no leaf kept in double.
  EXPECT_EQ(2 * half.stats().low_rank_bytes, full.stats().low_rank_bytes);
  // The diagonal leaves, which the preconditioner factors, stay in double.
  std::size_t dense_half = 0;
  index_t diagonal = 0, off_diagonal = 0;
  for (const HLeaf& leaf : full.leaves()) {
    if (!leaf.dense) continue;
    const bool on = leaf.where.row_cluster == leaf.where.column_cluster;
    dense_half += on ? leaf.bytes() : leaf.bytes() / 2;
    // Both kinds must exist, or the expected total would test only one rule.
    ++(on ? diagonal : off_diagonal);
  }
  EXPECT_GT(diagonal, 0);
  EXPECT_GT(off_diagonal, 0);
  EXPECT_EQ(half.stats().dense_bytes, dense_half);
  for (const HLeaf& leaf : half.leaves()) {
    if (leaf.dense && leaf.where.row_cluster == leaf.where.column_cluster) {
      EXPECT_TRUE(leaf.entries_single.empty() && !leaf.entries.empty()) << "a diagonal leaf";
    }
  }
  const auto x = test::test_vector(full.columns(), 8);
  std::vector<double> yf(static_cast<std::size_t>(full.rows()));
  std::vector<double> yh(yf.size());
  full.multiply(x.data(), yf.data());
  half.multiply(x.data(), yh.data());
  const auto exact = k.multiply(x);
  EXPECT_LE(test::relative_difference(yh, yf), 1e-6);
  // The error against the exact product stays within three times eps, even with single factors.
  EXPECT_LE(test::relative_difference(yh, exact), 3e-4);
}

// A generator with one point pair at zero distance: Kelvin's tensor is infinite there.
TEST(HMatrixTest, EntriesThatAreNotFiniteAreNamedByTheirBlock) {
  auto points = test::sphere_points(200);
  // Point 150 is moved onto point 7, so one pair is at zero distance.
  points[150] = points[7];
  const KelvinPoints k(points, 0.01, 1.0);
  const ClusterTree t(points, {}, 16);
  const BlockTree bt(t, t, Admissibility{});
  // Only runtime_error is caught here, so any other exception escapes and fails the test.
  try {
    const HMatrix h(bt, k, BuildOptions{});
    FAIL() << "infinite entries were stored";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("not finite"), std::string::npos) << e.what();
    // The message has to locate the block as well as say that an entry is not finite.
    EXPECT_NE(std::string(e.what()).find("row points from point"), std::string::npos) << e.what();
  }
}

struct EstimateCase {
  const char* name;
  Surface surface;
  double eps;
};

class StorageEstimateTest : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(StorageEstimateTest, EstimateBeforeTheBuildMatchesTheStorageTaken) {
  const EstimateCase& c = GetParam();
  const KelvinPoints k(c.surface.points, c.surface.weight, 1.0);
  const ClusterTree t(c.surface.points, {}, 32);
  const BlockTree bt(t, t, Admissibility{});
  // The estimate comes before the build with the same options, so it can be compared with what the
  // build takes.
  const StorageEstimate e = estimate_storage(bt, k, Built::options(c.eps));
  const HMatrix h(bt, k, Built::options(c.eps));
  const StorageStats& st = h.stats();
  std::printf(
      "%s eps %.0e: estimated %.0f bytes (dense %.0f), taken %zu (dense %zu), %lld leaves "
      "sampled\n",
      c.name, c.eps, e.total_bytes(), e.dense_bytes, st.total_bytes(), st.dense_bytes,
      static_cast<long long>(e.sampled_leaves));
  const double ratio = e.total_bytes() / static_cast<double>(st.total_bytes());
  EXPECT_GT(ratio, 0.8);
  EXPECT_LT(ratio, 1.25);
  // The near field's estimate is exact; a dense fallback moves storage from the low-rank part.
  EXPECT_LE(e.dense_bytes, static_cast<double>(st.dense_bytes));
  // The entries the build asks for, the measure of its time, estimated as well.
  EXPECT_GT(e.entries / st.entries_evaluated, 0.8);
  EXPECT_LT(e.entries / st.entries_evaluated, 1.25);
}

INSTANTIATE_TEST_SUITE_P(Surfaces,
                         StorageEstimateTest,
                         ::testing::Values(EstimateCase{"sphere_eps_1e_4", sphere(3000), 1e-4},
                                           EstimateCase{"sphere_eps_1e_6", sphere(2500), 1e-6},
                                           EstimateCase{"square_eps_1e_4", square(55), 1e-4}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(StorageLimitTest, ALimitBelowTheStorageEndsTheBuildWithAMessage) {
  const Surface s = sphere(1500);
  const KelvinPoints k(s.points, s.weight, 1.0);
  const ClusterTree t(s.points, {}, 32);
  const BlockTree bt(t, t, Admissibility{});
  const HMatrix whole(bt, k, Built::options(1e-4));
  const std::size_t taken = whole.stats().total_bytes();
  struct Limit {
    std::size_t bytes;
    const char* says;
  };
  // Half the dense bytes trips the near-field check first, and 90% of the total trips the check on
  // all leaves. Each has its own message.
  for (const Limit& l : {Limit{whole.stats().dense_bytes / 2, "the near field alone takes"},
                         Limit{taken - taken / 10, "the leaves take more than"}}) {
    BuildOptions o = Built::options(1e-4);
    o.storage_limit = l.bytes;
    try {
      const HMatrix h(bt, k, o);
      ADD_FAILURE() << "a limit of " << l.bytes << " bytes was not enforced";
    } catch (const StorageError& e) {
      EXPECT_NE(std::string(e.what()).find(l.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("MiB"), std::string::npos) << e.what();
    }
  }
  BuildOptions enough = Built::options(1e-4);
  // A limit exactly equal to the storage taken is accepted, so the limit includes its own value.
  enough.storage_limit = taken;
  EXPECT_NO_THROW(HMatrix(bt, k, enough));
}

}  // namespace
}  // namespace bem::hmatrix
