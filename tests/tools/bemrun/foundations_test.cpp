// bemrun --foundations through the real executable on meshes Gmsh makes in the test: several
// rigid bodies with their coupling. Dense and H-matrix routes agree for the three libraries;
// two footings far apart uncouple (the coupling falls as 1 / spacing, each diagonal block
// tends to the footing's own K6); the two bodies linked rigidly give the K6 of their union
// meshed as one body (K_union = E' K E); the outputs; the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/bemrun/child_process.h"
#include "tests/tools/bemrun/test_files.h"

namespace {

namespace fs = std::filesystem;
using bemrun_test::ChildRun;
using bemrun_test::read_bytes;
using bemrun_test::shell_quote;
using bemrun_test::TemporaryFolder;

// Two square footings 1 x 1 on the free surface, centres `d` apart along x1; "AB" is both as
// one physical surface (the same triangles).
const char* const kSquares = R"(SetFactory("OpenCASCADE");
DefineConstant[ d = 3, lc = 0.25 ];
Rectangle(1) = {-0.5, -0.5, 0, 1, 1};
Rectangle(2) = {d - 0.5, -0.5, 0, 1, 1};
Physical Surface("A") = {1};
Physical Surface("B") = {2};
Physical Surface("AB") = {1, 2};
MeshSize{ PointsOf{ Surface{:}; } } = lc;
)";

// Two embedded boxes 1 x 1 x 0.5 deep (base and walls; the free surface closes them), normals
// into the boxes (out of the soil).
const char* const kBoxes = R"(SetFactory("OpenCASCADE");
DefineConstant[ d = 2, lc = 0.3 ];
Box(1) = {-0.5, -0.5, 0, 1, 1, 0.5};
Box(2) = {d - 0.5, -0.5, 0, 1, 1, 0.5};
Physical Surface("A") = {1, 2, 3, 4, 6};
Physical Surface("B") = {7, 8, 9, 10, 12};
Mesh.MeshSizeMin = lc;
Mesh.MeshSizeMax = lc;
ReverseMesh Surface{:};
)";

// Two spherical cavities of radius 1, centres `d` apart, normals into the cavities.
const char* const kCavities = R"(SetFactory("OpenCASCADE");
DefineConstant[ d = 3, lc = 0.5 ];
Sphere(1) = {0, 0, 20, 1};
Sphere(2) = {d, 0, 20, 1};
Physical Surface("A") = {1};
Physical Surface("B") = {2};
Mesh.MeshSizeMax = lc;
ReverseMesh Surface{:};
)";

ChildRun bemrun(const fs::path& folder, const std::vector<std::string>& arguments) {
  std::string command = "unset BEM_LIBRARY_PATH; timeout 300 " + shell_quote(BEMRUN_EXECUTABLE);
  for (const std::string& a : arguments) command += " " + shell_quote(a);
  return bemrun_test::run_command(folder, command);
}

// Meshes the .geo text in `folder` with Gmsh's -setnumber arguments; returns the .msh path.
std::string mesh_of(const fs::path& folder,
                    const char* geo,
                    const std::string& settings,
                    const std::string& name) {
  std::ofstream(folder / (name + ".geo")) << geo;
  const ChildRun meshed =
      bemrun_test::run_command(folder, "timeout 300 gmsh -2 -format msh41 " + settings + " " +
                                           name + ".geo -o " + name + ".msh");
  EXPECT_EQ(meshed.status, 0) << meshed.out << meshed.err;
  return (folder / (name + ".msh")).string();
}

// `count` numbers of the JSON array after "key" (searched from `from`), nesting ignored.
std::vector<double> json_numbers(const std::string& json,
                                 const std::string& key,
                                 std::size_t count,
                                 std::size_t from = 0) {
  std::vector<double> values;
  const std::size_t at = json.find("\"" + key + "\"", from);
  EXPECT_NE(at, std::string::npos) << key << " in\n" << json;
  if (at == std::string::npos) return values;
  const char* p = json.c_str() + json.find(':', at) + 1;
  while (values.size() < count) {
    while (*p != '\0' && std::string_view("[], \n").find(*p) != std::string_view::npos) ++p;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    EXPECT_NE(end, p) << "number " << values.size() << " of " << key;
    if (end == p) break;
    values.push_back(v);
    p = end;
  }
  return values;
}

