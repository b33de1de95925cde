// The distributed inversion keeps the core's scaled partial pivoting: pdgetrf on the
// row-scaled matrix chooses the pivots the core's lu_factor chooses, and the inverse is the
// core's. One process (MPI started without mpirun), so the pivots are in one list.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <random>
#include <vector>

#include "bem/numerics/inverse.h"
#include "bem/numerics/lu.h"
#include "tools/bemrun-mpi/distributed_matrix.h"
#include "tools/bemrun-mpi/scalapack.h"

namespace {

using bem::index_t;

class MpiEnvironment : public testing::Environment {
 public:
  void SetUp() override { MPI_Init(nullptr, nullptr); }
  void TearDown() override { MPI_Finalize(); }
};
const testing::Environment* const kMpi = testing::AddGlobalTestEnvironment(new MpiEnvironment);

// Entries in [-1, 1] with row i scaled by 10^e_i, e_i in [-6, 6]: plain partial pivoting then
// follows the large rows, scaled pivoting does not.
std::vector<double> badly_scaled(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> entry(-1.0, 1.0), exponent(-6.0, 6.0);
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  std::vector<double> row_scale(static_cast<std::size_t>(n));
  for (double& s : row_scale) s = std::pow(10.0, exponent(random));
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i)
      a[static_cast<std::size_t>(i + j * n)] = entry(random) * row_scale[i];
  }
  return a;
}

void load(bemrun_mpi::DistributedMatrix& m, const std::vector<double>& a) {
  const int n = m.rows();
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) m.data()[i + j * m.ld()] = a[static_cast<std::size_t>(i + j * n)];
  }
}

class ScaledPivoting : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { grid = bemrun_mpi::make_grid(); }
  void TearDown() override { bemrun_mpi::release_grid(grid); }
  bemrun_mpi::ProcessGrid grid;
};

TEST_P(ScaledPivoting, PivotsAreTheCoresAndPlainPartialPivotingDiffers) {
  const int n = GetParam();
  const std::vector<double> a = badly_scaled(n, 7u + static_cast<unsigned>(n));

  std::vector<double> lu = a;
  std::vector<index_t> core(static_cast<std::size_t>(n));
  bem::numerics::detail::LuWorkspace ws;
  ASSERT_TRUE(ws.obtain(n, 1));
  ASSERT_EQ(bem::numerics::detail::lu_factor(n, lu.data(), n, core.data(), ws), 0);

  bemrun_mpi::DistributedMatrix m(grid, n, n, "a");
  load(m, a);
  const bemrun_mpi::ScaledFactors f = bemrun_mpi::factor_scaled(grid, m);
  int differences = 0;
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(f.pivots[static_cast<std::size_t>(k)] - 1, core[static_cast<std::size_t>(k)])
        << "column " << k;
  }

  // The control: without the row scaling pdgetrf picks other rows for this matrix.
  bemrun_mpi::DistributedMatrix plain(grid, n, n, "a");
  load(plain, a);
  std::vector<int> pivots(static_cast<std::size_t>(n + bemrun_mpi::kBlock));
  const int one = 1;
  int info = 0;
  pdgetrf_(&n, &n, plain.data(), &one, &one, plain.desc(), pivots.data(), &info);
  for (int k = 0; k < n; ++k) {
    differences += pivots[static_cast<std::size_t>(k)] - 1 != core[static_cast<std::size_t>(k)];
  }
  if (n >= 60) {
    EXPECT_GT(differences, 0);
  }
}

TEST_P(ScaledPivoting, InverseIsTheCoresInverse) {
  const int n = GetParam();
  const std::vector<double> a = badly_scaled(n, 11u + static_cast<unsigned>(n));
  std::vector<double> expected = a;
  bem::numerics::inverse_in_place(n, expected.data(), n);

  bemrun_mpi::DistributedMatrix m(grid, n, n, "a");
  load(m, a);
  bemrun_mpi::invert_scaled(grid, m);
  // Column j of the inverse is scaled by 1 / (row j's scale): compare column by column.
  for (int j = 0; j < n; ++j) {
    double largest = 0.0, difference = 0.0;
    for (int i = 0; i < n; ++i) {
      const double e = expected[static_cast<std::size_t>(i + j * n)];
      largest = std::max(largest, std::abs(e));
      difference = std::max(difference, std::abs(m.data()[i + j * m.ld()] - e));
    }
    EXPECT_LE(difference, 1e-11 * largest) << "column " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, ScaledPivoting, testing::Values(5, 60, 200));

}  // namespace
