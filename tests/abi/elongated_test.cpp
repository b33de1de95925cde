// Elongated elements: a rigid square footing on the surface meshed with cells of aspect 1 to
// 12, bemsurf's vertical stiffness under opcao 1 and 3 against a reference computed on the same
// mesh with the same collocation but every element integrated accurately (adaptive
// subdivision toward the source, a degree-7 rule on each piece).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bem/hammer.h"
#include "bem/kernels/boussinesq_cerruti.h"
#include "call.h"
#include "tests/bem/support/dense.h"

namespace bem::test {
namespace {

constexpr double kEmod = 1000.0, kPois = 0.25;

// A 1 x 1 square on x3 = 0 cut into nx x ny cells, each cell into two triangles; nodes run
// counter-clockwise seen from x3 < 0.
Mesh square_footing(int nx, int ny) {
  Mesh m;
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) m.points.push_back({1.0 * i / nx, 1.0 * j / ny, 0.0});
  }
  const auto at = [nx](int i, int j) { return 1 + i + (nx + 1) * j; };
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      m.elements.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
      m.elements.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
    }
  }
  return m;
}

std::vector<double> library_rigidez(const Mesh& m, int opcao) {
  return call_entry(BEMSURF_PATH, "boussinesq_cerruti3d", m, {opcao, 0.0, kEmod, kPois});
}

struct Rule13 {
  double coord[13 * 3], peso[13];
  Rule13() { hammer(13, coord, peso); }
};

using Vec = std::array<double, 3>;

// Adds into block (3 x 9, column-major as the library's element blocks) the integral over the
// triangle with corners a, b, c (physical points, with area coordinates la, lb, lc in the
// element) of U(x - s) L_k(x), splitting toward the source until each piece is small against
// its distance.
void integrate(const Vec& s,
               const Vec& a,
               const Vec& b,
               const Vec& c,
               const Vec& la,
               const Vec& lb,
               const Vec& lc,
               int depth,
               const Rule13& rule,
               double* block) {
  const auto dist = [](const Vec& p, const Vec& q) {
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
  };
  const double size = std::max({dist(a, b), dist(b, c), dist(c, a)});
  const Vec centroid = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                        (a[2] + b[2] + c[2]) / 3};
  const double near = std::min({dist(s, a), dist(s, b), dist(s, c), dist(s, centroid)});
  if (size > 0.25 * near && depth < 16) {
    const auto mid = [](const Vec& p, const Vec& q) {
      return Vec{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
    };
    const Vec ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
    const Vec lab = mid(la, lb), lbc = mid(lb, lc), lca = mid(lc, la);
    integrate(s, a, ab, ca, la, lab, lca, depth + 1, rule, block);
    integrate(s, ab, b, bc, lab, lb, lbc, depth + 1, rule, block);
    integrate(s, ca, bc, c, lca, lbc, lc, depth + 1, rule, block);
    integrate(s, ab, bc, ca, lab, lbc, lca, depth + 1, rule, block);
    return;
  }
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2],
               cz = u[0] * v[1] - u[1] * v[0];
  const double area = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
  const double G = kEmod / (2 * (1 + kPois));
  for (int q = 0; q < 13; ++q) {
    const double w[3] = {rule.coord[q], rule.coord[q + 13], rule.coord[q + 26]};
    Vec x{}, L{};
    for (int k = 0; k < 3; ++k) {
      x[k] = w[0] * a[k] + w[1] * b[k] + w[2] * c[k];
      L[k] = w[0] * la[k] + w[1] * lb[k] + w[2] * lc[k];
    }
    const double r1 = x[0] - s[0], r2 = x[1] - s[1], r3 = x[2] - s[2];
    const double r = std::sqrt(r1 * r1 + r2 * r2 + r3 * r3);
    kernels::KernelPoint point{};
    point.nu = kPois;
    point.r = point.rimg = r;
    point.r1 = r1;
    point.r2 = r2;
    point.r3 = r3;
    point.cteu = area * rule.peso[q] / ((1 - kPois) * G * std::acos(-1.0) * 16);
    double U[9], P[9];
    kernels::BoussinesqCerruti::solfund(point, U, P);
    for (int k = 0; k < 3; ++k) {
      for (int mm = 0; mm < 3; ++mm) {
        for (int l = 0; l < 3; ++l) block[l + 3 * (3 * k + mm)] += U[l + 3 * mm] * L[k];
      }
    }
  }
}

