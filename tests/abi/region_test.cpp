// Which side of a closed mesh is the solid: bemfull reads it from the orientation of the
// elements. A cavity in the infinite solid (normals into the cavity) reaches to infinity and
// converges to the exact pressure; balls and hollow spheres keep the bounded rule; a flipped
// element is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "call.h"

namespace bem::test {
namespace {

constexpr double kEmod = 1000.0, kPois = 0.25;

std::vector<double> kelvin(const Mesh& m) {
  return call_entry(BEMFULL_PATH, "kelvin3d", m, {1, 0.0, kEmod, kPois});
}

Mesh flipped(Mesh m) {
  for (auto& e : m.elements) std::swap(e[1], e[2]);
  return m;
}

// Appends b's points and elements to a.
Mesh joined(Mesh a, const Mesh& b) {
  const int offset = static_cast<int>(a.points.size());
  a.points.insert(a.points.end(), b.points.begin(), b.points.end());
  for (auto e : b.elements) a.elements.push_back({e[0] + offset, e[1] + offset, e[2] + offset});
  return a;
}

Mesh moved(Mesh m, double dx) {
  for (auto& p : m.points) p[0] += dx;
  return m;
}

// Each cavity c (centre[c], radius[c]) pushed out by u0 at its wall: the exact traction on the
// solid's boundary is 4 G u0 / a along the outward radius of the cavity. Returns the radial
// nodal force of rigidez u over the exact one (mtrans times the nodal tractions), minus 1.
double cavity_error(const Mesh& m,
                    const std::vector<double>& rigidez,
                    const std::vector<std::array<double, 4>>& cavities) {
  const std::size_t n = m.points.size(), ngl = 3 * n;
  const double G = kEmod / (2 * (1 + kPois)), u0 = 1e-3;
  std::vector<std::array<double, 3>> dir(n);
  std::vector<double> traction(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& c : cavities) {
      double d[3], r = 0;
      for (int k = 0; k < 3; ++k) {
        d[k] = m.points[i][k] - c[k];
        r += d[k] * d[k];
      }
      r = std::sqrt(r);
      if (std::abs(r - c[3]) > 1e-9 * c[3]) continue;
      for (int k = 0; k < 3; ++k) dir[i][k] = d[k] / r;
      traction[i] = 4 * G * u0 / c[3];
    }
  }
  std::vector<double> exact(n, 0.0);  // mtrans (scalar part) times the traction magnitude
  for (const auto& e : m.elements) {
    double a[3], b[3];
    const auto& p0 = m.points[static_cast<std::size_t>(e[0] - 1)];
    for (int k = 0; k < 3; ++k) {
      a[k] = m.points[static_cast<std::size_t>(e[1] - 1)][k] - p0[k];
      b[k] = m.points[static_cast<std::size_t>(e[2] - 1)][k] - p0[k];
    }
    const double cx = a[1] * b[2] - a[2] * b[1], cy = a[2] * b[0] - a[0] * b[2],
                 cz = a[0] * b[1] - a[1] * b[0];
    const double area = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    for (int x = 0; x < 3; ++x) {
      for (int y = 0; y < 3; ++y) {
        const std::size_t i = static_cast<std::size_t>(e[x] - 1),
                          j = static_cast<std::size_t>(e[y] - 1);
        double cosine = 0;
        for (int k = 0; k < 3; ++k) cosine += dir[i][k] * dir[j][k];
        exact[i] += (x == y ? area / 6 : area / 12) * traction[j] * cosine;
      }
    }
  }
  double computed = 0, expected = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) {
      double f = 0;
      for (std::size_t j = 0; j < n; ++j) {
        for (int l = 0; l < 3; ++l) f += rigidez[(3 * i + k) + ngl * (3 * j + l)] * u0 * dir[j][l];
      }
      computed += f * dir[i][k];
    }
    expected += exact[i];
  }
  return computed / expected - 1;
}

