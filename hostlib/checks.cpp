#include "hostlib/checks.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "hostlib/mesh_arguments.h"

namespace hostlib {
namespace {

// f = rigidez u, summed over the columns in increasing order.
std::vector<double> multiply(const std::vector<double>& rigidez,
                             int ngl,
                             const std::vector<double>& u) {
  const auto n = static_cast<std::size_t>(ngl);
  assert(rigidez.size() == n * n && u.size() == n);
  std::vector<double> f(n, 0.0);
  for (std::size_t c = 0; c < n; ++c) {
    if (u[c] == 0.0) continue;
    const double* column = rigidez.data() + n * c;
    for (std::size_t r = 0; r < n; ++r) f[r] += column[r] * u[c];
  }
  return f;
}

std::size_t dof(int point, int k) {
  return 3 * static_cast<std::size_t>(point - 1) + (k - 1);
}

}  // namespace

double max_abs_row_sum(const std::vector<double>& rigidez, int ngl) {
  const auto n = static_cast<std::size_t>(ngl);
  std::vector<double> sums(n, 0.0);
  for (std::size_t c = 0; c < n; ++c) {
    for (std::size_t r = 0; r < n; ++r) sums[r] += std::fabs(rigidez[r + n * c]);
  }
  double largest = 0.0;
  for (double s : sums) largest = std::fmax(largest, s);
  return largest;
}

namespace {

// u = 1 in direction k (1..3) at every point.
std::vector<double> translation(int npt, int k) {
  std::vector<double> u(3 * static_cast<std::size_t>(npt), 0.0);
  for (int i = 1; i <= npt; ++i) u[dof(i, k)] = 1.0;
  return u;
}

TranslationCheck translation_from(const std::array<const std::vector<double>*, 3>& forces,
                                  double max_row_sum) {
  TranslationCheck check;
  check.max_row_sum = max_row_sum;
  for (std::size_t k = 0; k < 3; ++k) {
    double largest = 0.0;
    for (double f : *forces[k]) largest = std::fmax(largest, std::fabs(f));
    check.residual[k] = largest / check.max_row_sum;
  }
  return check;
}

}  // namespace

TranslationCheck rigid_translation_check(const std::vector<double>& rigidez, int ngl) {
  std::array<std::vector<double>, 3> forces;
  for (int k = 1; k <= 3; ++k) {
    forces[static_cast<std::size_t>(k - 1)] = multiply(rigidez, ngl, translation(ngl / 3, k));
  }
  return translation_from({&forces[0], &forces[1], &forces[2]}, max_abs_row_sum(rigidez, ngl));
}

TranslationCheck rigid_translation_check(const CheckProducts& p) {
  return translation_from(
      {&p.products[kTranslationX], &p.products[kTranslationY], &p.products[kTranslationZ]},
      p.max_row_sum);
}

NodalGeometry nodal_geometry(const Mesh& mesh) {
  const auto npt = static_cast<std::size_t>(mesh.npt());
  NodalGeometry geometry;
  geometry.area.assign(npt, 0.0);
  geometry.normal.assign(npt, {0.0, 0.0, 0.0});
  for (int e = 1; e <= mesh.nelem(); ++e) {
    std::array<double, 3> a{}, b{};
    for (int k = 1; k <= 3; ++k) {
      const double p1 = mesh.x(mesh.node(e, 1), k);
      a[static_cast<std::size_t>(k - 1)] = mesh.x(mesh.node(e, 2), k) - p1;
      b[static_cast<std::size_t>(k - 1)] = mesh.x(mesh.node(e, 3), k) - p1;
    }
    // Half the cross product: the element's area times its unit normal.
    const std::array<double, 3> weighted = {0.5 * (a[1] * b[2] - a[2] * b[1]),
                                            0.5 * (a[2] * b[0] - a[0] * b[2]),
                                            0.5 * (a[0] * b[1] - a[1] * b[0])};
    const double area = std::sqrt(weighted[0] * weighted[0] + weighted[1] * weighted[1] +
                                  weighted[2] * weighted[2]);
    for (int local = 1; local <= 3; ++local) {
      const auto i = static_cast<std::size_t>(mesh.node(e, local) - 1);
      geometry.area[i] += area / 3.0;
      for (std::size_t k = 0; k < 3; ++k) geometry.normal[i][k] += weighted[k];
    }
  }
  for (auto& n : geometry.normal) {
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0) {
      for (double& c : n) c /= length;
    }
  }
  return geometry;
}

