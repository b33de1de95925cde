#include "hostlib/checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "hostlib/mesh_input.h"
#include "tests/tools/bemrun/model_text.h"

namespace {

using bemrun_test::element_row;
using bemrun_test::ModelText;
using bemrun_test::node_row;
using hostlib::Mesh;

constexpr double kEps = std::numeric_limits<double>::epsilon();

// The regular tetrahedron of ModelText: vertices at distance sqrt(3), faces of area 2 sqrt(3).
Mesh tetrahedron() {
  return hostlib::parse_model(ModelText().text(), "tetra");
}

// The unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0) as the triangles (1,2,3) and (1,3,4).
Mesh square() {
  ModelText model;
  model.nodes = {node_row(1, 0, 0, 0), node_row(2, 1, 0, 0), node_row(3, 1, 1, 0),
                 node_row(4, 0, 1, 0)};
  model.elements = {element_row(1, {1, 2, 3}), element_row(2, {1, 3, 4})};
  return hostlib::parse_model(model.recount().text(), "square");
}

std::size_t dof(int point, int k) {
  return 3 * static_cast<std::size_t>(point - 1) + (k - 1);
}

// Block matrix L (x) I3 for the graph Laplacian L of the complete graph on n points: every
// direction's rows sum to zero, so rigid translations give no force.
std::vector<double> laplacian(int n) {
  const auto ngl = static_cast<std::size_t>(3 * n);
  std::vector<double> r(ngl * ngl, 0.0);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      for (int k = 1; k <= 3; ++k) r[dof(i, k) + ngl * dof(j, k)] = i == j ? n - 1.0 : -1.0;
    }
  }
  return r;
}

TEST(BemrunNodalGeometryTest, SquareAreasAreThirdsOfTheElementsAndNormalsAreTheirs) {
  const hostlib::NodalGeometry g = hostlib::nodal_geometry(square());
  // Points 1 and 3 lie on both triangles (area 1/2 each), points 2 and 4 on one.
  const std::vector<double> area = {1.0 / 3, 1.0 / 6, 1.0 / 3, 1.0 / 6};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(g.area[i], area[i], 4 * kEps) << "point " << i + 1;
    EXPECT_EQ(g.normal[i], (std::array<double, 3>{0, 0, 1})) << "point " << i + 1;
  }
}

TEST(BemrunNodalGeometryTest, TetrahedronNormalsPointOutAlongTheVertices) {
  const Mesh mesh = tetrahedron();
  const hostlib::NodalGeometry g = hostlib::nodal_geometry(mesh);
  for (int i = 1; i <= 4; ++i) {
    const auto p = static_cast<std::size_t>(i - 1);
    EXPECT_NEAR(g.area[p], 2 * std::sqrt(3.0), 16 * kEps) << "point " << i;
    for (int k = 1; k <= 3; ++k) {
      EXPECT_NEAR(g.normal[p][static_cast<std::size_t>(k - 1)], mesh.x(i, k) / std::sqrt(3.0),
                  4 * kEps)
          << "point " << i << " direction " << k;
    }
  }
}

TEST(BemrunTranslationCheckTest, ZeroRowSumsGiveZeroResidualInEveryDirection) {
  const hostlib::TranslationCheck check = hostlib::rigid_translation_check(laplacian(4), 12);
  EXPECT_EQ(check.max_row_sum, 6.0);
  EXPECT_EQ(check.residual, (std::array<double, 3>{0, 0, 0}));
}

TEST(BemrunTranslationCheckTest, OneDisturbedEntryShowsOnlyInItsDirection) {
  std::vector<double> r = laplacian(4);
  // Point 1's x row, point 2's x column: -1 becomes -0.5, so that row gives 0.5 under u = x.
  r[dof(1, 1) + 12 * dof(2, 1)] = -0.5;
  const hostlib::TranslationCheck check = hostlib::rigid_translation_check(r, 12);
  EXPECT_EQ(check.max_row_sum, 6.0);
  EXPECT_DOUBLE_EQ(check.residual[0], 0.5 / 6.0);
  EXPECT_EQ(check.residual[1], 0.0);
  EXPECT_EQ(check.residual[2], 0.0);
}