// A square matrix, row-major.
struct Square {
  std::size_t n = 0;
  std::vector<double> v;
  double operator()(std::size_t i, std::size_t j) const { return v[i * n + j]; }
};

struct Coupled {
  Square k;
  std::vector<std::array<double, 3>> about;  // each body's point
  double asymmetry = 0;
  double largest_coupling = 0;  // the first pair's
};

Coupled read_foundations(const fs::path& json_path, std::size_t bodies) {
  const std::string json = read_bytes(json_path);
  Coupled c;
  const std::size_t at = json.find("\"foundations\"");
  EXPECT_NE(at, std::string::npos) << json;
  if (at == std::string::npos) return c;
  c.k.n = 6 * bodies;
  c.k.v = json_numbers(json, "stiffness", c.k.n * c.k.n, at);
  std::size_t from = at;
  for (std::size_t a = 0; a < bodies; ++a) {
    from = json.find("\"about\"", from) + 1;
    const std::vector<double> p = json_numbers(json, "about", 3, from - 1);
    c.about.push_back({p.at(0), p.at(1), p.at(2)});
  }
  c.asymmetry = json_numbers(json, "asymmetry", 1, at).at(0);
  if (bodies > 1) c.largest_coupling = json_numbers(json, "largest", 1, at).at(0);
  return c;
}

// Today's K6 of a --json summary ("rigid_body_stiffness").
Square read_k6(const fs::path& json_path) {
  return {6, json_numbers(read_bytes(json_path), "rigid_body_stiffness", 36)};
}

// The largest |a - b| of two blocks, each term against the largest diagonal term of its kind
// (translation or rotation) in `scale`'s diagonal: the blocks are a's and b's rows and columns
// from (ra, ca) and (rb, cb), 6 x 6.
double block_difference(const Square& a,
                        std::size_t ra,
                        std::size_t ca,
                        const Square& b,
                        std::size_t rb,
                        std::size_t cb,
                        const Square& scale) {
  double largest[2] = {0, 0};
  for (std::size_t i = 0; i < scale.n; ++i) {
    largest[(i % 6) / 3] = std::max(largest[(i % 6) / 3], std::abs(scale(i, i)));
  }
  double worst = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      worst = std::max(worst, std::abs(a(ra + i, ca + j) - b(rb + i, cb + j)) /
                                  std::sqrt(largest[i / 3] * largest[j / 3]));
    }
  }
  return worst;
}

double whole_difference(const Square& a, const Square& b) {
  double worst = 0;
  for (std::size_t r = 0; r < a.n; r += 6) {
    for (std::size_t c = 0; c < a.n; c += 6) {
      worst = std::max(worst, block_difference(a, r, c, b, r, c, b));
    }
  }
  return worst;
}

struct LibraryCase {
  const char* name;
  const char* library;
  const char* geo;
  const char* settings;  // Gmsh -setnumber arguments
};

void PrintTo(const LibraryCase& c, std::ostream* os) {
  *os << c.name;
}

class FoundationRoutes : public testing::TestWithParam<LibraryCase> {};