TEST(Region, SphericalCavityConvergesToTheExactPressure) {
  double previous = 1.0;
  for (int level : {1, 2}) {
    const Mesh m = flipped(icosphere(level));
    const double error = cavity_error(m, kelvin(m), {{0, 0, 0, 1}});
    std::printf("cavity %zu points: error %+.2f %%\n", m.points.size(), 100 * error);
    EXPECT_LT(std::abs(error), previous);
    previous = std::abs(error);
  }
  EXPECT_LT(previous, 0.06);
}

TEST(Region, TwoCavitiesAreOneUnboundedRegion) {
  const Mesh m = joined(flipped(icosphere(1)), moved(flipped(icosphere(1)), 3.0));
  const double error = cavity_error(m, kelvin(m), {{0, 0, 0, 1}, {3, 0, 0, 1}});
  std::printf("two cavities %zu points: error %+.2f %%\n", m.points.size(), 100 * error);
  EXPECT_LT(std::abs(error), 0.25);
}

// Largest nodal force of a rigid translation over the largest entry of rigidez: zero to
// rounding for a bounded region under opcao 1, whose diagonal blocks make the rows sum to 0.
double translation_force(const Mesh& m, const std::vector<double>& r) {
  const std::size_t ngl = 3 * m.points.size();
  double largest = 0, force = 0;
  for (double v : r) largest = std::max(largest, std::abs(v));
  for (std::size_t i = 0; i < ngl; ++i) {
    double f = 0;
    for (std::size_t j = 0; j < ngl; j += 3) f += r[i + ngl * j];
    force = std::max(force, std::abs(f));
  }
  return force / largest;
}

TEST(Region, BallAndHollowSphereKeepTheBoundedRule) {
  const Mesh ball = icosphere(1, 2.0);
  EXPECT_LT(translation_force(ball, kelvin(ball)), 1e-12);
  const Mesh hollow = joined(ball, flipped(icosphere(1, 1.0)));  // solid between r = 1 and 2
  EXPECT_LT(translation_force(hollow, kelvin(hollow)), 1e-12);
}

// Under Mindlin's solution the solid is outside every closed surface: a cavity of radius 1 at
// depth 20, its normals into the cavity, gives the pressure of a cavity in the infinite solid
// (the free surface is 20 radii away) to the discretisation's error against the exact nodal
// forces of this mesh of 162 points: 8.4 % under opcao 1, and under opcao 3 the 4.6 % that
// bemfull gives. Meshed the other way round it came out 3.5 times too stiff; it is refused now.
TEST(Region, CavityInTheHalfSpaceConvergesToThePressureAndTheReverseIsRefused) {
  Mesh m = flipped(icosphere(2));
  for (auto& p : m.points) p[2] += 20.0;
  for (const auto& [opcao, bound] : {std::pair{1, 0.10}, std::pair{3, 0.06}}) {
    const std::vector<double> r =
        call_entry(BEMDEEP_PATH, "mindlin3d", m, {opcao, 0.0, kEmod, kPois});
    const double error = cavity_error(m, r, {{0, 0, 20, 1}});
    std::printf("half-space cavity, opcao %d: error %+.2f %%\n", opcao, 100 * error);
    EXPECT_LT(std::abs(error), bound) << "opcao " << opcao;
  }
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        call_entry(BEMDEEP_PATH, "mindlin3d", flipped(m));
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1),
      "FATAL 3 from mindlin3d: .*the closed surface of element 1 \\(320 elements\\) has its "
      "normals pointing out of the volume it encloses, into the soil");
}

TEST(Region, FlippedElementOfAClosedMeshIsRefused) {
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Mesh m = icosphere(1);
        std::swap(m.elements[4][1], m.elements[4][2]);
        kelvin(m);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1),
      "FATAL 3 from kelvin3d: Invalid input: elements [0-9]+ and 5 both traverse their common "
      "edge from point [0-9]+ to point [0-9]+: one of them is flipped");
}

}  // namespace
}  // namespace bem::test