TEST(BemrunTranslationCheckTest, CouplingOfDirectionsIsSeen) {
  std::vector<double> r = laplacian(4);
  // A z force from an x displacement: u = x gives 2 on point 3's z row.
  r[dof(3, 3) + 12 * dof(4, 1)] = 2.0;
  const hostlib::TranslationCheck check = hostlib::rigid_translation_check(r, 12);
  EXPECT_EQ(check.max_row_sum, 8.0);
  EXPECT_DOUBLE_EQ(check.residual[0], 2.0 / 8.0);
  EXPECT_EQ(check.residual[1], 0.0);
}

struct Material {
  const char* name;
  double emod;
  double pois;
};

void PrintTo(const Material& c, std::ostream* os) {
  *os << c.name;
}

class BemrunDilatationCheckTest : public testing::TestWithParam<Material> {};

// On the tetrahedron f_i = s strain x_i gives p_i = s strain |x_i| / A_i = s strain / 2, so
// s = 6 K reproduces the exact pressure 3 K strain at every point.
std::vector<double> exact_dilatation_matrix(double bulk) {
  std::vector<double> r(144, 0.0);
  for (std::size_t d = 0; d < 12; ++d) r[d + 12 * d] = 6.0 * bulk;
  return r;
}

TEST_P(BemrunDilatationCheckTest, ExactResponseHasNoError) {
  const auto [name, emod, pois] = GetParam();
  const double bulk = emod / (3 * (1 - 2 * pois));
  const hostlib::DilatationCheck check =
      hostlib::dilatation_check(exact_dilatation_matrix(bulk), tetrahedron(), emod, pois, 2e-3);
  EXPECT_DOUBLE_EQ(check.exact_pressure, emod * 2e-3 / (1 - 2 * pois));
  EXPECT_EQ(check.strain, 2e-3);
  EXPECT_NEAR(check.mean_pressure, check.exact_pressure, 32 * kEps * check.exact_pressure);
  EXPECT_LT(std::fabs(check.mean_relative_error), 32 * kEps);
  EXPECT_LT(check.max_relative_error, 32 * kEps);
}