// The 12 x 12 K of the H-matrix route within 1e-3 of the dense route's, each term against the
// largest diagonal term of its kind; the route's report and outputs name both bodies.
TEST_P(FoundationRoutes, HMatrixWithinTheDenseRoutes) {
  const LibraryCase& c = GetParam();
  TemporaryFolder folder;
  const std::string mesh = mesh_of(folder.path(), c.geo, c.settings, "two");
  const ChildRun d =
      bemrun(folder.path(), {"-q", "--route", "dense", "--no-matrix", "--foundations", "A,B",
                             "--json", "dense.json", c.library, mesh});
  ASSERT_EQ(d.status, 0) << d.out << d.err;
  const ChildRun h =
      bemrun(folder.path(), {"-q", "--route", "hmatrix", "--foundations", "A,B", "--json",
                             "hmatrix.json", "--vtk", "hmatrix.vtu", c.library, mesh});
  ASSERT_EQ(h.status, 0) << h.out << h.err;
  for (const char* line : {"coupled foundations       : 2 rigid bodies", "  body A ", "  body B ",
                           "    A - B : largest", "over the 12 motions", "B rz"}) {
    EXPECT_NE(h.out.find(line), std::string::npos) << line << "\n" << h.out;
  }
  const std::string vtu = read_bytes(folder.path() / "hmatrix.vtu");
  for (const char* field :
       {"Name=\"body\"", "Name=\"force_A_ux\"", "Name=\"force_B_rz\"", "Name=\"traction_B_rz\""}) {
    EXPECT_NE(vtu.find(field), std::string::npos) << field;
  }
  const Coupled dense = read_foundations(folder.path() / "dense.json", 2);
  const Coupled hmatrix = read_foundations(folder.path() / "hmatrix.json", 2);
  ASSERT_EQ(dense.k.v.size(), 144u);
  ASSERT_EQ(hmatrix.k.v.size(), 144u);
  const double difference = whole_difference(hmatrix.k, dense.k);
  std::printf("%s: K difference %.2e, coupling %.3e, asymmetry %.2e\n", c.name, difference,
              dense.largest_coupling, dense.asymmetry);
  EXPECT_LE(difference, 1e-3);
  // The coupling is there to be found: well above the routes' difference.
  EXPECT_GT(dense.largest_coupling, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries,
    FoundationRoutes,
    testing::Values(LibraryCase{"bemsurf_squares", "bemsurf", kSquares, "-setnumber d 2"},
                    LibraryCase{"bemdeep_boxes", "bemdeep", kBoxes, "-setnumber d 2"},
                    LibraryCase{"bemfull_cavities", "bemfull", kCavities, "-setnumber d 3"}),
    [](const testing::TestParamInfo<LibraryCase>& param) { return std::string(param.param.name); });

// Two footings moved apart: the largest coupling term falls as 1 / spacing (Boussinesq's far
// field), each diagonal block tends to the footing's own K6 (the footing meshed alone) as
// 1 / spacing^2, and coupling adds no asymmetry beyond the footing's own.
TEST(FoundationSpacing, FarApartTheBodiesUncouple) {
  struct Row {
    double spacing;
    double coupling;        // the largest coupling term
    double own_difference;  // the diagonal blocks against the footings' own K6
  };
  std::vector<Row> rows;
  for (const double d : {4.0, 16.0, 64.0}) {
    TemporaryFolder folder;
    const std::string mesh =
        mesh_of(folder.path(), kSquares, "-setnumber d " + std::to_string(d), "two");
    std::vector<double> asymmetry_alone;
    Square alone[2];
    for (std::size_t a = 0; a < 2; ++a) {
      const std::string name = a == 0 ? "A" : "B";
      const ChildRun run = bemrun(folder.path(), {"-q", "--no-matrix", "--foundations", name,
                                                  "--json", name + ".json", "bemsurf", mesh});
      ASSERT_EQ(run.status, 0) << run.out << run.err;
      const Coupled one = read_foundations(folder.path() / (name + ".json"), 1);
      alone[a] = one.k;
      asymmetry_alone.push_back(one.asymmetry);
    }
    const ChildRun run = bemrun(folder.path(), {"-q", "--no-matrix", "--foundations", "A,B",
                                                "--json", "both.json", "bemsurf", mesh});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Coupled both = read_foundations(folder.path() / "both.json", 2);
    ASSERT_EQ(both.k.v.size(), 144u);
    const double own = std::max(block_difference(both.k, 0, 0, alone[0], 0, 0, alone[0]),
                                block_difference(both.k, 6, 6, alone[1], 0, 0, alone[1]));
    rows.push_back({d, both.largest_coupling, own});
    std::printf(
        "spacing %4.0f: largest coupling %.3e (x spacing %.3f), diagonal blocks against "
        "the footings alone %.2e, asymmetry %.3e (alone %.3e, %.3e)\n",
        d, both.largest_coupling, both.largest_coupling * d, own, both.asymmetry,
        asymmetry_alone[0], asymmetry_alone[1]);
    EXPECT_LE(both.asymmetry, 1.1 * std::max(asymmetry_alone[0], asymmetry_alone[1])) << d;
  }
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const double ratio = rows[r].spacing / rows[r - 1].spacing;  // 4
    // 1 / spacing: coupling x spacing within 15 % from one spacing to the next.
    EXPECT_NEAR(rows[r].coupling * rows[r].spacing / (rows[r - 1].coupling * rows[r - 1].spacing),
                1.0, 0.15)
        << rows[r].spacing;
    // 1 / spacing^2 (at least 1 / spacing^1.5).
    EXPECT_LT(rows[r].own_difference, rows[r - 1].own_difference / std::pow(ratio, 1.5))
        << rows[r].spacing;
  }
  EXPECT_LT(rows.back().coupling, 0.01);
  EXPECT_LT(rows.back().own_difference, 1e-4);
}

