// The whole route of the rigid-body stiffness in small: g and h from the entry generator,
// h's diagonal blocks by the rigid-body rule from translation products, the six motions
// solved densely by the core's inverse, and K6 = T' M X with the sparse mtrans, against the
// K6 of the exported library's rigidez as the host library condenses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "bem/hmatrix/rigid_diagonal.h"
#include "bem/hmatrix/rigid_stiffness.h"
#include "entries_fixture.h"
#include "hostlib/rigid_body.h"
#include "library_paths.h"
#include "tests/abi/library.h"
#include "tests/bem/support/dense.h"

namespace bem::hmatrix::test {
namespace {

constexpr double kAbout[3] = {0.2, -0.3, 0.4};

// c = a b for a of order n and b of n x k (leading dimension n), sums in increasing order.
std::vector<double> times(const Matrix& a, const std::vector<double>& b, index_t k) {
  const index_t n = a.rows();
  std::vector<double> c(static_cast<std::size_t>(n * k), 0.0);
  for (index_t j = 0; j < k; ++j) {
    for (index_t l = 1; l <= n; ++l) {
      const double blj = b[static_cast<std::size_t>(l - 1 + n * j)];
      for (index_t i = 1; i <= n; ++i) c[static_cast<std::size_t>(i - 1 + n * j)] += a(i, l) * blj;
    }
  }
  return c;
}

template <class Traits>
Stiffness6 k6_through_the_generator(const Case& c, const hostlib::Mesh& mesh) {
  Problem p;
  const double base = set_up<Traits>(c, mesh, p);
  const PointElements around(p);
  const HammerRule rule = hammer7();
  const ElementEntries<Traits> entries(p, rule, around);
  const index_t n = p.ngl;
  const std::vector<index_t> all = all_points(p.npt);
  Matrix g(n, n, "g"), h(n, n, "h");
  entries.block(all, all, g.data(), n, h.data(), n);
  if (p.opcao != 2) {
    std::vector<double> t(static_cast<std::size_t>(3 * n));
    boundary_translations(p, t.data(), n);
    const std::vector<double> products = times(h, t, 3);
    std::vector<double> diagonal(static_cast<std::size_t>(9 * p.ncont));
    for (index_t i = 1; i <= p.ncont; ++i) {
      for (int d = 1; d <= 3; ++d) {
        for (int a = 1; a <= 3; ++a) {
          diagonal[static_cast<std::size_t>(9 * (i - 1) + (a - 1) + 3 * (d - 1))] =
              h(dof(i, a), dof(i, d));
        }
      }
    }
    rigid_diagonal(p, base, products.data(), n, diagonal.data(), diagonal.data());
    for (index_t i = 1; i <= p.ncont; ++i) {
      for (int d = 1; d <= 3; ++d) {
        for (int a = 1; a <= 3; ++a) {
          h(dof(i, a), dof(i, d)) =
              diagonal[static_cast<std::size_t>(9 * (i - 1) + (a - 1) + 3 * (d - 1))];
        }
      }
    }
  }
  std::vector<double> motions(static_cast<std::size_t>(6 * n));
  rigid_motions(p, kAbout, motions.data(), n);
  const std::vector<double> rhs = Traits::h_in_rigidez ? times(h, motions, 6) : motions;
  Matrix ginv(n, n, "g inverse");
  numerics::test::inverse(n, g.data(), n, ginv.data(), n);
  const std::vector<double> x = times(ginv, rhs, 6);
  return rigid_stiffness(p, SparseMtrans(p, around), kAbout, x.data(), n);
}

class RigidStiffnessTest : public ::testing::TestWithParam<Case> {};

TEST_P(RigidStiffnessTest, EqualsTheLibrarysRigidBody) {
  const Case& c = GetParam();
  const hostlib::Mesh mesh = case_mesh(c);
  const Stiffness6 k =
      with_traits(c.lib, [&]<class Traits>() { return k6_through_the_generator<Traits>(c, mesh); });

  bem::test::Library lib(library_path(c.lib),
                         with_traits(c.lib, []<class Traits>() { return Traits::routine; }));
  ASSERT_NE(lib.entry, nullptr) << library_path(c.lib);
  int opcao = c.opcao, ncont = mesh.npt(), npint = 0, nelem = mesh.nelem();
  double fator = c.fator, emod = kEmod, pois = kPois;
  std::vector<double> coord = mesh.coord;
  std::vector<int> inc = mesh.inc, tipo(static_cast<std::size_t>(ncont), 0);
  std::vector<double> rigidez(static_cast<std::size_t>(9 * ncont) *
                              static_cast<std::size_t>(ncont));
  lib.entry(&opcao, &ncont, &npint, &nelem, &fator, &emod, &pois, coord.data(), tipo.data(),
            inc.data(), rigidez.data());
  const hostlib::RigidBodyStiffness want =
      hostlib::rigid_body_stiffness(rigidez, mesh, {kAbout[0], kAbout[1], kAbout[2]});

  // Each term against the largest diagonal terms of its row's and its column's kind.
  double largest[2] = {0.0, 0.0};  // translations, rotations
  for (std::size_t i = 0; i < 6; ++i) {
    largest[i / 3] = std::max(largest[i / 3], std::abs(want.k[i][i]));
  }
  ASSERT_GT(largest[0], 0.0);
  ASSERT_GT(largest[1], 0.0);
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      const double scale = std::sqrt(largest[i / 3] * largest[j / 3]);
      EXPECT_NEAR(k[i][j], want.k[i][j], 1e-10 * scale)
          << hostlib::kMotionNames[i] << "-" << hostlib::kMotionNames[j];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries,
                         RigidStiffnessTest,
                         ::testing::ValuesIn(all_cases()),
                         case_name);

}  // namespace
}  // namespace bem::hmatrix::test