TEST_P(BemrunDilatationCheckTest, OneStiffPointIsTheWorst) {
  const auto [name, emod, pois] = GetParam();
  const double bulk = emod / (3 * (1 - 2 * pois));
  std::vector<double> r = exact_dilatation_matrix(bulk);
  for (int k = 1; k <= 3; ++k) r[dof(3, k) + 12 * dof(3, k)] *= 1.1;
  const hostlib::DilatationCheck check = hostlib::dilatation_check(r, tetrahedron(), emod, pois);
  EXPECT_EQ(check.strain, 1e-3);
  EXPECT_EQ(check.worst_point, 3);
  EXPECT_NEAR(check.max_relative_error, 0.1, 1e-12);
  EXPECT_NEAR(check.mean_relative_error, 0.025, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Materials,
                         BemrunDilatationCheckTest,
                         testing::Values(Material{"Unit", 1.0, 0.25},
                                         Material{"Steel", 210e9, 0.3},
                                         Material{"Auxetic", 5.0, -0.5},
                                         Material{"NoLateral", 2.0, 0.0}),
                         [](const testing::TestParamInfo<Material>& p) {
                           return std::string(p.param.name);
                         });

// Points 2 and 4 (nodes 20 and 40) equally stiff but for a relative `extra` on point 4: within
// a relative 1e-9 they tie and the lower node is named, whichever rounds larger (another BLAS,
// another process count); beyond it the larger is.
TEST(BemrunDilatationCheckTest, TiedPointsNameTheLowestNode) {
  const struct {
    double extra;
    int worst_point;
    int node;
  } cases[] = {{0.0, 2, 20}, {1e-13, 2, 20}, {-1e-13, 2, 20}, {1e-6, 4, 40}};
  for (const auto& c : cases) {
    std::vector<double> r = exact_dilatation_matrix(2.0 / 3.0);
    for (int k = 1; k <= 3; ++k) {
      r[dof(2, k) + 12 * dof(2, k)] *= 1.1;
      r[dof(4, k) + 12 * dof(4, k)] *= 1.1 * (1.0 + c.extra);
    }
    const Mesh mesh = tetrahedron();
    const hostlib::DilatationCheck check = hostlib::dilatation_check(r, mesh, 1.0, 0.25);
    EXPECT_EQ(check.worst_point, c.worst_point) << "extra " << c.extra;
    EXPECT_EQ(mesh.node_number[static_cast<std::size_t>(check.worst_point - 1)], c.node);
    EXPECT_NEAR(check.max_relative_error, 0.1, 1e-5);
  }
}

TEST(BemrunDilatationCheckTest, InwardNormalsReverseTheSign) {
  ModelText model;
  for (auto& row : model.elements) {
    // Swap the last two nodes of every element: the surface now faces inwards.
    const std::size_t end = row.size();
    std::string last = row.substr(end - 8), middle = row.substr(end - 16, 8);
    row = row.substr(0, end - 16) + last + middle;
  }
  const Mesh inward = hostlib::parse_model(model.text(), "inward");
  const hostlib::DilatationCheck check =
      hostlib::dilatation_check(exact_dilatation_matrix(2.0 / 3.0), inward, 1.0, 0.25);
  EXPECT_NEAR(check.mean_relative_error, -2.0, 1e-12);
}

}  // namespace

namespace {

TEST(BemrunFootingCheckTest, VerticalStiffnessAndPunchFormulasOnASurfaceSquare) {
  const Mesh mesh = square();
  EXPECT_TRUE(hostlib::is_surface_mesh(mesh));
  EXPECT_FALSE(hostlib::is_surface_mesh(tetrahedron()));
  // Only the vertical rows and columns count: put 1 on every (3i, 3j) and noise elsewhere.
  const std::size_t ngl = 12;
  std::vector<double> r(ngl * ngl, 5.0);
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) r[dof(i, 3) + ngl * dof(j, 3)] = i == j ? 2.0 : 0.5;
  }
  const double emod = 2.5, pois = 0.25, G = 1.0;
  const hostlib::FootingCheck f = hostlib::footing_check(r, mesh, emod, pois);
  EXPECT_DOUBLE_EQ(f.area, 1.0);
  EXPECT_DOUBLE_EQ(f.radius, 1.0 / std::sqrt(std::acos(-1.0)));
  EXPECT_DOUBLE_EQ(f.vertical_stiffness, 4 * 2.0 + 12 * 0.5);
  EXPECT_NEAR(f.bonded, 4 * G * f.radius * std::log(2.0) / 0.5, 1e-15);
  EXPECT_NEAR(f.frictionless, 4 * G * f.radius / 0.75, 1e-15);
  // The bonded factor's limit at nu = 0.5 is 2.
  EXPECT_NEAR(hostlib::footing_check(r, mesh, 3.0, 0.5).bonded, 4 * 1.0 * f.radius * 2.0, 1e-15);
}

}  // namespace

