#include "hostlib/checks.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>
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

std::vector<std::vector<double>> check_vectors(const Mesh& mesh, double strain) {
  std::vector<std::vector<double>> u;
  for (int k = 1; k <= 3; ++k) u.push_back(translation(mesh.npt(), k));
  u.push_back(dilatation(mesh, strain));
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

}  // namespace hostlib
