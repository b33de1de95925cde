// GMRES for several right-hand sides on an H-matrix of Kelvin's point kernel, against a dense
// solve, with and without the block-diagonal preconditioner.
#include "bem/hmatrix/gmres.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <numeric>

#include "bem/hmatrix/block_diagonal.h"
#include "bem/hmatrix/hmatrix.h"
#include "bem/hmatrix/small_dense.h"
#include "bem/parallel.h"
#include "point_kernel.h"

namespace bem::hmatrix {
namespace {

using test::KelvinPoints;

constexpr index_t kRhs = 6;

// A x = b with A = self I + w U(x_i - x_j) over points of a sphere; solved densely as well.
struct System {
  // Members are initialised in declaration order, and each one here uses those above it: where
  // needs points, kernel needs where and self, tree needs where, blocks needs tree, h needs blocks
  // and kernel, b needs n. Moving a member above what it reads would hand it an uninitialised
  // value. System{500} keeps self at 0.02, and System{400, 0.2} replaces it.
  index_t points;
  // With a small self term the near field dominates, as in a boundary element system.
  double self = 0.02;
  std::vector<Point> where = test::sphere_points(points);
  // The sphere's 4π is split evenly over the points, so 500 points weigh about 0.0251 each.
  KelvinPoints kernel{where, 4.0 * std::numbers::pi / static_cast<double>(points), self};
  ClusterTree tree{where, {}, 24};
  BlockTree blocks{tree, tree, Admissibility{}};
  HMatrix h{blocks, kernel, options()};
  // There are three unknowns per point, so 500 points give 1500 rows and columns.
  index_t n = 3 * points;
  // The kRhs right-hand sides lie one after another, each n long, so column k starts at k * n.
  std::vector<double> b = test::test_vector(n * kRhs, 11);

  // A tight ACA tolerance keeps the H-matrix close to the dense one, so the 1e-8 agreement below
  // measures GMRES rather than compression.
  static BuildOptions options() {
    BuildOptions o;
    o.aca.eps = 1e-10;
    return o;
  }