namespace {

// The checks from the products rigidez u (as bemrun-mpi forms them on its processes) give the
// figures of the checks on the whole matrix, on a matrix with no structure to hide a mix-up
// of rows, columns or directions.
TEST(BemrunCheckProductsTest, ProductsGiveTheFiguresOfTheWholeMatrix) {
  const Mesh mesh = tetrahedron();
  const std::size_t ngl = 12;
  std::vector<double> r(ngl * ngl);
  for (std::size_t k = 0; k < r.size(); ++k) {
    r[k] = std::sin(1.0 + 0.7 * static_cast<double>(k)) + (k % (ngl + 1) == 0 ? 4.0 : 0.0);
  }
  const hostlib::CheckProducts products = hostlib::check_products(r, mesh);
  ASSERT_EQ(products.products.size(), 4u);
  EXPECT_EQ(products.max_row_sum, hostlib::max_abs_row_sum(r, 12));
  const hostlib::TranslationCheck whole = hostlib::rigid_translation_check(r, 12);
  const hostlib::TranslationCheck parts = hostlib::rigid_translation_check(products);
  EXPECT_EQ(parts.residual, whole.residual);
  EXPECT_GT(whole.residual[0], 0.01);
  const hostlib::DilatationCheck d_whole = hostlib::dilatation_check(r, mesh, 2.0, 0.3);
  const hostlib::DilatationCheck d_parts = hostlib::dilatation_check(products, mesh, 2.0, 0.3);
  EXPECT_EQ(d_parts.mean_pressure, d_whole.mean_pressure);
  EXPECT_EQ(d_parts.max_relative_error, d_whole.max_relative_error);
  EXPECT_EQ(d_parts.worst_point, d_whole.worst_point);
  const hostlib::FootingCheck f_whole = hostlib::footing_check(r, mesh, 2.0, 0.3);
  const hostlib::FootingCheck f_parts = hostlib::footing_check(products, mesh, 2.0, 0.3);
  EXPECT_NEAR(f_parts.vertical_stiffness, f_whole.vertical_stiffness, 1e-13);
  EXPECT_NE(f_whole.vertical_stiffness, 0.0);
  EXPECT_EQ(f_parts.bonded, f_whole.bonded);
}

}  // namespace

namespace {

// A flat plate on x3 = `depth`: an nx x ny grid of cells over lx x ly, each cell split into two
// triangles (normals up), the cells `keep` says no to left out; the grid sheared by `shear`
// (x += shear y), turned by `angle` and moved by (0.3, -0.2).
Mesh plate(int nx,
           int ny,
           double lx,
           double ly,
           double angle,
           const std::function<bool(int, int)>& keep = {},
           double shear = 0.0,
           double depth = 0.0) {
  ModelText model;
  model.nodes.clear();
  model.elements.clear();
  const auto node = [nx](int i, int j) { return 1 + i + (nx + 1) * j; };
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const double y = ly * j / ny, x = lx * i / nx + shear * y;
      model.nodes.push_back(node_row(node(i, j), 0.3 + x * std::cos(angle) - y * std::sin(angle),
                                     -0.2 + x * std::sin(angle) + y * std::cos(angle), depth));
    }
  }
  int e = 0;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      if (keep && !keep(i, j)) continue;
      model.elements.push_back(element_row(++e, {node(i, j), node(i + 1, j), node(i + 1, j + 1)}));
      model.elements.push_back(element_row(++e, {node(i, j), node(i + 1, j + 1), node(i, j + 1)}));
    }
  }
  // Nodes of left-out cells that no triangle uses would be refused: keep only the used ones.
  ModelText used = model;
  used.nodes.clear();
  for (const std::string& row : model.nodes) {
    const int number = std::stoi(row);
    bool found = false;
    for (const std::string& element : model.elements) {
      std::istringstream fields(element);
      std::string field;
      for (int k = 0; fields >> field; ++k) found = found || (k >= 6 && std::stoi(field) == number);
    }
    if (found) used.nodes.push_back(row);
  }
  return hostlib::parse_model(used.recount().text(), "plate");
}

struct OutlineCase {
  const char* name;
  std::function<Mesh()> mesh;
  hostlib::SurfaceShape shape;
  double half_length, half_width;  // for a rectangle
};

void PrintTo(const OutlineCase& c, std::ostream* os) {
  *os << c.name;
}

class BemrunSurfaceOutlineTest : public testing::TestWithParam<OutlineCase> {};