// rigidez = mtrans g^-1 with g integrated accurately.
std::vector<double> reference_rigidez(const Mesh& m) {
  const std::size_t n = m.points.size(), ngl = 3 * n;
  const Rule13 rule;
  std::vector<double> g(ngl * ngl, 0.0), mt(ngl * ngl, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& e : m.elements) {
      double block[27] = {};
      const Vec& a = m.points[static_cast<std::size_t>(e[0] - 1)];
      const Vec& b = m.points[static_cast<std::size_t>(e[1] - 1)];
      const Vec& c = m.points[static_cast<std::size_t>(e[2] - 1)];
      integrate(m.points[i], a, b, c, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, rule, block);
      for (int k = 0; k < 3; ++k) {
        const std::size_t node = static_cast<std::size_t>(e[static_cast<std::size_t>(k)] - 1);
        for (int mm = 0; mm < 3; ++mm) {
          for (int l = 0; l < 3; ++l) {
            g[(3 * i + l) + ngl * (3 * node + mm)] += block[l + 3 * (3 * k + mm)];
          }
        }
      }
    }
  }
  for (const auto& e : m.elements) {
    const Vec& a = m.points[static_cast<std::size_t>(e[0] - 1)];
    const Vec& b = m.points[static_cast<std::size_t>(e[1] - 1)];
    const Vec& c = m.points[static_cast<std::size_t>(e[2] - 1)];
    const double area =
        0.5 * std::abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
    for (int x = 0; x < 3; ++x) {
      for (int y = 0; y < 3; ++y) {
        const std::size_t p = static_cast<std::size_t>(e[static_cast<std::size_t>(x)] - 1);
        const std::size_t q = static_cast<std::size_t>(e[static_cast<std::size_t>(y)] - 1);
        for (int d = 0; d < 3; ++d)
          mt[(3 * p + d) + ngl * (3 * q + d)] += x == y ? area / 6 : area / 12;
      }
    }
  }
  std::vector<double> ginv(ngl * ngl), r(ngl * ngl, 0.0);
  numerics::test::inverse(static_cast<index_t>(ngl), g.data(), static_cast<index_t>(ngl),
                          ginv.data(), static_cast<index_t>(ngl));
  for (std::size_t j = 0; j < ngl; ++j) {
    for (std::size_t k = 0; k < ngl; ++k) {
      const double b = ginv[k + ngl * j];
      if (b == 0) continue;
      for (std::size_t i = 0; i < ngl; ++i) r[i + ngl * j] += mt[i + ngl * k] * b;
    }
  }
  return r;
}

struct Cells {
  int nx, ny;
};

class Elongated : public ::testing::TestWithParam<Cells> {};

TEST_P(Elongated, OpcaoThreeStaysWithinTwoPerCentOfTheAccurateReference) {
  const Cells c = GetParam();
  const Mesh m = square_footing(c.nx, c.ny);
  const double ref = vertical_stiffness(reference_rigidez(m), m.points.size());
  const double k1 = vertical_stiffness(library_rigidez(m, 1), m.points.size());
  const double k3 = vertical_stiffness(library_rigidez(m, 3), m.points.size());
  std::printf(
      "%d x %d cells (aspect %g, %zu points): reference %.6f, opcao 1 %+.2f %%, opcao 3 %+.2f %%\n",
      c.nx, c.ny, static_cast<double>(c.ny) / c.nx > 1 ? 1.0 * c.ny / c.nx : 1.0 * c.nx / c.ny,
      m.points.size(), ref, 100 * (k1 / ref - 1), 100 * (k3 / ref - 1));
  EXPECT_LT(std::abs(k3 / ref - 1), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Aspects,
                         Elongated,
                         ::testing::Values(Cells{6, 6}, Cells{12, 3}, Cells{24, 2}),
                         [](const auto& param_info) {
                           return std::to_string(param_info.param.nx) + "x" +
                                  std::to_string(param_info.param.ny);
                         });

}  // namespace
}  // namespace bem::test