  // Assembles the full n × n matrix from the kernel over every point pair, factors it once and
  // solves all kRhs columns in place. For 500 points that is 1500² doubles, about 18 MB.
  std::vector<double> dense_solution() const {
    std::vector<index_t> all(static_cast<std::size_t>(points));
    std::iota(all.begin(), all.end(), index_t{0});
    std::vector<double> a(static_cast<std::size_t>(n * n));
    kernel.dense_block(all, all, a.data());
    SmallLu lu;
    // Inside a member function an EXPECT records the failure but still returns; the solve below
    // then works on whatever factor resulted.
    EXPECT_TRUE(lu.factor(n, a.data(), n));
    std::vector<double> x = b;
    lu.solve(x.data(), n, kRhs);
    return x;
  }
};

struct SolverCase {
  const char* name;
  bool preconditioned;
  int restart;
};

// One system and its dense solution for the three solvers.
TEST(GmresTest, SixRightHandSidesMeetTheToleranceAndTheDenseSolution) {
  const System s{500};
  const std::vector<double> dense = s.dense_solution();
  // The preconditioner is built once from s.h and shared by both preconditioned cases.
  const BlockDiagonalPreconditioner m(s.h);
  for (const SolverCase& c :
       {SolverCase{"plain", false, 60}, SolverCase{"block_diagonal", true, 60},
        SolverCase{"restarted_every_5", true, 5}}) {
    SCOPED_TRACE(c.name);
    GmresOptions o;
    o.tolerance = 1e-10;
    o.restart = c.restart;
    // Each case starts from a zero guess, so the three runs are comparable.
    std::vector<double> x(s.b.size(), 0.0);
    // nullptr runs GMRES without a preconditioner; b and x both use s.n as the stride between
    // columns.
    const GmresResult r =
        gmres(s.h, c.preconditioned ? &m : nullptr, s.b.data(), s.n, x.data(), s.n, kRhs, o);
    ASSERT_TRUE(r.converged);
    std::printf("%s: iterations", c.name);
    for (int it : r.iterations) {
      std::printf(" %d", it);
    }
    std::printf(", restarts %d\n", r.restarts);
    for (index_t k = 0; k < kRhs; ++k) {
      const std::span<const double> xk(x.data() + k * s.n, static_cast<std::size_t>(s.n));
      const std::span<const double> dk(dense.data() + k * s.n, static_cast<std::size_t>(s.n));
      // GMRES reports one residual per right-hand side, and each one must reach the tolerance on
      // its own.
      EXPECT_LE(r.residuals[static_cast<std::size_t>(k)], o.tolerance);
      EXPECT_LE(test::relative_difference(xk, dk), 1e-8) << "right-hand side " << k;
      // The residual recomputed here, through the H-matrix.
      std::vector<double> ax(static_cast<std::size_t>(s.n));
      s.h.multiply(xk.data(), ax.data());
      const std::span<const double> bk(s.b.data() + k * s.n, static_cast<std::size_t>(s.n));
      // This recomputes the relative residual against b from the returned x. The factor 1.01
      // leaves room for rounding between GMRES's own residual and this one.
      EXPECT_LE(test::relative_difference(ax, bk), 1.01 * o.tolerance);
      // At least one iteration shows that every b is nonzero, so x did not stay at its zero start.
      EXPECT_GT(r.iterations[static_cast<std::size_t>(k)], 0);
    }
  }
}

// The preconditioned worst case must beat the plain best case, which is stronger than comparing
// totals.
TEST(GmresPreconditionerTest, NearFieldDiagonalBlocksShortenTheIterations) {
  const System s{500};
  const BlockDiagonalPreconditioner m(s.h);
  GmresOptions o;
  o.tolerance = 1e-8;
  o.restart = 60;
  std::vector<double> x(s.b.size(), 0.0);
  const GmresResult plain = gmres(s.h, nullptr, s.b.data(), s.n, x.data(), s.n, kRhs, o);
  // x is reset so the preconditioned solve starts from the same zero guess as the plain one.
  std::fill(x.begin(), x.end(), 0.0);
  const GmresResult preconditioned = gmres(s.h, &m, s.b.data(), s.n, x.data(), s.n, kRhs, o);
  ASSERT_TRUE(plain.converged && preconditioned.converged);
  EXPECT_LT(preconditioned.largest_iterations(),
            *std::min_element(plain.iterations.begin(), plain.iterations.end()));
}

TEST(GmresDeterminismTest, SameBitsForAnyThreadCountAndAnyGroupingOfRightHandSides) {
  const System s{400, 0.2};
  GmresOptions o;
  o.tolerance = 1e-9;
  std::vector<std::vector<double>> results;
  for (int threads : {1, 2, 3}) {
    // The preconditioner is rebuilt under each thread count, so its factorisation is covered by
    // the bitwise comparison as well.
    const ScopedThreadCount scoped(threads);
    const BlockDiagonalPreconditioner m(s.h);
    std::vector<double> x(s.b.size(), 0.0);
    EXPECT_TRUE(gmres(s.h, &m, s.b.data(), s.n, x.data(), s.n, kRhs, o).converged);
    results.push_back(x);
  }
  // Each right-hand side alone.
  const BlockDiagonalPreconditioner m(s.h);
  std::vector<double> alone(s.b.size(), 0.0);
  for (index_t k = 0; k < kRhs; ++k) {
    // Each call solves one column, with the same stride s.n, into its own slice of alone.
    gmres(s.h, &m, s.b.data() + k * s.n, s.n, alone.data() + k * s.n, s.n, 1, o);
  }
  results.push_back(alone);
  // results[0] is the one-thread run. Index 1 is two threads, 2 is three threads, and 3 is the
  // column-by-column solve.
  for (std::size_t k = 1; k < results.size(); ++k) {
    EXPECT_EQ(std::memcmp(results[k].data(), results[0].data(), sizeof(double) * results[0].size()),
              0)
        << (k < 3 ? "threads " + std::to_string(k + 1) : std::string("one at a time"));
  }
}

TEST(GmresLimitsTest, IterationLimitIsReportedAsNotConverged) {
  const System s{300};
  GmresOptions o;
  o.tolerance = 1e-14;
  // A tolerance of 1e-14 cannot be met in 3 iterations, so the limit must end the solve.
  o.max_iterations = 3;
  std::vector<double> x(s.b.size(), 0.0);
  const GmresResult r = gmres(s.h, nullptr, s.b.data(), s.n, x.data(), s.n, kRhs, o);
  EXPECT_FALSE(r.converged);
  EXPECT_EQ(r.largest_iterations(), 3);
  for (double res : r.residuals) {
    EXPECT_GT(res, o.tolerance);
    // From a zero start the relative residual begins at 1, so a value below 1 shows the three
    // iterations still made progress.
    EXPECT_LT(res, 1.0);
  }
}

TEST(GmresLimitsTest, ZeroRightHandSideGivesZeroAtOnce) {
  const System s{100};
  std::vector<double> b(static_cast<std::size_t>(s.n), 0.0);
  // x starts at 1 rather than 0, so the check below shows the solver overwrites the guess with
  // zero.
  std::vector<double> x(static_cast<std::size_t>(s.n), 1.0);
  const GmresResult r = gmres(s.h, nullptr, b.data(), s.n, x.data(), s.n, 1, GmresOptions{});
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(r.iterations[0], 0);
  EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](double v) { return v == 0.0; }));
}

