// Meshes that have no answer, or whose answer the library would misread, are refused through
// the exported symbols with a message naming the elements or the value, and nothing is
// computed: mixed orientation on open and closed meshes, a triangle listed twice, an edge of
// three elements, an open surface under the full space, a modulus out of the range the
// products can be formed in, and under the half-space libraries a surface whose normals point
// into the soil.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "call.h"
#include "disk.h"

namespace bem::test {
namespace {

Mesh flipped(Mesh m) {
  for (auto& e : m.elements) std::swap(e[1], e[2]);
  return m;
}

Mesh moved_down(Mesh m, double depth) {
  for (auto& p : m.points) p[2] += depth;
  return m;
}

// A spherical cavity of radius 1 at depth 20, its normals into the cavity (out of the soil).
Mesh cavity() {
  return flipped(moved_down(icosphere(2), 20.0));
}

// An embedded box foundation: a square base of side `width` at depth `depth` and four walls up
// to the free surface, n cells a side and two in depth, every normal into the box (out of the
// soil).
Mesh open_box(int n = 4, double width = 4.0, double depth = 2.0) {
  Mesh m;
  std::map<std::array<long long, 3>, int> numbers;
  const auto point = [&](std::array<double, 3> x) {
    const std::array<long long, 3> key = {std::llround(x[0] * 1e6), std::llround(x[1] * 1e6),
                                          std::llround(x[2] * 1e6)};
    if (const auto it = numbers.find(key); it != numbers.end()) return it->second;
    m.points.push_back(x);
    return numbers[key] = static_cast<int>(m.points.size());
  };
  // A quad a b c d as two triangles whose normal points along `inward`.
  const auto quad = [&](std::array<std::array<double, 3>, 4> q, std::array<double, 3> inward) {
    for (const auto& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
      const auto& a = q[static_cast<std::size_t>(t[0])];
      const auto& b = q[static_cast<std::size_t>(t[1])];
      const auto& c = q[static_cast<std::size_t>(t[2])];
      double u[3], v[3];
      for (int k = 0; k < 3; ++k) {
        u[k] = b[static_cast<std::size_t>(k)] - a[static_cast<std::size_t>(k)];
        v[k] = c[static_cast<std::size_t>(k)] - a[static_cast<std::size_t>(k)];
      }
      const double normal[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                u[0] * v[1] - u[1] * v[0]};
      const double along = normal[0] * inward[0] + normal[1] * inward[1] + normal[2] * inward[2];
      if (along > 0) {
        m.elements.push_back({point(a), point(b), point(c)});
      } else {
        m.elements.push_back({point(a), point(c), point(b)});
      }
    }
  };
  const double h = width / 2;
  const auto s = [&](int i) { return -h + width * i / n; };
  const auto z = [&](int k) { return depth * k / 2; };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      quad({{{s(i), s(j), depth},
             {s(i + 1), s(j), depth},
             {s(i + 1), s(j + 1), depth},
             {s(i), s(j + 1), depth}}},
           {0, 0, -1});
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 2; ++k) {
      for (double side : {-h, h}) {
        quad({{{side, s(i), z(k)},
               {side, s(i + 1), z(k)},
               {side, s(i + 1), z(k + 1)},
               {side, s(i), z(k + 1)}}},
             {-side, 0, 0});
        quad({{{s(i), side, z(k)},
               {s(i + 1), side, z(k)},
               {s(i + 1), side, z(k + 1)},
               {s(i), side, z(k + 1)}}},
             {0, -side, 0});
      }
    }
  }
  return m;
}

bool on_base(const Mesh& m, const std::array<int, 3>& e, double depth) {
  for (int p : e) {
    if (m.points[static_cast<std::size_t>(p - 1)][2] != depth) return false;
  }
  return true;
}

struct Refusal {
  const char* name;
  const char* path;
  const char* symbol;
  std::function<Mesh()> mesh;
  CallOptions options;
  const char* message;  // regex on the console text
};

class MeshChecks : public ::testing::TestWithParam<Refusal> {};