namespace {

std::vector<double> dilatation(const Mesh& mesh, double strain) {
  std::vector<double> u(3 * static_cast<std::size_t>(mesh.npt()));
  for (int i = 1; i <= mesh.npt(); ++i) {
    for (int k = 1; k <= 3; ++k) u[dof(i, k)] = strain * mesh.x(i, k);
  }
  return u;
}

// The node number a report shows for point i (1..npt).
int node_of(const Mesh& mesh, int i) {
  return mesh.node_number[static_cast<std::size_t>(i - 1)];
}

// The check from f = rigidez (strain x).
DilatationCheck dilatation_from(
    const std::vector<double>& f, const Mesh& mesh, double emod, double pois, double strain) {
  const int npt = mesh.npt();
  const NodalGeometry geometry = nodal_geometry(mesh);

  DilatationCheck check;
  check.strain = strain;
  const double bulk = emod / (3.0 * (1.0 - 2.0 * pois));
  check.exact_pressure = 3.0 * bulk * strain;
  double sum = 0.0;
  std::vector<double> errors(static_cast<std::size_t>(npt));
  for (int i = 1; i <= npt; ++i) {
    const auto& n = geometry.normal[static_cast<std::size_t>(i - 1)];
    const double normal_force = f[dof(i, 1)] * n[0] + f[dof(i, 2)] * n[1] + f[dof(i, 3)] * n[2];
    const double p = normal_force / geometry.area[static_cast<std::size_t>(i - 1)];
    sum += p;
    const double error = std::fabs(p - check.exact_pressure) / std::fabs(check.exact_pressure);
    errors[static_cast<std::size_t>(i - 1)] = error;
    check.max_relative_error = std::fmax(check.max_relative_error, error);
  }
  // On a symmetric mesh several nodes tie, and which of them comes out largest depends on the
  // rounding of the sums (another BLAS, another process count): name the lowest node among
  // those within a relative 1e-9 of the largest.
  const double tied = check.max_relative_error * (1.0 - 1e-9);
  for (int i = 1; i <= npt; ++i) {
    if (errors[static_cast<std::size_t>(i - 1)] < tied) continue;
    if (check.worst_point == 0 || node_of(mesh, i) < node_of(mesh, check.worst_point)) {
      check.worst_point = i;
    }
  }
  check.mean_pressure = sum / npt;
  check.mean_relative_error = (check.mean_pressure - check.exact_pressure) / check.exact_pressure;
  return check;
}

}  // namespace

DilatationCheck dilatation_check(
    const std::vector<double>& rigidez, const Mesh& mesh, double emod, double pois, double strain) {
  const std::vector<double> f = multiply(rigidez, 3 * mesh.npt(), dilatation(mesh, strain));
  return dilatation_from(f, mesh, emod, pois, strain);
}

DilatationCheck dilatation_check(
    const CheckProducts& products, const Mesh& mesh, double emod, double pois, double strain) {
  return dilatation_from(products.products[kDilatation], mesh, emod, pois, strain);
}

namespace {

// The rigid motions of a rectangle's own terms about its centre (kAlongLong .. kTorsion); every
// point lies on x3 = 0.
std::vector<std::vector<double>> rectangle_motions(const Mesh& mesh, const SurfaceRectangle& r) {
  const double ax = r.long_axis[0], ay = r.long_axis[1];
  std::vector<std::vector<double>> u(5,
                                     std::vector<double>(3 * static_cast<std::size_t>(mesh.npt())));
  for (int i = 1; i <= mesh.npt(); ++i) {
    const double dx = mesh.x(i, 1) - r.centre[0], dy = mesh.x(i, 2) - r.centre[1];
    const std::array<std::array<double, 3>, 5> motion = {{
        {ax, ay, 0.0},                     // along the long side
        {-ay, ax, 0.0},                    // along the short side
        {0.0, 0.0, ax * dy - ay * dx},     // e_long x (x - centre)
        {0.0, 0.0, -(ax * dx + ay * dy)},  // e_short x (x - centre)
        {-dy, dx, 0.0},                    // e_3 x (x - centre)
    }};
    for (std::size_t m = 0; m < 5; ++m) {
      for (int k = 1; k <= 3; ++k) u[m][dof(i, k)] = motion[m][static_cast<std::size_t>(k - 1)];
    }
  }
  return u;
}

}  // namespace

