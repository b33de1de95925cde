// The sparse mtrans against the dense one the core forms: M_s entry by entry bit for bit, and
// its products with M_s (x) I3 to rounding.
#include "bem/hmatrix/mtrans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "entries_fixture.h"

namespace bem::hmatrix::test {
namespace {

class SparseMtransTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    with_traits(GetParam().lib,
                [&]<class Traits>() { set_up<Traits>(GetParam(), case_mesh(GetParam()), p_); });
  }
  Problem p_;
};

TEST_P(SparseMtransTest, EntriesAreTheDenseScalarMatrix) {
  const PointElements around(p_);
  const SparseMtrans m(p_, around);
  const Matrix dense = mtrans_scalar(p_);
  ASSERT_EQ(m.points(), p_.npt);
  index_t stored = 0, nonzero = 0;
  for (index_t a = 0; a < p_.npt; ++a) {
    const auto cols = m.columns(a);
    const auto vals = m.values(a);
    for (std::size_t k = 0; k < cols.size(); ++k) {
      if (k > 0) {
        EXPECT_LT(cols[k - 1], cols[k]) << "row " << a + 1 << " not in increasing order";
      }
      const double want = dense(a + 1, cols[k] + 1);
      EXPECT_EQ(std::memcmp(&want, &vals[k], sizeof want), 0)
          << "M_s(" << a + 1 << ", " << cols[k] + 1 << "): dense " << want << ", sparse "
          << vals[k];
      ++stored;
    }
    for (index_t b = 1; b <= p_.npt; ++b) nonzero += dense(a + 1, b) != 0.0 ? 1 : 0;
  }
  EXPECT_EQ(stored, nonzero) << "the sparse rows leave out or add entries";
}

TEST_P(SparseMtransTest, ProductsEqualTheDenseMtrans) {
  const PointElements around(p_);
  const SparseMtrans m(p_, around);
  const Matrix dense = bem::test::mtrans(p_);
  const index_t n = p_.ngl, nrhs = 4, ldx = n + 3;
  std::vector<double> x(static_cast<std::size_t>(ldx * nrhs)),
      y(static_cast<std::size_t>(n * nrhs));
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = std::sin(0.37 * static_cast<double>(k) + 1.0);
  m.multiply(nrhs, x.data(), ldx, y.data(), n);
  for (index_t r = 0; r < nrhs; ++r) {
    for (index_t i = 1; i <= n; ++i) {
      double want = 0.0, scale = 0.0;
      for (index_t k = 1; k <= n; ++k) {
        want += dense(i, k) * x[static_cast<std::size_t>(k - 1 + ldx * r)];
        scale += std::abs(dense(i, k) * x[static_cast<std::size_t>(k - 1 + ldx * r)]);
      }
      EXPECT_NEAR(y[static_cast<std::size_t>(i - 1 + n * r)], want, 1e-14 * scale)
          << "row " << i << ", right-hand side " << r + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes,
                         SparseMtransTest,
                         ::testing::Values(all_cases()[0], all_cases()[3], all_cases()[7]),
                         case_name);

}  // namespace
}  // namespace bem::hmatrix::test