// Calls the library on m (every point a boundary point) and ends the process with status 0
// if the call returns.
[[noreturn]] void call_and_exit(const Refusal& c, const Mesh& m) {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  call_entry(c.path, c.symbol, m, c.options);
  std::_Exit(0);
}

TEST_P(MeshChecks, RefuseTheMeshNamingWhatIsWrong) {
  const Refusal c = GetParam();
  const Mesh m = c.mesh();
  EXPECT_EXIT(call_and_exit(c, m), ::testing::ExitedWithCode(1), c.message);
}

constexpr const char* kFlipped =
    "elements [0-9]+ and [0-9]+ both traverse their common edge from point [0-9]+ to point "
    "[0-9]+: one of them is flipped";
constexpr const char* kOpen =
    "FATAL 3 from kelvin3d: Invalid input: the edge from point [0-9]+ to point [0-9]+ belongs to "
    "element [0-9]+ only: the mesh is an open surface, .*belongs to bemsurf \\(or bemdeep\\)";
constexpr const char* kCavityIntoTheSoil =
    "FATAL 3 from mindlin3d: Invalid input: the closed surface of element 1 \\(320 elements\\) "
    "has its normals pointing out of the volume it encloses, into the soil\\..* Reverse the node "
    "order of its elements";

Mesh box_with_flipped_base() {
  Mesh m = open_box();
  for (auto& e : m.elements) {
    if (on_base(m, e, 2.0)) std::swap(e[1], e[2]);
  }
  return m;
}

// A disk whose elements on the side x1 > 0 are listed the other way round.
Mesh half_reversed_disk(double depth) {
  Mesh m = moved_down(disk(4), depth);
  for (auto& e : m.elements) {
    double x = 0;
    for (int p : e) x += m.points[static_cast<std::size_t>(p - 1)][0];
    if (x > 0) std::swap(e[1], e[2]);
  }
  return m;
}

Mesh sphere_with_repeated_element() {
  Mesh m = icosphere(1);
  m.elements.push_back({m.elements[4][1], m.elements[4][2], m.elements[4][0]});
  return m;
}

// A fin: a triangle on an edge of the sphere, out to a new point.
Mesh sphere_with_a_fin() {
  Mesh m = icosphere(1);
  const auto e = m.elements[6];
  m.points.push_back({3, 3, 3});
  m.elements.push_back({e[0], e[1], static_cast<int>(m.points.size())});
  return m;
}

const auto kSphere = [] { return icosphere(1); };
const auto kMat = [] { return disk(3); };