std::vector<std::vector<double>> check_vectors(const Mesh& mesh, double strain) {
  std::vector<std::vector<double>> u;
  for (int k = 1; k <= 3; ++k) u.push_back(translation(mesh.npt(), k));
  u.push_back(dilatation(mesh, strain));
  if (const SurfaceOutline outline = surface_outline(mesh);
      outline.shape == SurfaceShape::rectangle) {
    for (std::vector<double>& m : rectangle_motions(mesh, outline.rectangle)) {
      u.push_back(std::move(m));
    }
  }
  return u;
}

CheckProducts check_products(const std::vector<double>& rigidez, const Mesh& mesh) {
  const int ngl = 3 * mesh.npt();
  CheckProducts p;
  for (const std::vector<double>& u : check_vectors(mesh)) {
    p.products.push_back(multiply(rigidez, ngl, u));
  }
  p.max_row_sum = max_abs_row_sum(rigidez, ngl);
  return p;
}

bem::Problem core_problem(const Mesh& mesh, int opcao, double fator) {
  const MeshArguments arguments(mesh, opcao, fator, 1.0, 0.25, nullptr);
  bem::Problem p;
  bem::load_problem(arguments.get(), p);
  p.fator = fator;
  bem::element_properties(p);
  return p;
}

bem::RegionKind solid_side(const Mesh& mesh) {
  return bem::boundary_region(core_problem(mesh, 1, 0.0)).kind;
}

const char* solid_side_text(bem::RegionKind kind) {
  switch (kind) {
    case bem::RegionKind::closed_bounded:
      return "closed surface, solid inside";
    case bem::RegionKind::closed_unbounded:
      return "closed surface, solid outside (unbounded region)";
    case bem::RegionKind::open:
      break;
  }
  return "open surface";
}

std::string half_space_side_text(const Mesh& mesh) {
  const bem::Problem p = core_problem(mesh, 1, 0.0);
  int count[4] = {0, 0, 0, 0};
  for (const bem::Surface& s : bem::half_space_surfaces(p, bem::free_surface_tolerance(p))) {
    ++count[s.kind];
  }
  static constexpr const char* kKinds[4][2] = {
      {"closed (normals into it)", "closed (normals into them)"},
      {"closed by the free surface (normals into it)",
       "closed by the free surface (normals into them)"},
      {"on the free surface", "on the free surface"},
      {"open (side not read)", "open (side not read)"}};
  std::string text = "half-space below x3 = 0, outside its surfaces:";
  const char* separator = " ";
  for (int k = 0; k < 4; ++k) {
    if (count[k] == 0) continue;
    text += separator + std::to_string(count[k]) + " " + kKinds[k][count[k] == 1 ? 0 : 1];
    separator = ", ";
  }
  return text;
}

AspectCheck largest_aspect(const Mesh& mesh) {
  const bem::Problem p = core_problem(mesh, 1, 0.0);
  AspectCheck check;
  for (int e = 1; e <= mesh.nelem(); ++e) {
    const double longest = p.ladomax(e, 1);
    const double aspect = longest * longest / (2.0 * p.area(e, 1));
    if (aspect > check.largest) check = {aspect, e};
  }
  return check;
}

