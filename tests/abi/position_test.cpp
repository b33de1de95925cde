// Results do not depend on where the mesh lies or on its unit of length: moving the whole
// mesh to survey coordinates (1e3 to 1e6 in x1 and x2, and in x3 for the full space) changes
// rigidez by at most 1e-7 of its largest entry, and scaling it by s from 1e-6 to 1e6 scales
// rigidez by s within 1e-5, under every opcao, in all three libraries. The half-space
// libraries may depend on the depth x3 only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "call.h"
#include "disk.h"

namespace bem::test {
namespace {

struct PositionCase {
  const char* name;
  const char* path;
  const char* symbol;
  int opcao;
  double fator;
  bool buried_sphere;  // else a disk on x3 = 0 (half-space) or a unit sphere (full space)
  bool shift_depth;    // the full space moves in x3 as well
};

Mesh mesh_for(const PositionCase& c) {
  if (std::string(c.symbol) == "kelvin3d") return icosphere(1);
  if (!c.buried_sphere) return disk(4);
  Mesh m = icosphere(1, 0.5);
  for (auto& p : m.points) p[2] += 1.0;              // centre at depth 1
  for (auto& e : m.elements) std::swap(e[1], e[2]);  // a cavity: normals into it
  return m;
}

std::vector<double> rigidez_of(const PositionCase& c, const Mesh& m) {
  return call_entry(c.path, c.symbol, m, {c.opcao, c.fator, 1000.0, 0.25});
}

class Position : public ::testing::TestWithParam<PositionCase> {};

TEST_P(Position, ShiftingTheMeshLeavesRigidezUnchanged) {
  const PositionCase c = GetParam();
  const Mesh m = mesh_for(c);
  const std::vector<double> near = rigidez_of(c, m);
  ASSERT_FALSE(near.empty());
  double largest = 0.0;
  for (double v : near) largest = std::max(largest, std::abs(v));
  ASSERT_GT(largest, 0.0);
  for (double shift : {1e3, 1e5, 1e6}) {
    Mesh moved = m;
    for (auto& p : moved.points) {
      p[0] += shift;
      p[1] -= 0.7 * shift;
      if (c.shift_depth) p[2] += 0.4 * shift;
    }
    const std::vector<double> far = rigidez_of(c, moved);
    ASSERT_EQ(far.size(), near.size());
    double change = 0.0;
    for (std::size_t k = 0; k < near.size(); ++k)
      change = std::max(change, std::abs(far[k] - near[k]));
    EXPECT_LE(change, 1e-7 * largest) << "shift " << shift << ": change " << change / largest;
  }
}

TEST_P(Position, ScalingTheMeshScalesRigidez) {
  const PositionCase c = GetParam();
  const Mesh m = mesh_for(c);
  const std::vector<double> unit = rigidez_of(c, m);
  ASSERT_FALSE(unit.empty());
  double largest = 0.0;
  for (double v : unit) largest = std::max(largest, std::abs(v));
  ASSERT_GT(largest, 0.0);
  for (double scale : {1e-6, 1e-3, 1e3, 1e6}) {
    Mesh scaled = m;
    for (auto& p : scaled.points) {
      for (double& x : p) x *= scale;
    }
    const std::vector<double> r = rigidez_of(c, scaled);
    ASSERT_EQ(r.size(), unit.size());
    double change = 0.0;
    for (std::size_t k = 0; k < unit.size(); ++k) {
      change = std::max(change, std::abs(r[k] / scale - unit[k]));
    }
    EXPECT_LE(change, 1e-5 * largest) << "scale " << scale << ": change " << change / largest;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries,
    Position,
    ::testing::Values(
        PositionCase{"Kelvin1", BEMFULL_PATH, "kelvin3d", 1, 0.0, false, true},
        PositionCase{"Kelvin2", BEMFULL_PATH, "kelvin3d", 2, 0.5, false, true},
        PositionCase{"Kelvin3", BEMFULL_PATH, "kelvin3d", 3, 0.0, false, true},
        PositionCase{"MindlinDisk1", BEMDEEP_PATH, "mindlin3d", 1, 0.0, false, false},
        PositionCase{"MindlinDisk3", BEMDEEP_PATH, "mindlin3d", 3, 0.0, false, false},
        PositionCase{"MindlinBuried1", BEMDEEP_PATH, "mindlin3d", 1, 0.0, true, false},
        PositionCase{"MindlinBuried2", BEMDEEP_PATH, "mindlin3d", 2, 0.3, true, false},
        PositionCase{"MindlinBuried3", BEMDEEP_PATH, "mindlin3d", 3, 0.0, true, false},
        PositionCase{"SurfaceDisk1", BEMSURF_PATH, "boussinesq_cerruti3d", 1, 0.0, false, false},
        PositionCase{"SurfaceDisk2", BEMSURF_PATH, "boussinesq_cerruti3d", 2, 0.5, false, false},
        PositionCase{"SurfaceDisk3", BEMSURF_PATH, "boussinesq_cerruti3d", 3, 0.0, false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace bem::test
