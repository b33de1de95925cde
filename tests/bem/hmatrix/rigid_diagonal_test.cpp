// The rigid-body rule for h's diagonal blocks from products with the boundary translations
// (a dense "far field" here) against the dense route's diagonal_blocks, for opcao 1 and 3.
#include "bem/hmatrix/rigid_diagonal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entries_fixture.h"
#include "tests/bem/test_support.h"

namespace bem::hmatrix::test {
namespace {

// y = h t for t of 3 columns (leading dimension n), each sum in increasing column.
std::vector<double> times(const Matrix& h, const std::vector<double>& t) {
  const index_t n = h.rows();
  std::vector<double> y(static_cast<std::size_t>(3 * n), 0.0);
  for (int d = 0; d < 3; ++d) {
    for (index_t k = 1; k <= n; ++k) {
      const double tk = t[static_cast<std::size_t>(k - 1 + n * d)];
      for (index_t i = 1; i <= n; ++i) y[static_cast<std::size_t>(i - 1 + n * d)] += h(i, k) * tk;
    }
  }
  return y;
}

class RigidDiagonalTest : public ::testing::TestWithParam<Case> {};

TEST_P(RigidDiagonalTest, EqualsTheDenseRigidBodyRule) {
  with_traits(GetParam().lib, [&]<class Traits>() {
    Problem p;
    const double base = set_up<Traits>(GetParam(), case_mesh(GetParam()), p);
    const PointElements around(p);
    const HammerRule rule = hammer7();
    const ElementEntries<Traits> entries(p, rule, around);
    const index_t n = p.ngl;
    const std::vector<index_t> all = all_points(p.npt);
    Matrix g(n, n, "g"), h(n, n, "h");
    entries.block(all, all, g.data(), n, h.data(), n);

    std::vector<double> t(static_cast<std::size_t>(3 * n));
    boundary_translations(p, t.data(), n);
    const std::vector<double> products = times(h, t);
    std::vector<double> diagonal(static_cast<std::size_t>(9 * p.ncont));
    for (index_t i = 1; i <= p.ncont; ++i) {
      for (int d = 1; d <= 3; ++d) {
        for (int c = 1; c <= 3; ++c)
          diagonal[9 * (i - 1) + (c - 1) + 3 * (d - 1)] = h(dof(i, c), dof(i, d));
      }
    }
    rigid_diagonal(p, base, products.data(), n, diagonal.data(), diagonal.data());

    Matrix want = bem::test::copy_of(h, "h");
    diagonal_blocks(p, base, want);
    for (index_t i = 1; i <= p.ncont; ++i) {
      for (int c = 1; c <= 3; ++c) {
        double row = std::abs(base);  // the rule's terms' size on this row
        for (index_t k = 1; k <= n; ++k) row += std::abs(h(dof(i, c), k));
        for (int d = 1; d <= 3; ++d) {
          EXPECT_NEAR(diagonal[9 * (i - 1) + (c - 1) + 3 * (d - 1)], want(dof(i, c), dof(i, d)),
                      1e-13 * row)
              << "point " << i << ", row direction " << c << ", column direction " << d;
        }
      }
    }
  });
}

std::vector<Case> rule_cases() {
  std::vector<Case> v;
  for (const Case& c : all_cases()) {
    if (c.opcao != 2) v.push_back(c);
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Libraries,
                         RigidDiagonalTest,
                         ::testing::ValuesIn(rule_cases()),
                         case_name);

}  // namespace
}  // namespace bem::hmatrix::test