// E_a: body a's motion (about c_a) of the union's motion q about p: translation
// t + w x (c_a - p), rotation w. Row-major 6 x 6.
std::array<double, 36> linking(const std::array<double, 3>& c, const std::array<double, 3>& p) {
  std::array<double, 36> e{};
  for (std::size_t i = 0; i < 6; ++i) e[i * 6 + i] = 1.0;
  const double r[3] = {c[0] - p[0], c[1] - p[1], c[2] - p[2]};
  // (w x r)_i = sum_m W[i][m] w_m: W = -[r]x.
  const double w[3][3] = {{0, r[2], -r[1]}, {-r[2], 0, r[0]}, {r[1], -r[0], 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t m = 0; m < 3; ++m) e[i * 6 + 3 + m] = w[i][m];
  }
  return e;
}

struct UnionCase {
  const char* name;
  const char* route;
  double within;
};

void PrintTo(const UnionCase& c, std::ostream* os) {
  *os << c.name;
}

class FoundationUnion : public testing::TestWithParam<UnionCase> {};

// The two footings linked rigidly about a common point p (T_union = T_A E_A + T_B E_B): E' K E
// is the K6 of "AB", the same triangles meshed as one physical surface, about p.
TEST_P(FoundationUnion, LinkedBodiesGiveTheUnionsK6) {
  const UnionCase& c = GetParam();
  TemporaryFolder folder;
  const std::string mesh = mesh_of(folder.path(), kSquares, "-setnumber d 2", "two");
  const std::array<double, 3> p = {0.7, -0.4, 0.0};
  const ChildRun whole = bemrun(
      folder.path(), {"-q", "--route", c.route, "--no-matrix", "--physical", "AB", "--rigid-body",
                      "0.7,-0.4,0", "--json", "union.json", "bemsurf", mesh});
  ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
  const ChildRun parts =
      bemrun(folder.path(), {"-q", "--route", c.route, "--no-matrix", "--foundations", "A,B",
                             "--json", "parts.json", "bemsurf", mesh});
  ASSERT_EQ(parts.status, 0) << parts.out << parts.err;
  const Square k6 = read_k6(folder.path() / "union.json");
  const Coupled k = read_foundations(folder.path() / "parts.json", 2);
  ASSERT_EQ(k6.v.size(), 36u);
  ASSERT_EQ(k.k.v.size(), 144u);
  const std::array<double, 36> e[2] = {linking(k.about[0], p), linking(k.about[1], p)};
  Square linked{6, std::vector<double>(36, 0.0)};
  for (std::size_t a = 0; a < 2; ++a) {
    for (std::size_t b = 0; b < 2; ++b) {
      for (std::size_t i = 0; i < 6; ++i) {
        for (std::size_t j = 0; j < 6; ++j) {
          double sum = 0;
          for (std::size_t r = 0; r < 6; ++r) {
            for (std::size_t s = 0; s < 6; ++s) {
              sum += e[a][r * 6 + i] * k.k(6 * a + r, 6 * b + s) * e[b][s * 6 + j];
            }
          }
          linked.v[i * 6 + j] += sum;
        }
      }
    }
  }
  const double difference = block_difference(linked, 0, 0, k6, 0, 0, k6);
  std::printf("%s: E' K E against the union's K6: %.2e\n", c.name, difference);
  EXPECT_LE(difference, c.within);
}

INSTANTIATE_TEST_SUITE_P(
    Routes,
    FoundationUnion,
    // The dense route's rigidez is the same matrix, rows in another order; the H-matrix
    // route's compression differs between the two runs within its tolerance.
    testing::Values(UnionCase{"dense", "dense", 1e-9}, UnionCase{"hmatrix", "hmatrix", 1e-3}),
    [](const testing::TestParamInfo<UnionCase>& param) { return std::string(param.param.name); });