TEST(GmresLimitsTest, OperatorsOfOtherShapesAreRefused) {
  const System s{100};
  const System other{120};
  // The other system has 120 points, which is 360 unknowns against 300, so its preconditioner does
  // not fit s.h.
  const BlockDiagonalPreconditioner m(other.h);
  std::vector<double> x(static_cast<std::size_t>(s.n), 0.0);
  EXPECT_THROW(gmres(s.h, &m, s.b.data(), s.n, x.data(), s.n, 1, GmresOptions{}),
               std::invalid_argument);
  GmresOptions bad;
  // A restart length of zero is refused with the same exception.
  bad.restart = 0;
  EXPECT_THROW(gmres(s.h, nullptr, s.b.data(), s.n, x.data(), s.n, 1, bad), std::invalid_argument);
}

TEST(BlockDiagonalTest, EachDiagonalBlockIsInvertedExactly) {
  // D^-1 applied to D x gives x back, D the diagonal leaves.
  const System s{300};
  const BlockDiagonalPreconditioner m(s.h);
  const auto x = test::test_vector(s.n, 4);
  // dx collects D x by hand, using only the leaves whose row and column cluster are the same.
  std::vector<double> dx(static_cast<std::size_t>(s.n), 0.0);
  const ClusterTree& t = s.tree;
  for (const HLeaf& leaf : s.h.leaves()) {
    if (leaf.where.row_cluster != leaf.where.column_cluster) {
      continue;
    }
    // A diagonal leaf covers the cluster's items with three components each, stored column-major
    // in a k × k array with k = 3 × items.
    const auto items = t.items(t.clusters()[static_cast<std::size_t>(leaf.where.row_cluster)]);
    const auto k = static_cast<index_t>(3 * items.size());
    for (index_t j = 0; j < k; ++j) {
      for (index_t i = 0; i < k; ++i) {
        // Local index i maps to global 3 × items[i / 3] + i % 3. For example, i = 4 is component 1
        // of the cluster's second item.
        dx[static_cast<std::size_t>(3 * items[static_cast<std::size_t>(i / 3)] + i % 3)] +=
            leaf.entries[static_cast<std::size_t>(i + k * j)] *
            x[static_cast<std::size_t>(3 * items[static_cast<std::size_t>(j / 3)] + j % 3)];
      }
    }
  }
  std::vector<double> back(static_cast<std::size_t>(s.n));
  m.apply(dx.data(), s.n, back.data(), s.n, 1);
  // The check holds only if every diagonal block is factored exactly, leaving nothing but
  // rounding.
  EXPECT_LE(test::relative_difference(back, x), 1e-12);
}

}  // namespace
}  // namespace bem::hmatrix