TEST_P(BemrunSurfaceOutlineTest, IsReadFromTheMesh) {
  const OutlineCase& c = GetParam();
  const Mesh mesh = c.mesh();
  const hostlib::SurfaceOutline outline = hostlib::surface_outline(mesh);
  ASSERT_EQ(outline.shape, c.shape);
  // The five further check vectors come with a rectangle only.
  EXPECT_EQ(hostlib::check_vectors(mesh).size(),
            c.shape == hostlib::SurfaceShape::rectangle ? 9u : 4u);
  if (c.shape != hostlib::SurfaceShape::rectangle) return;
  const hostlib::SurfaceRectangle& r = outline.rectangle;
  EXPECT_NEAR(r.half_length, c.half_length, 1e-7);
  EXPECT_NEAR(r.half_width, c.half_width, 1e-7);
  // The centre is the mean of the points of a regular grid; the long axis along its long side.
  // (The model data file keeps 8 decimals.)
  double cx = 0, cy = 0;
  for (int i = 1; i <= mesh.npt(); ++i) {
    cx += mesh.x(i, 1) / mesh.npt();
    cy += mesh.x(i, 2) / mesh.npt();
  }
  EXPECT_NEAR(r.centre[0], cx, 1e-7);
  EXPECT_NEAR(r.centre[1], cy, 1e-7);
  if (c.half_length > c.half_width) {
    EXPECT_NEAR(std::fabs(r.long_axis[0] * std::cos(0.5) + r.long_axis[1] * std::sin(0.5)), 1.0,
                1e-7);
  }
}

const double kAngle = 0.5;

INSTANTIATE_TEST_SUITE_P(
    Meshes,
    BemrunSurfaceOutlineTest,
    testing::Values(
        OutlineCase{"TurnedRectangle", [] { return plate(6, 3, 2.0, 1.0, kAngle); },
                    hostlib::SurfaceShape::rectangle, 1.0, 0.5},
        OutlineCase{"TurnedRectangleLongSideSecond",
                    [] { return plate(2, 8, 0.5, 2.0, kAngle + std::acos(0.0)); },
                    hostlib::SurfaceShape::rectangle, 1.0, 0.25},
        OutlineCase{"Square", [] { return plate(4, 4, 1.0, 1.0, 0.0); },
                    hostlib::SurfaceShape::rectangle, 0.5, 0.5},
        OutlineCase{
            "LShape",
            [] { return plate(4, 4, 1.0, 1.0, 0.0, [](int i, int j) { return i < 2 || j < 2; }); },
            hostlib::SurfaceShape::other, 0, 0},
        OutlineCase{"SquareWithAHole",
                    [] {
                      return plate(5, 5, 1.0, 1.0, 0.0,
                                   [](int i, int j) { return i != 2 || j != 2; });
                    },
                    hostlib::SurfaceShape::other, 0, 0},
        OutlineCase{"Parallelogram", [] { return plate(4, 2, 2.0, 1.0, 0.0, {}, 0.01); },
                    hostlib::SurfaceShape::other, 0, 0},
        OutlineCase{"BuriedRectangle", [] { return plate(4, 2, 2.0, 1.0, 0.0, {}, 0.0, 1.0); },
                    hostlib::SurfaceShape::other, 0, 0},
        OutlineCase{"Disc",
                    [] {
                      return hostlib::load_mesh(std::string(EXAMPLES_FOLDER) + "/disk-217.txt",
                                                std::nullopt)
                          .mesh;
                    },
                    hostlib::SurfaceShape::circle, 0, 0}),
    [](const testing::TestParamInfo<OutlineCase>& p) { return std::string(p.param.name); });