INSTANTIATE_TEST_SUITE_P(
    Cases,
    MeshChecks,
    ::testing::Values(
        Refusal{"MixedOrientationOpenBox",
                BEMDEEP_PATH,
                "mindlin3d",
                box_with_flipped_base,
                {3, 0.0, 1000.0, 0.25},
                kFlipped},
        Refusal{"BuriedDiscHalfReversed",
                BEMDEEP_PATH,
                "mindlin3d",
                [] { return half_reversed_disk(3.0); },
                {1, 0.0, 1000.0, 0.25},
                kFlipped},
        Refusal{"SurfaceDiscHalfReversed",
                BEMSURF_PATH,
                "boussinesq_cerruti3d",
                [] { return half_reversed_disk(0.0); },
                {1, 0.0, 1000.0, 0.25},
                kFlipped},
        Refusal{"OpenMatUnderKelvinOpcao1",
                BEMFULL_PATH,
                "kelvin3d",
                kMat,
                {1, 0.0, 1000.0, 0.25},
                kOpen},
        Refusal{"OpenMatUnderKelvinOpcao2",
                BEMFULL_PATH,
                "kelvin3d",
                kMat,
                {2, 0.5, 1000.0, 0.25},
                kOpen},
        Refusal{"OpenMatUnderKelvinOpcao3",
                BEMFULL_PATH,
                "kelvin3d",
                kMat,
                {3, 0.0, 1000.0, 0.25},
                kOpen},
        Refusal{"SameTriangleTwice",
                BEMFULL_PATH,
                "kelvin3d",
                sphere_with_repeated_element,
                {1, 0.0, 1000.0, 0.25},
                "elements 5 and 81 are the same triangle, of points [0-9]+, [0-9]+ and [0-9]+"},
        Refusal{"SameTriangleTwiceUnderMindlin",
                BEMDEEP_PATH,
                "mindlin3d",
                [] { return moved_down(sphere_with_repeated_element(), 5.0); },
                {1, 0.0, 1000.0, 0.25},
                "elements 5 and 81 are the same triangle"},
        Refusal{"EdgeOfThreeElements",
                BEMFULL_PATH,
                "kelvin3d",
                sphere_with_a_fin,
                {1, 0.0, 1000.0, 0.25},
                "the edge from point [0-9]+ to point [0-9]+ belongs to 3 elements \\([0-9]+, "
                "[0-9]+ and 81\\)"},
        Refusal{"SubnormalModulus",
                BEMFULL_PATH,
                "kelvin3d",
                kSphere,
                {1, 0.0, 1e-308, 0.25},
                "Young's modulus emod = 1e-308 cannot be used with this mesh"},
        Refusal{"SmallestSubnormalModulus",
                BEMFULL_PATH,
                "kelvin3d",
                kSphere,
                {1, 0.0, 5e-324, 0.25},
                "emod = 4.94066e-324 cannot be used with this mesh"},
        Refusal{"HugeModulus",
                BEMDEEP_PATH,
                "mindlin3d",
                kMat,
                {1, 0.0, 1e308, 0.25},
                "emod = 1e\\+308 cannot be used with this mesh"},
        Refusal{"CavityFacingTheSoilOpcao1",
                BEMDEEP_PATH,
                "mindlin3d",
                [] { return flipped(cavity()); },
                {1, 0.0, 1000.0, 0.25},
                kCavityIntoTheSoil},
        Refusal{"CavityFacingTheSoilOpcao2",
                BEMDEEP_PATH,
                "mindlin3d",
                [] { return flipped(cavity()); },
                {2, 0.5, 1000.0, 0.25},
                kCavityIntoTheSoil},
        Refusal{"CavityFacingTheSoilOpcao3",
                BEMDEEP_PATH,
                "mindlin3d",
                [] { return flipped(cavity()); },
                {3, 0.0, 1000.0, 0.25},
                kCavityIntoTheSoil},
        Refusal{"EmbeddedBoxFacingTheSoil",
                BEMDEEP_PATH,
                "mindlin3d",
                [] { return flipped(open_box()); },
                {1, 0.0, 1000.0, 0.25},
                "the surface of element 1 \\(96 elements\\), closed by the free surface x3 = 0 "
                "along its rim, has its normals pointing out of the volume it encloses, into the "
                "soil"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The checks refuse nothing that has an answer: the box and the cavity the right way round, a
// buried open screen (its side cannot be read, so both orientations stay allowed), and moduli
// far from the usual ones, which scale the result exactly as they scale G.
TEST(MeshChecks, AcceptWhatHasAnAnswer) {
  for (const Mesh& m :
       {open_box(), cavity(), moved_down(disk(3), 3.0), flipped(moved_down(disk(3), 3.0))}) {
    const std::vector<double> r = call_entry(BEMDEEP_PATH, "mindlin3d", m);
    ASSERT_FALSE(r.empty());
    double largest = 0.0;
    for (double v : r) {
      ASSERT_TRUE(std::isfinite(v));
      largest = std::max(largest, std::abs(v));
    }
    EXPECT_GT(largest, 0.0);
  }
  const Mesh sphere = icosphere(1);
  const std::vector<double> usual = call_entry(BEMFULL_PATH, "kelvin3d", sphere, {1, 0.0, 1.0});
  for (double emod : {1e-150, 1e150}) {
    const std::vector<double> r = call_entry(BEMFULL_PATH, "kelvin3d", sphere, {1, 0.0, emod});
    ASSERT_EQ(r.size(), usual.size());
    double largest = 0.0, change = 0.0;
    for (std::size_t k = 0; k < r.size(); ++k) {
      largest = std::max(largest, std::abs(usual[k]));
      change = std::max(change, std::abs(r[k] / emod - usual[k]));
    }
    EXPECT_LE(change, 1e-12 * largest) << "emod " << emod;
  }
}

}  // namespace
}  // namespace bem::test
