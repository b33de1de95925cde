// Bad input through the exported symbol: a message naming what is wrong, the end of the
// process, and nothing written into rigidez.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>

#include "library.h"

namespace bem::test {
namespace {

// Two triangles of a unit square and a fifth point that is a node of neither.
struct Input {
  int opcao = 1, ncont = 4, npint = 0, nelem = 2;
  double fator = 0.0, emod = 100.0, pois = 0.25;
  std::vector<double> coord = {0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0};
  std::vector<int> tipo = std::vector<int>(8, 0);
  std::vector<int> inc = {1, 1, 2, 3, 3, 4};
  std::vector<double> rigidez = std::vector<double>(144, -1.0);
};

struct BadInput {
  const char* name;
  std::function<void(Input&)> spoil;
  const char* message;  // regex on the console text
};

class InputChecks : public ::testing::TestWithParam<BadInput> {};

TEST_P(InputChecks, NameWhatIsWrongAndEndTheProcess) {
  const BadInput c = GetParam();
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Library lib(BEMFULL_PATH, "kelvin3d");
        Input in;
        c.spoil(in);
        lib.entry(&in.opcao, &in.ncont, &in.npint, &in.nelem, &in.fator, &in.emod, &in.pois,
                  in.coord.data(), in.tipo.data(), in.inc.data(), in.rigidez.data());
        for (double v : in.rigidez) {
          if (v != -1.0) std::_Exit(7);  // rigidez was written
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), c.message);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases,
    InputChecks,
    ::testing::Values(
        BadInput{"NodeNumberTooLarge", [](Input& in) { in.inc[3] = 5; },
                 "FATAL 3 from kelvin3d: .*element 2, local node 2, has the point number 5, "
                 "outside 1..4"},
        BadInput{"NodeNumberZero", [](Input& in) { in.inc[0] = 0; }, "element 1, local node 1"},
        BadInput{"NegativeCount", [](Input& in) { in.npint = -1; }, "npint = -1 is negative"},
        BadInput{"NegativeElementCount", [](Input& in) { in.nelem = -2; },
                 "nelem = -2 is negative"},
        BadInput{"NoPoints",
                 [](Input& in) {
                   in.ncont = 0;
                   in.inc = {1, 1, 1, 1, 1, 1};
                 },
                 "no points"},
        BadInput{"RepeatedNode", [](Input& in) { in.inc[5] = 1; },
                 "element 2 \\(points 1, 3, 1\\) has zero area"},
        BadInput{"CollinearNodes",
                 [](Input& in) {
                   in.coord[2] = 0.5;  // point 3 onto the line of points 1 and 2... x
                   in.coord[6] = 0.0;  // ... and y = 0
                 },
                 "element 1 \\(points 1, 2, 3\\) has zero area"},
        BadInput{"NonFiniteCoordinate", [](Input& in) { in.coord[5] = kNaN; },
                 "coordinate x2 of point 2 is not a finite number"},
        BadInput{"ZeroModulus", [](Input& in) { in.emod = 0.0; }, "emod = 0 must be"},
        BadInput{"PoissonTooLarge", [](Input& in) { in.pois = 0.6; }, "pois = 0.59999"},
        BadInput{"PoissonMinusOne", [](Input& in) { in.pois = -1.0; }, "pois = -1 must lie"},
        BadInput{"InfiniteFator",
                 [](Input& in) { in.fator = std::numeric_limits<double>::infinity(); },
                 "fator = inf is not a finite number"},
        BadInput{"OutsideWithoutMultiplier",
                 [](Input& in) {
                   in.opcao = 2;
                   in.fator = 0.0;
                 },
                 "opcao = 2 .*needs fator > 0"},
        BadInput{"InternalPointOnNoElement",
                 [](Input& in) {
                   in.ncont = 3;
                   in.npint = 1;
                   in.nelem = 1;
                   in.inc = {1, 2, 3};
                 },
                 "FATAL 3 from kelvin3d: .*point 4 is a node of no element"},
        BadInput{"OpcaoZero", [](Input& in) { in.opcao = 0; }, "opcao = 0 is not one of 1"},
        BadInput{"OpcaoNegative", [](Input& in) { in.opcao = -1; }, "opcao = -1 is not one of"},
        BadInput{"OpcaoSeven", [](Input& in) { in.opcao = 7; }, "opcao = 7 is not one of"},
        BadInput{"UnmergedMesh",
                 [](Input& in) {
                   // Point 5 repeats point 3; element 2 uses it instead of point 3.
                   in.coord = {0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0};
                   in.ncont = 5;
                   in.inc = {1, 1, 2, 5, 3, 4};
                   in.rigidez.assign(225, -1.0);
                 },
                 "points 3 and 5 have the same coordinates \\(1, 1, 0\\)"},
        BadInput{"HugeCoordinate", [](Input& in) { in.coord[1] = 1e200; },
                 "coordinate x1 of point 2 = 1e\\+200 is too large: the squares of distances "
                 "would overflow"},
        BadInput{"FatorBelowTheSmallestThatStaysBounded",
                 [](Input& in) {
                   in.opcao = 2;
                   in.fator = 1e-12;
                 },
                 "fator = 1e-12 is below 0.01, the smallest multiplier for opcao = 2"},
        BadInput{"TinyElement",
                 [](Input& in) {
                   for (double& x : in.coord) x *= 1e-200;
                 },
                 "element 1 \\(points 1, 2, 3\\) is too small: .*underflow"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The half-space libraries refuse a mesh where their solution does not hold.
struct HalfSpaceCase {
  const char* name;
  const char* path;
  const char* symbol;
  int opcao;
  double fator;
  double x3_of_point_3;  // the unit square lies on x3 = 0 but for point 3
  double depth;          // added to every point
  const char* message;
};

class HalfSpaceChecks : public ::testing::TestWithParam<HalfSpaceCase> {};

TEST_P(HalfSpaceChecks, NameThePointAndEndTheProcess) {
  const HalfSpaceCase c = GetParam();
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Library lib(c.path, c.symbol);
        Input in;
        in.opcao = c.opcao;
        in.fator = c.fator;
        in.coord[10] = c.x3_of_point_3;
        for (int i = 8; i < 12; ++i) in.coord[static_cast<std::size_t>(i)] += c.depth;
        lib.entry(&in.opcao, &in.ncont, &in.npint, &in.nelem, &in.fator, &in.emod, &in.pois,
                  in.coord.data(), in.tipo.data(), in.inc.data(), in.rigidez.data());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    HalfSpaceChecks,
    ::testing::Values(
        HalfSpaceCase{"SurfaceSolutionWithAPointBelowTheSurface", BEMSURF_PATH,
                      "boussinesq_cerruti3d", 1, 0.0, 0.1, 0.0,
                      "point 3 lies at x3 = 0.1, off the free surface x3 = 0"},
        HalfSpaceCase{"SurfaceSolutionOnALevelOtherThanZero", BEMSURF_PATH, "boussinesq_cerruti3d",
                      3, 0.0, 0.0, 10.0, "point 1 lies at x3 = 10, off the free surface"},
        HalfSpaceCase{"MindlinAboveTheSurface", BEMDEEP_PATH, "mindlin3d", 1, 0.0, 0.0, -10.0,
                      "point 1 lies at x3 = -10, above the free surface x3 = 0"},
        HalfSpaceCase{"MindlinOpcao2OnTheFreeSurface", BEMDEEP_PATH, "mindlin3d", 2, 0.5, 0.0, 0.0,
                      "opcao = 2: every element at point 1 lies on the free surface x3 = 0, "
                      "where Mindlin's tractions vanish"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace bem::test