// Gazetas' square against the rigid circle of the same area (vertical, horizontal) and of the
// same moment of inertia (rocking, torsion): his fits to the rigorous square lie within a few
// per cent of these, which a wrong constant or exponent would not.
TEST(BemrunGazetasTest, SquareLiesNearTheEquivalentCircles) {
  const double G = 1.3, nu = 0.3, b = 0.7, pi = std::acos(-1.0);
  const hostlib::GazetasStiffness k = hostlib::gazetas_surface_rectangle(b, b, G, nu);
  const double area = 4 * b * b, inertia = (2 * b) * std::pow(2 * b, 3) / 12;
  const double a_area = std::sqrt(area / pi);
  const double a_rocking = std::pow(4 * inertia / pi, 0.25);
  const double a_torsion = std::pow(2 * (2 * inertia) / pi, 0.25);
  EXPECT_NEAR(k.vertical / (4 * G * a_area / (1 - nu)), 1.0, 0.01);
  EXPECT_NEAR(k.along_short / (8 * G * a_area / (2 - nu)), 1.0, 0.01);
  EXPECT_EQ(k.along_long, k.along_short);  // the correction for L > B vanishes
  EXPECT_NEAR(k.about_long / (8 * G * std::pow(a_rocking, 3) / (3 * (1 - nu))), 0.9, 0.02);
  EXPECT_NEAR(k.about_short / (8 * G * std::pow(a_rocking, 3) / (3 * (1 - nu))), 0.93, 0.02);
  EXPECT_NEAR(k.torsion / (16 * G * std::pow(a_torsion, 3) / 3), 1.05, 0.02);
  // A long rectangle slides more easily along its length than across it.
  const hostlib::GazetasStiffness strip = hostlib::gazetas_surface_rectangle(4 * b, b, G, nu);
  EXPECT_LT(strip.along_long, strip.along_short);
  EXPECT_LT(strip.about_long, strip.about_short);
}

// A rectangle's own terms come from the products of its five further check vectors: with
// rigidez the identity, u' rigidez u = |u|^2, which each term has in closed form.
TEST(BemrunRectangleCheckTest, TermsAreTheProductsOfTheRectanglesMotions) {
  const Mesh mesh = plate(4, 2, 2.0, 1.0, kAngle);
  const hostlib::SurfaceOutline outline = hostlib::surface_outline(mesh);
  ASSERT_EQ(outline.shape, hostlib::SurfaceShape::rectangle);
  const auto ngl = static_cast<std::size_t>(3 * mesh.npt());
  std::vector<double> identity(ngl * ngl, 0.0);
  for (std::size_t i = 0; i < ngl; ++i) identity[i + ngl * i] = 1.0;
  const hostlib::RectangleCheck c = hostlib::rectangle_check(
      hostlib::check_products(identity, mesh), mesh, outline.rectangle, 2.6, 0.3);
  // The grid's points in the rectangle's own axes: x in -1, -0.5, .., 1 and y in -0.5, 0, 0.5
  // (to the 8 decimals of the model data file).
  double along_x2 = 0, along_y2 = 0;
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 2; ++j) {
      along_x2 += std::pow(-1.0 + 0.5 * i, 2);
      along_y2 += std::pow(-0.5 + 0.5 * j, 2);
    }
  }
  const double npt = mesh.npt();
  EXPECT_NEAR(c.mesh.vertical, npt, 1e-7);
  EXPECT_NEAR(c.mesh.along_long, npt, 1e-7);
  EXPECT_NEAR(c.mesh.along_short, npt, 1e-7);
  EXPECT_NEAR(c.mesh.about_long, along_y2, 1e-7);
  EXPECT_NEAR(c.mesh.about_short, along_x2, 1e-7);
  EXPECT_NEAR(c.mesh.torsion, along_x2 + along_y2, 1e-7);
  const hostlib::GazetasStiffness g = hostlib::gazetas_surface_rectangle(1.0, 0.5, 1.0, 0.3);
  EXPECT_NEAR(c.gazetas.vertical, g.vertical, 1e-7);  // G = 2.6 / (2 (1 + 0.3)) = 1
  EXPECT_NEAR(c.gazetas.torsion, g.torsion, 1e-7);
}

}  // namespace
