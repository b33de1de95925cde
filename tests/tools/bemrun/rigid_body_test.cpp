#include "hostlib/rigid_body.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using hostlib::Mesh;

// Three points (one triangle) at arbitrary places; rigid_body_stiffness reads only coord.
Mesh three_points() {
  Mesh m;
  m.node_number = {1, 2, 3};
  m.node_line = {1, 2, 3};
  m.coord = {0.5, 2.0, -1.0, 1.0, -0.5, 0.25, 0.0, 0.3, 1.5};  // x of 1..3, y, z
  m.inc = {1, 2, 3};
  m.element_line = {1};
  return m;
}

// R = k I (an independent spring of stiffness k on every degree of freedom): K6 = k T'T, with
// the translation block n I, the rotation block sum(|d|^2 I - d d') and the coupling block
// K(t_a, r_m) = sum (e_m x d)_a for d = x - about.
TEST(BemrunRigidBodyTest, SpringsGiveTheClosedFormOfTTransposeT) {
  const Mesh m = three_points();
  const double k = 2.5;
  const std::array<double, 3> about = {0.2, -0.1, 0.4};
  std::vector<double> r(81, 0.0);
  for (std::size_t i = 0; i < 9; ++i) r[i + 9 * i] = k;
  const hostlib::RigidBodyStiffness s = hostlib::rigid_body_stiffness(r, m, about);
  hostlib::Matrix6 expected{};
  for (int i = 1; i <= 3; ++i) {
    const double d[3] = {m.x(i, 1) - about[0], m.x(i, 2) - about[1], m.x(i, 3) - about[2]};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    for (std::size_t a = 0; a < 3; ++a) {
      expected[a][a] += k;
      for (std::size_t b = 0; b < 3; ++b) {
        expected[3 + a][3 + b] += k * ((a == b ? dd : 0.0) - d[a] * d[b]);
      }
    }
    // e_x x d = (0, -dz, dy), e_y x d = (dz, 0, -dx), e_z x d = (-dy, dx, 0).
    const double cross[3][3] = {{0, -d[2], d[1]}, {d[2], 0, -d[0]}, {-d[1], d[0], 0}};
    for (std::size_t mm = 0; mm < 3; ++mm) {
      for (std::size_t a = 0; a < 3; ++a) {
        expected[a][3 + mm] += k * cross[mm][a];
        expected[3 + mm][a] += k * cross[mm][a];
      }
    }
  }
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      EXPECT_NEAR(s.k[i][j], expected[i][j], 1e-13) << i << ", " << j;
    }
  }
  EXPECT_LT(s.asymmetry, 1e-15);
  // The nodal forces of a rotation about z are k times its displacements.
  const std::vector<double> u = hostlib::rigid_motion(m, about, 5);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(s.forces[5][i], k * u[i]);
}

// A one-sided coupling makes K6 unsymmetric; the asymmetry and the symmetric part show it.
TEST(BemrunRigidBodyTest, AsymmetryOfAnUnsymmetricMatrix) {
  const Mesh m = three_points();
  std::vector<double> r(81, 0.0);
  for (std::size_t i = 0; i < 9; ++i) r[i + 9 * i] = 1.0;
  // A force in x at every point for a displacement in z of that point (row 3i, column 3i + 2).
  for (std::size_t p = 0; p < 3; ++p) r[3 * p + 9 * (3 * p + 2)] = 0.6;
  const hostlib::RigidBodyStiffness s = hostlib::rigid_body_stiffness(r, m, {0, 0, 0});
  EXPECT_NEAR(s.k[0][2], 1.8, 1e-14);
  EXPECT_NEAR(s.k[2][0], 0.0, 1e-14);
  EXPECT_NEAR(s.symmetric[0][2], 0.9, 1e-14);
  EXPECT_NEAR(s.symmetric[2][0], 0.9, 1e-14);
  double diff = 0, norm = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      diff += std::pow(s.k[i][j] - s.k[j][i], 2);
      norm += std::pow(s.k[i][j], 2);
    }
  }
  EXPECT_GT(s.asymmetry, 0.05);
  EXPECT_NEAR(s.asymmetry, std::sqrt(diff / norm), 1e-15);
  const std::string report = hostlib::rigid_body_report(s);
  EXPECT_NE(report.find("vertical        Kzz (uz)"), std::string::npos) << report;
  EXPECT_NE(report.find("torsion         Krz (rz)"), std::string::npos) << report;
}

}  // namespace