// One body is today's K6: the report, K6 and its fields as --physical with the body's centroid
// (or --rigid-body's point), and the foundations block with the body.
TEST(FoundationOne, OneBodyIsTodaysRigidBody) {
  TemporaryFolder folder;
  const std::string mesh = mesh_of(folder.path(), kSquares, "-setnumber d 2", "two");
  const ChildRun one =
      bemrun(folder.path(), {"-q", "--no-matrix", "--foundations", "B", "--rigid-body", "2,0.1,0",
                             "--json", "one.json", "--vtk", "one.vtu", "bemsurf", mesh});
  ASSERT_EQ(one.status, 0) << one.out << one.err;
  const ChildRun today =
      bemrun(folder.path(), {"-q", "--no-matrix", "--physical", "B", "--rigid-body", "2,0.1,0",
                             "--json", "today.json", "bemsurf", mesh});
  ASSERT_EQ(today.status, 0) << today.out << today.err;
  EXPECT_NE(one.out.find("foundation                : B"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("rigid body stiffness      : about (2, 0.1, 0)"), std::string::npos)
      << one.out;
  const Square k6 = read_k6(folder.path() / "one.json");
  const Square want = read_k6(folder.path() / "today.json");
  ASSERT_EQ(k6.v.size(), 36u);
  EXPECT_EQ(k6.v, want.v) << "the same sums over the same rigidez";
  const Coupled block = read_foundations(folder.path() / "one.json", 1);
  EXPECT_EQ(block.k.v, want.v);
  EXPECT_EQ(block.about[0], (std::array<double, 3>{2, 0.1, 0}));
  const std::string vtu = read_bytes(folder.path() / "one.vtu");
  EXPECT_NE(vtu.find("Name=\"force_rz\""), std::string::npos);
  EXPECT_EQ(vtu.find("Name=\"force_B_rz\""), std::string::npos) << "today's forces only";
  EXPECT_NE(vtu.find("Name=\"traction_B_rz\""), std::string::npos) << "and the tractions";
}

// The bodies turn about their area centroids by default: a footing's centroid is its centre.
TEST(FoundationOne, CentroidIsTheDefaultPoint) {
  TemporaryFolder folder;
  const std::string mesh = mesh_of(folder.path(), kSquares, "-setnumber d 5", "two");
  const ChildRun run = bemrun(folder.path(), {"-q", "--no-matrix", "--foundations", "A,B", "--json",
                                              "k.json", "bemsurf", mesh});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const Coupled k = read_foundations(folder.path() / "k.json", 2);
  ASSERT_EQ(k.about.size(), 2u);
  for (std::size_t a = 0; a < 2; ++a) {
    EXPECT_NEAR(k.about[a][0], a == 0 ? 0.0 : 5.0, 1e-9);
    EXPECT_NEAR(k.about[a][1], 0.0, 1e-9);
    EXPECT_NEAR(k.about[a][2], 0.0, 1e-12);
  }
}

// The .vtu's fields read by VTK: each point's body, and the nodal forces of every body's
// motions, which summed against the motions give the JSON's K term by term; the contact
// tractions, whose integrals over a body (M_s's rows sum to a third of the areas around a
// point) give K's force rows.
TEST(FoundationFiles, VtuForcesGiveTheJsonsK) {
  TemporaryFolder folder;
  const std::string mesh = mesh_of(folder.path(), kSquares, "-setnumber d 2", "two");
  const ChildRun run = bemrun(folder.path(), {"-q", "--no-matrix", "--foundations", "B,A", "--json",
                                              "k.json", "--vtk", "k.vtu", "bemsurf", mesh});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string script = R"(
import json, numpy, vtk
from vtk.util.numpy_support import vtk_to_numpy
f = json.load(open('k.json'))['foundations']
k = numpy.array(f['stiffness'])
assert [b['name'] for b in f['bodies']] == ['B', 'A'] and f['order'][0] == 'B ux'
rd = vtk.vtkXMLUnstructuredGridReader()
rd.SetFileName('k.vtu')
rd.Update()
g = rd.GetOutput()
p = vtk_to_numpy(g.GetPoints().GetData())
body = vtk_to_numpy(g.GetPointData().GetArray('body'))
assert [int((body == a + 1).sum()) for a in range(2)] == [b['points'] for b in f['bodies']]
assert (p[body == 1, 0] > 1.4).all() and (p[body == 2, 0] < 0.6).all()
def motion(a, i):
    u = numpy.zeros_like(p)
    on = body == a + 1
    if i < 3:
        u[on, i] = 1.0
    else:
        w = numpy.zeros(3)
        w[i - 3] = 1.0
        u[on] = numpy.cross(w, p[on] - numpy.array(f['bodies'][a]['about']))
    return u
names = ['ux', 'uy', 'uz', 'rx', 'ry', 'rz']
c = vtk_to_numpy(g.GetCells().GetConnectivityArray()).reshape(-1, 3)
area = 0.5 * numpy.linalg.norm(numpy.cross(p[c[:, 1]] - p[c[:, 0]], p[c[:, 2]] - p[c[:, 0]]), axis=1)
third = numpy.zeros(len(p))
for corner in range(3):
    numpy.add.at(third, c[:, corner], area / 3)
worst = worst_traction = 0.0
for b in range(2):
    for j in range(6):
        force = vtk_to_numpy(g.GetPointData().GetArray('force_%s_%s' % ('BA'[b], names[j])))
        traction = vtk_to_numpy(g.GetPointData().GetArray('traction_%s_%s' % ('BA'[b], names[j])))
        for a in range(2):
            for i in range(6):
                term = (motion(a, i) * force).sum()
                worst = max(worst, abs(term - k[6 * a + i, 6 * b + j]))
                if i < 3:
                    integral = (third * (motion(a, i) * traction).sum(axis=1)).sum()
                    worst_traction = max(worst_traction, abs(integral - k[6 * a + i, 6 * b + j]))
assert worst <= 1e-9 * abs(k).max(), worst
assert worst_traction <= 1e-9 * abs(k).max(), worst_traction
print('ok')
)";
  std::ofstream(folder.path() / "check.py") << script;
  const ChildRun check =
      bemrun_test::run_command(folder.path(), std::string(TEST_PYTHON) + " check.py");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.out, "ok\n") << check.err;
}

