// The half-space libraries through their exported symbols: a mesh on the free surface gives
// the same matrix in both, and a rigid circular footing approaches the bonded punch.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "call.h"
#include "disk.h"

namespace bem::test {
namespace {

TEST(HalfSpace, SurfaceMeshGivesTheSameMatrixInBothLibraries) {
  const Mesh m = disk(3);
  const std::vector<double> deep = call_entry(BEMDEEP_PATH, "mindlin3d", m, {1, 0.0, 30.0, 0.3});
  const std::vector<double> surf =
      call_entry(BEMSURF_PATH, "boussinesq_cerruti3d", m, {1, 0.0, 30.0, 0.3});
  ASSERT_EQ(deep.size(), surf.size());
  double scale = 0, diff = 0;
  for (std::size_t k = 0; k < deep.size(); ++k) {
    scale = std::max(scale, std::abs(surf[k]));
    diff = std::max(diff, std::abs(deep[k] - surf[k]));
  }
  EXPECT_GT(scale, 0.0);
  EXPECT_LT(diff, 1e-11 * scale);
}

// A rigid footing bonded to the surface: the vertical stiffness tends to Mossakovskii's
// 4 G a ln(3 - 4 nu) / (1 - 2 nu), with a the radius of the circle of the mesh's area.
TEST(HalfSpace, RigidCircularFootingApproachesTheBondedPunch) {
  const double emod = 1.0, pois = 0.25, G = emod / (2 * (1 + pois));
  double previous_error = 1.0;
  for (int rings : {3, 6, 10}) {
    const Mesh m = disk(rings);
    const double a = disk_equivalent_radius(rings);
    const double exact = 4 * G * a * std::log(3 - 4 * pois) / (1 - 2 * pois);
    const double k = vertical_stiffness(
        call_entry(BEMSURF_PATH, "boussinesq_cerruti3d", m, {1, 0.0, emod, pois}), m.points.size());
    const double error = k / exact - 1;
    std::printf("footing %zu nodes: vertical stiffness %.6f, bonded %.6f, error %+.3e\n",
                m.points.size(), k, exact, error);
    EXPECT_LT(std::abs(error), previous_error);
    previous_error = std::abs(error);
  }
  EXPECT_LT(previous_error, 0.03);
}

// opcao = 3 integrates the source's own elements about the source node: on the bonded footing
// it converges to the closed form like opcao = 1 but lies closer at every refinement, in both
// half-space libraries.
TEST(HalfSpace, OpcaoThreeConvergesAndIsCloserThanOpcaoOne) {
  const double emod = 1000.0, pois = 0.25, G = emod / (2 * (1 + pois));
  for (const auto& [path, symbol] :
       {std::pair{BEMSURF_PATH, "boussinesq_cerruti3d"}, std::pair{BEMDEEP_PATH, "mindlin3d"}}) {
    double previous3 = 1.0;
    for (int rings : {3, 5, 8}) {
      const Mesh m = disk(rings);
      const double a = disk_equivalent_radius(rings);
      const double exact = 4 * G * a * std::log(3 - 4 * pois) / (1 - 2 * pois);
      const std::size_t n = m.points.size();
      const double e1 =
          vertical_stiffness(call_entry(path, symbol, m, {1, 0.0, emod, pois}), n) / exact - 1;
      const double e3 =
          vertical_stiffness(call_entry(path, symbol, m, {3, 0.0, emod, pois}), n) / exact - 1;
      std::printf("%s footing %zu nodes: error opcao 1 %+.3e, opcao 3 %+.3e\n", symbol, n, e1, e3);
      EXPECT_LT(std::abs(e3), std::abs(e1)) << symbol << " " << n;
      EXPECT_LT(std::abs(e3), previous3) << symbol << " " << n;
      previous3 = std::abs(e3);
    }
  }
}

// bemfull integrates a source on a node in closed form under both options: opcao 3 is
// opcao 1, bit for bit.
TEST(FullSpace, OpcaoThreeEqualsOpcaoOneBitForBit) {
  const Mesh m = icosphere(1);
  const std::vector<double> r1 = call_entry(BEMFULL_PATH, "kelvin3d", m, {1, 0.0, 1000.0, 0.3});
  const std::vector<double> r3 = call_entry(BEMFULL_PATH, "kelvin3d", m, {3, 0.0, 1000.0, 0.3});
  ASSERT_FALSE(r1.empty());
  EXPECT_TRUE(r1 == r3);
}

}  // namespace
}  // namespace bem::test