namespace {

// The points of the mesh's outline (the edges that belong to one element), in the order the
// elements traverse them; empty unless the outline is one closed loop.
std::vector<int> single_outline(const Mesh& mesh) {
  std::map<std::pair<int, int>, int> uses;
  const auto edge = [&](int e, int k) {
    return std::pair{mesh.node(e, k), mesh.node(e, k % 3 + 1)};
  };
  const auto undirected = [](std::pair<int, int> a) {
    return std::pair{std::min(a.first, a.second), std::max(a.first, a.second)};
  };
  for (int e = 1; e <= mesh.nelem(); ++e) {
    for (int k = 1; k <= 3; ++k) ++uses[undirected(edge(e, k))];
  }
  std::map<int, int> next;
  for (int e = 1; e <= mesh.nelem(); ++e) {
    for (int k = 1; k <= 3; ++k) {
      const auto [a, b] = edge(e, k);
      if (uses[undirected({a, b})] != 1) continue;
      if (!next.emplace(a, b).second) return {};  // two outline edges leave one point
    }
  }
  if (next.empty()) return {};
  std::vector<int> loop;
  const int start = next.begin()->first;
  int at = start;
  do {
    loop.push_back(at);
    const auto found = next.find(at);
    if (found == next.end() || loop.size() > next.size()) return {};
    at = found->second;
  } while (at != start);
  if (loop.size() != next.size()) return {};  // more than one loop: a hole or two pieces
  return loop;
}

std::optional<SurfaceRectangle> rectangle_of(const std::vector<std::array<double, 2>>& outline,
                                             double area) {
  const std::size_t n = outline.size();
  std::vector<std::array<double, 2>> corners;
  for (std::size_t k = 0; k < n; ++k) {
    const auto& p = outline[(k + n - 1) % n];
    const auto& q = outline[k];
    const auto& r = outline[(k + 1) % n];
    const double d1x = q[0] - p[0], d1y = q[1] - p[1], d2x = r[0] - q[0], d2y = r[1] - q[1];
    const double lengths = std::hypot(d1x, d1y) * std::hypot(d2x, d2y);
    const double sine = (d1x * d2y - d1y * d2x) / lengths;
    const double cosine = (d1x * d2x + d1y * d2y) / lengths;
    if (std::fabs(sine) < 1e-5 && cosine > 0.0) continue;  // straight on along a side
    if (std::fabs(cosine) > 1e-4) return std::nullopt;     // a corner that is not square
    corners.push_back(q);
  }
  if (corners.size() != 4) return std::nullopt;
  const auto side = [&](std::size_t a) {
    const auto& p = corners[a];
    const auto& q = corners[(a + 1) % 4];
    return std::hypot(q[0] - p[0], q[1] - p[1]);
  };
  const double s0 = side(0), s1 = side(1);
  if (std::fabs(s0 - side(2)) > 1e-5 * s0 || std::fabs(s1 - side(3)) > 1e-5 * s1 ||
      std::fabs(area - s0 * s1) > 1e-5 * area) {
    return std::nullopt;
  }
  SurfaceRectangle r;
  for (const auto& c : corners) {
    r.centre[0] += c[0] / 4.0;
    r.centre[1] += c[1] / 4.0;
  }
  const std::size_t first = s0 >= s1 ? 0 : 1;  // a corner where a long side starts
  const auto& p = corners[first];
  const auto& q = corners[first + 1];
  const double longer = std::max(s0, s1);
  r.long_axis = {(q[0] - p[0]) / longer, (q[1] - p[1]) / longer};
  r.half_length = longer / 2.0;
  r.half_width = std::min(s0, s1) / 2.0;
  return r;
}

bool is_circle(const std::vector<std::array<double, 2>>& outline) {
  if (outline.size() < 8) return false;
  double cx = 0.0, cy = 0.0;
  for (const auto& p : outline) {
    cx += p[0] / static_cast<double>(outline.size());
    cy += p[1] / static_cast<double>(outline.size());
  }
  double smallest = std::numeric_limits<double>::infinity(), largest = 0.0;
  for (const auto& p : outline) {
    const double radius = std::hypot(p[0] - cx, p[1] - cy);
    smallest = std::fmin(smallest, radius);
    largest = std::fmax(largest, radius);
  }
  return largest - smallest <= 1e-3 * largest;
}

}  // namespace

SurfaceOutline surface_outline(const Mesh& mesh) {
  SurfaceOutline result;
  if (!is_surface_mesh(mesh)) return result;
  std::vector<std::array<double, 2>> outline;
  for (int i : single_outline(mesh)) outline.push_back({mesh.x(i, 1), mesh.x(i, 2)});
  if (outline.size() < 4) return result;
  double area = 0.0;
  for (double a : nodal_geometry(mesh).area) area += a;
  if (const std::optional<SurfaceRectangle> r = rectangle_of(outline, area)) {
    result.shape = SurfaceShape::rectangle;
    result.rectangle = *r;
  } else if (is_circle(outline)) {
    result.shape = SurfaceShape::circle;
  }
  return result;
}

GazetasStiffness gazetas_surface_rectangle(double L, double B, double G, double nu) {
  const double chi = (4.0 * L * B) / (4.0 * L * L);
  const double ibx = (2.0 * L) * std::pow(2.0 * B, 3) / 12.0;
  const double iby = (2.0 * B) * std::pow(2.0 * L, 3) / 12.0;
  GazetasStiffness k;
  k.vertical = 2.0 * G * L / (1.0 - nu) * (0.73 + 1.54 * std::pow(chi, 0.75));
  k.along_short = 2.0 * G * L / (2.0 - nu) * (2.0 + 2.5 * std::pow(chi, 0.85));
  k.along_long = k.along_short - 0.2 * G * L / (0.75 - nu) * (1.0 - B / L);
  k.about_long = G / (1.0 - nu) * std::pow(ibx, 0.75) * std::pow(L / B, 0.25) * (2.4 + 0.5 * B / L);
  k.about_short = 3.0 * G / (1.0 - nu) * std::pow(iby, 0.75) * std::pow(L / B, 0.15);
  k.torsion = G * std::pow(ibx + iby, 0.75) * (4.0 + 11.0 * std::pow(1.0 - B / L, 10));
  return k;
}