struct TractionCase {
  const char* name;
  const char* library;
  const char* route;
  const char* geo;
  const char* about;  // --rigid-body's point
};

void PrintTo(const TractionCase& c, std::ostream* os) {
  *os << c.name;
}

class RigidBodyTractions : public testing::TestWithParam<TractionCase> {};

// A plain --rigid-body run's .vtu, read by VTK: traction_<m> for the six motions, equal to the
// one-body --foundations run's traction_A_<m> on the same route; M X = F (M the consistent
// mass matrix of the linear triangles, area / 12 (1 + delta_ab) (x) I3) and the resultant
// T' M X the JSON's K6 column, each motion against its own column (a sign, a factor or two
// motions swapped shows).
TEST_P(RigidBodyTractions, ResultantsGiveK6AndMatchOneFoundation) {
  const TractionCase& c = GetParam();
  TemporaryFolder folder;
  const std::string mesh = mesh_of(folder.path(), c.geo, "-setnumber d 3", "two");
  const ChildRun plain = bemrun(
      folder.path(), {"-q", "--route", c.route, "--no-matrix", "--physical", "A", "--rigid-body",
                      c.about, "--json", "plain.json", "--vtk", "plain.vtu", c.library, mesh});
  ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
  const ChildRun one =
      bemrun(folder.path(), {"-q", "--route", c.route, "--no-matrix", "--foundations", "A",
                             "--rigid-body", c.about, "--vtk", "one.vtu", c.library, mesh});
  ASSERT_EQ(one.status, 0) << one.out << one.err;
  const std::string script = R"(
import json, numpy, vtk
from vtk.util.numpy_support import vtk_to_numpy
def grid(name):
    rd = vtk.vtkXMLUnstructuredGridReader()
    rd.SetFileName(name)
    rd.Update()
    return rd.GetOutput()
g, h = grid('plain.vtu'), grid('one.vtu')
k6 = numpy.array(json.load(open('plain.json'))['rigid_body_stiffness'])
p = vtk_to_numpy(g.GetPoints().GetData())
assert numpy.array_equal(p, vtk_to_numpy(h.GetPoints().GetData()))
c = vtk_to_numpy(g.GetCells().GetConnectivityArray()).reshape(-1, 3)
area = 0.5 * numpy.linalg.norm(numpy.cross(p[c[:, 1]] - p[c[:, 0]], p[c[:, 2]] - p[c[:, 0]]), axis=1)
m = numpy.zeros((len(p), len(p)))
for a in range(3):
    for b in range(3):
        numpy.add.at(m, (c[:, a], c[:, b]), area * (2.0 if a == b else 1.0) / 12.0)
names = ['ux', 'uy', 'uz', 'rx', 'ry', 'rz']
field = lambda grid, name: vtk_to_numpy(grid.GetPointData().GetArray(name))
t = [field(g, 'displacement_' + n) for n in names]
worst_force = worst_k6 = worst_one = 0.0
for j, n in enumerate(names):
    x, f = field(g, 'traction_' + n), field(g, 'force_' + n)
    assert numpy.abs(x).max() > 0.0
    worst_force = max(worst_force, numpy.abs(m @ x - f).max() / numpy.abs(f).max())
    for i in range(6):
        worst_k6 = max(worst_k6, abs((t[i] * (m @ x)).sum() - k6[i, j]) / numpy.abs(k6).max())
    y = field(h, 'traction_A_' + n)
    worst_one = max(worst_one, numpy.abs(x - y).max() / numpy.abs(y).max())
print('%.1e %.1e %.1e' % (worst_force, worst_k6, worst_one))
assert worst_force <= 1e-10, worst_force
assert worst_k6 <= 1e-10, worst_k6
assert worst_one == 0.0, worst_one
)";
  std::ofstream(folder.path() / "check.py") << script;
  const ChildRun check =
      bemrun_test::run_command(folder.path(), std::string(TEST_PYTHON) + " check.py");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  std::printf("%s: M X - F, T' M X - K6, against --foundations A: %s", c.name, check.out.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Routes,
    RigidBodyTractions,
    testing::Values(
        TractionCase{"bemsurf_square_dense", "bemsurf", "dense", kSquares, "0.1,-0.2,0"},
        TractionCase{"bemsurf_square_hmatrix", "bemsurf", "hmatrix", kSquares, "0.1,-0.2,0"},
        TractionCase{"bemdeep_box_dense", "bemdeep", "dense", kBoxes, "0,0,0.25"},
        TractionCase{"bemfull_cavity_hmatrix", "bemfull", "hmatrix", kCavities, "0,0,20"}),
    [](const testing::TestParamInfo<TractionCase>& param) {
      return std::string(param.param.name);
    });

struct Refusal {
  const char* name;
  std::vector<std::string> arguments;  // before LIBRARY MESH
  bool model_file;                     // MESH is a model data file, not the two footings
  int status;
  const char* message;
};

void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

class FoundationRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(FoundationRefusal, NamesTheFaultAndWritesNothing) {
  const Refusal& r = GetParam();
  TemporaryFolder folder;
  const std::string mesh = r.model_file ? std::string(EXAMPLES_FOLDER) + "/disk-217.txt"
                                        : mesh_of(folder.path(), kSquares, "", "two");
  std::vector<std::string> arguments = r.arguments;
  arguments.insert(arguments.end(), {"--json", "k.json", "bemsurf", mesh});
  const ChildRun run = bemrun(folder.path(), arguments);
  EXPECT_EQ(run.status, r.status) << run.out << run.err;
  EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(folder.path() / "k.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults,
    FoundationRefusal,
    testing::Values(
        Refusal{"unknown_name",
                {"--foundations", "A,C"},
                false,
                1,
                "no physical surface named 'C'; the file names: A, AB, B"},
        Refusal{"name_twice", {"--foundations", "A,B,A"}, false, 2, "names 'A' twice"},
        Refusal{"empty_name", {"--foundations", "A,,B"}, false, 2, "got 'A,,B'"},
        Refusal{"shared_nodes",
                {"--foundations", "A,AB"},
                false,
                1,
                "belongs to the physical surfaces 'A' and 'AB': one node would weld"},
        Refusal{"model_file",
                {"--foundations", "A"},
                true,
                1,
                "--foundations selects a surface of a Gmsh mesh; this is a model data file"},
        Refusal{"point_of_two_bodies",
                {"--foundations", "A,B", "--rigid-body", "0,0,0"},
                false,
                2,
                "with 2 --foundations each body turns about its own area centroid"},
        Refusal{"with_physical",
                {"--foundations", "A,B", "--physical", "AB"},
                false,
                2,
                "--foundations and --physical"},
        Refusal{"hmatrix_unknown_name",
                {"--route", "hmatrix", "--foundations", "B,Z"},
                false,
                1,
                "no physical surface named 'Z'"}),
    [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

}  // namespace