bool is_surface_mesh(const Mesh& mesh) {
  for (int i = 1; i <= mesh.npt(); ++i) {
    if (mesh.x(i, 3) != 0.0) return false;
  }
  return mesh.npt() > 0;
}

std::string surface_kernel_warning(const Mesh& mesh, const LibraryInfo& library) {
  if (!library.surface_only()) return "";
  int off = 0;
  double largest = 0.0;
  for (int i = 1; i <= mesh.npt(); ++i) {
    if (mesh.x(i, 3) != 0.0) {
      ++off;
      largest = std::fmax(largest, std::fabs(mesh.x(i, 3)));
    }
  }
  if (off == 0) return "";
  // The library for a boundary inside the half-space.
  std::string buried;
  for (const LibraryInfo& other : kLibraries) {
    if (other.mesh_lies == bem::HalfSpaceMesh::below_surface) buried = other.name;
  }
  char text[300];
  std::snprintf(text, sizeof text,
                "%d of %d nodes lie off the surface x3 = 0 (largest |x3| = %g); the kernel of %s "
                "is a surface solution, use %s for a buried boundary",
                off, mesh.npt(), largest, std::string(library.entry).c_str(), buried.c_str());
  return text;
}

namespace {

FootingCheck footing_from(double vertical_stiffness, const Mesh& mesh, double emod, double pois) {
  FootingCheck check;
  const NodalGeometry geometry = nodal_geometry(mesh);
  for (double a : geometry.area) check.area += a;
  const double pi = std::acos(-1.0);
  check.radius = std::sqrt(check.area / pi);
  check.vertical_stiffness = vertical_stiffness;
  const double G = emod / (2.0 * (1.0 + pois));
  // ln(3 - 4 nu) / (1 - 2 nu) tends to 2 as nu tends to 0.5.
  const double b = 1.0 - 2.0 * pois;
  const double factor = b > 1e-12 ? std::log(1.0 + 2.0 * b) / b : 2.0;
  check.bonded = 4.0 * G * check.radius * factor;
  check.frictionless = 4.0 * G * check.radius / (1.0 - pois);
  return check;
}

}  // namespace

FootingCheck footing_check(const std::vector<double>& rigidez,
                           const Mesh& mesh,
                           double emod,
                           double pois) {
  const auto npt = static_cast<std::size_t>(mesh.npt()), ngl = 3 * npt;
  double vertical = 0.0;
  for (std::size_t i = 0; i < npt; ++i) {
    for (std::size_t j = 0; j < npt; ++j) vertical += rigidez[(3 * i + 2) + ngl * (3 * j + 2)];
  }
  return footing_from(vertical, mesh, emod, pois);
}

FootingCheck footing_check(const CheckProducts& products,
                           const Mesh& mesh,
                           double emod,
                           double pois) {
  const std::vector<double>& f = products.products[kTranslationZ];
  double vertical = 0.0;
  for (int i = 1; i <= mesh.npt(); ++i) vertical += f[dof(i, 3)];
  return footing_from(vertical, mesh, emod, pois);
}

RectangleCheck rectangle_check(const CheckProducts& products,
                               const Mesh& mesh,
                               const SurfaceRectangle& rectangle,
                               double emod,
                               double pois) {
  RectangleCheck check;
  check.rectangle = rectangle;
  const std::vector<std::vector<double>> u = rectangle_motions(mesh, rectangle);
  const auto term = [&](std::size_t m) {
    const std::vector<double>& f = products.products[kAlongLong + m];
    double sum = 0.0;
    for (std::size_t i = 0; i < f.size(); ++i) sum += u[m][i] * f[i];
    return sum;
  };
  check.mesh.vertical = footing_check(products, mesh, emod, pois).vertical_stiffness;
  check.mesh.along_long = term(0);
  check.mesh.along_short = term(1);
  check.mesh.about_long = term(2);
  check.mesh.about_short = term(3);
  check.mesh.torsion = term(4);
  check.gazetas = gazetas_surface_rectangle(rectangle.half_length, rectangle.half_width,
                                            emod / (2.0 * (1.0 + pois)), pois);
  return check;
}

}  // namespace hostlib
