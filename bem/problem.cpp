#include "problem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "constants.h"
#include "numerics/errors.h"

namespace bem {
namespace {

[[noreturn]] void reject(const char* routine, const std::string& text) {
  numerics::stop(numerics::Severity::fatal, kCodeInput, routine, text);
}

std::string real_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string short_real_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string element_text(const Problem& p, index_t e) {
  return "element " + std::to_string(e) + " (points " + std::to_string(p.inc(e, 1)) + ", " +
         std::to_string(p.inc(e, 2)) + ", " + std::to_string(p.inc(e, 3)) + ")";
}

}  // namespace

void check_counts(const EntryArguments& args, const char* routine) {
  const struct {
    const char* name;
    int value;
  } counts[] = {{"ncont", *args.ncont}, {"npint", *args.npint}, {"nelem", *args.nelem}};
  for (const auto& c : counts) {
    if (c.value < 0) {
      reject(routine, std::string("Invalid input: the count ") + c.name + " = " +
                          std::to_string(c.value) + " is negative.");
    }
  }
}

void check_element_input(const EntryArguments& args, const char* routine) {
  const int opcao = *args.opcao;
  if (opcao != 1 && opcao != 2 && opcao != 3) {
    reject(routine, "Invalid input: opcao = " + std::to_string(opcao) +
                        " is not one of 1 (source points on the boundary points), 2 (source "
                        "points moved outside the boundary) or 3 (as 1, with the source's own "
                        "elements integrated about the source).");
  }
  const index_t npt = static_cast<index_t>(*args.ncont) + *args.npint;
  const index_t nelem = *args.nelem;
  if (npt == 0) {
    reject(routine, "Invalid input: there are " + std::to_string(nelem) +
                        " elements but no points (ncont + npint = 0).");
  }
  for (index_t e = 1; e <= nelem; ++e) {
    for (int k = 1; k <= 3; ++k) {
      const int n = args.inc[(e - 1) + nelem * (k - 1)];
      if (n < 1 || n > npt) {
        reject(routine, "Invalid input: element " + std::to_string(e) + ", local node " +
                            std::to_string(k) + ", has the point number " + std::to_string(n) +
                            ", outside 1.." + std::to_string(npt) + ".");
      }
    }
  }
  for (index_t i = 1; i <= npt; ++i) {
    for (int c = 1; c <= 3; ++c) {
      const double x = args.coord[(i - 1) + npt * (c - 1)];
      if (!std::isfinite(x)) {
        reject(routine, "Invalid input: coordinate x" + std::to_string(c) + " of point " +
                            std::to_string(i) + " is not a finite number (" + real_text(x) + ").");
      }
      if (std::fabs(x) > kLargestLength) {
        reject(routine, "Invalid input: coordinate x" + std::to_string(c) + " of point " +
                            std::to_string(i) + " = " + short_real_text(x) +
                            " is too large: the squares of distances would overflow (at most " +
                            short_real_text(kLargestLength) + ").");
      }
    }
  }
  const double emod = *args.emod, pois = *args.pois, fator = *args.fator;
  if (!std::isfinite(emod) || emod <= 0.0) {
    reject(routine, "Invalid input: Young's modulus emod = " + real_text(emod) +
                        " must be a finite positive number.");
  }
  if (!std::isfinite(pois) || pois <= -1.0 || pois > 0.5) {
    reject(routine,
           "Invalid input: Poisson's ratio pois = " + real_text(pois) + " must lie in (-1, 0.5].");
  }
  if (!std::isfinite(fator)) {
    reject(routine, "Invalid input: the multiplier fator = " + real_text(fator) +
                        " is not a finite number.");
  }
  if (*args.opcao == 2 && fator <= 0.0) {
    reject(routine,
           "Invalid input: opcao = 2 moves the source points outside the boundary "
           "and needs fator > 0, but fator = " +
               real_text(fator) + ".");
  }
  if (*args.opcao == 2 && fator > 0.0 && fator < kMinimumFator) {
    reject(routine, "Invalid input: fator = " + short_real_text(fator) + " is below " +
                        short_real_text(kMinimumFator) +
                        ", the smallest multiplier for opcao = 2 whose nearly singular integrals "
                        "stay accurate within a bounded work; use fator >= " +
                        short_real_text(kMinimumFator) +
                        " (0.05 to 0.5 is usual), or opcao 1 or 3.");
  }
}

void load_problem(const EntryArguments& args, Problem& p) {
  p.opcao = *args.opcao;
  p.ncont = *args.ncont;
  p.npint = *args.npint;
  p.nelem = *args.nelem;
  p.npt = static_cast<index_t>(p.ncont) + p.npint;
  p.ngl = 3 * p.npt;
  p.emod = *args.emod;
  p.pois = *args.pois;
  p.gmod = p.emod / ((p.pois + 1.0) * 2.0);  // this order of operations: stored results
  p.pi = std::acos(-1.0);

  p.coord = Matrix(p.npt, 3, "coord");
  for (index_t k = 0; k < p.npt * 3; ++k) p.coord.data()[k] = args.coord[k];
  const index_t nelem = p.nelem > 0 ? p.nelem : 0;
  p.inc = IntMatrix(nelem, 3, "inc");
  for (index_t k = 0; k < nelem * 3; ++k) p.inc.data()[k] = args.inc[k];
}

void element_properties(Problem& p) {
  p.lado = Matrix(p.nelem, 3, "lado");
  p.normal = Matrix(p.nelem, 3, "normal");
  p.area = Matrix(p.nelem, 1, "area");
  p.ladomax = Matrix(p.nelem, 1, "ladomax");
  for (index_t e = 1; e <= p.nelem; ++e) {
    for (int k = 1; k <= 3; ++k) {
      const int k2 = k % 3 + 1;
      const double dx1 = p.node(e, k2, 1) - p.node(e, k, 1);
      const double dx2 = p.node(e, k2, 2) - p.node(e, k, 2);
      const double dx3 = p.node(e, k2, 3) - p.node(e, k, 3);
      p.lado(e, k) = std::sqrt(dx1 * dx1 + dx2 * dx2 + dx3 * dx3);
    }
    double a[3], b[3];
    for (int c = 1; c <= 3; ++c) {
      a[c - 1] = p.node(e, 2, c) - p.node(e, 1, c);
      b[c - 1] = p.node(e, 3, c) - p.node(e, 1, c);
    }
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                         a[0] * b[1] - a[1] * b[0]};
    p.area(e, 1) = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int c = 1; c <= 3; ++c) p.normal(e, c) = n[c - 1] / (p.area(e, 1) * 2.0);
    double lmax = p.lado(e, 1);
    if (p.lado(e, 2) > lmax) lmax = p.lado(e, 2);
    if (p.lado(e, 3) > lmax) lmax = p.lado(e, 3);
    p.ladomax(e, 1) = lmax;
  }
}

void check_element_areas(const Problem& p, const char* routine) {
  for (index_t e = 1; e <= p.nelem; ++e) {
    const double lmax = p.ladomax(e, 1);
    if (lmax > kLargestLength || !std::isfinite(p.area(e, 1))) {
      reject(routine, "Invalid input: " + element_text(p, e) + " is too large: its longest side " +
                          short_real_text(lmax) + " makes the squares of distances overflow.");
    }
    double spread = 0.0;  // largest coordinate difference between the nodes
    for (int k = 2; k <= 3; ++k) {
      for (int c = 1; c <= 3; ++c)
        spread = std::max(spread, std::fabs(p.node(e, k, c) - p.node(e, 1, c)));
    }
    if (spread > 0.0 && spread < kSmallestLength) {
      reject(routine, "Invalid input: " + element_text(p, e) + " is too small: its size " +
                          short_real_text(spread) + " makes the squares of distances underflow.");
    }
    // Relative to the longest side, so that collinear nodes that round to a tiny nonzero
    // area are caught as well as exactly repeated ones.
    if (!(p.area(e, 1) > kDegenerateArea * lmax * lmax)) {
      reject(routine, "Invalid input: " + element_text(p, e) +
                          " has zero area: its nodes are repeated or collinear.");
    }
  }
}

void check_modulus_scale(const Problem& p, const char* routine) {
  double shortest = p.lado(1, 1), extent = 0.0;
  for (index_t e = 1; e <= p.nelem; ++e) {
    for (int k = 1; k <= 3; ++k) shortest = std::min(shortest, p.lado(e, k));
  }
  for (int c = 1; c <= 3; ++c) {
    double low = p.coord(1, c), high = p.coord(1, c);
    for (index_t i = 1; i <= p.npt; ++i) {
      low = std::min(low, p.coord(i, c));
      high = std::max(high, p.coord(i, c));
    }
    extent = std::max(extent, high - low);
  }
  const double scales[] = {p.gmod * shortest, p.gmod * extent, shortest / p.gmod, extent / p.gmod};
  for (double s : scales) {
    if (std::isnormal(s) && s >= kSmallestEntryScale && s <= kLargestEntryScale) continue;
    reject(routine, "Invalid input: Young's modulus emod = " + short_real_text(p.emod) +
                        " cannot be used with this mesh: the matrices' entries scale as G times "
                        "a length and as a length over G (G = " +
                        short_real_text(p.gmod) + ", lengths from " + short_real_text(shortest) +
                        " to " + short_real_text(extent) + "), and these must lie within " +
                        short_real_text(kSmallestEntryScale) + " .. " +
                        short_real_text(kLargestEntryScale) +
                        " for the products to be formed; give emod in units nearer to the "
                        "lengths' scale.");
  }
}

void check_points(const Problem& p, const char* routine) {
  std::vector<index_t> order(static_cast<std::size_t>(p.npt));
  for (index_t i = 0; i < p.npt; ++i) order[static_cast<std::size_t>(i)] = i + 1;
  const auto less = [&](index_t a, index_t b) {
    for (int c = 1; c <= 3; ++c) {
      if (p.coord(a, c) != p.coord(b, c)) return p.coord(a, c) < p.coord(b, c);
    }
    return a < b;
  };
  std::sort(order.begin(), order.end(), less);
  for (std::size_t k = 1; k < order.size(); ++k) {
    const index_t a = order[k - 1], b = order[k];
    if (p.coord(a, 1) == p.coord(b, 1) && p.coord(a, 2) == p.coord(b, 2) &&
        p.coord(a, 3) == p.coord(b, 3)) {
      reject(routine, "Invalid input: points " + std::to_string(a) + " and " + std::to_string(b) +
                          " have the same coordinates (" + short_real_text(p.coord(a, 1)) + ", " +
                          short_real_text(p.coord(a, 2)) + ", " + short_real_text(p.coord(a, 3)) +
                          "): the mesh was not merged; number the elements with one of them.");
    }
  }
  std::vector<char> used(static_cast<std::size_t>(p.npt) + 1, 0);
  for (index_t e = 1; e <= p.nelem; ++e) {
    for (int k = 1; k <= 3; ++k) used[static_cast<std::size_t>(p.inc(e, k))] = 1;
  }
  for (index_t i = 1; i <= p.npt; ++i) {
    if (!used[static_cast<std::size_t>(i)]) {
      reject(routine, "Invalid input: point " + std::to_string(i) +
                          " is a node of no element, so mtrans and g are singular: every "
                          "point must be a node of at least one element.");
    }
  }
}

double free_surface_tolerance(const Problem& p) {
  double mean_longest = 0.0;
  for (index_t e = 1; e <= p.nelem; ++e) mean_longest += p.ladomax(e, 1);
  mean_longest /= static_cast<double>(p.nelem);
  return kFreeSurfaceBand * mean_longest;
}

void check_half_space(const Problem& p,
                      HalfSpaceMesh where,
                      bool free_surface_tractions_vanish,
                      const char* routine) {
  if (where == HalfSpaceMesh::anywhere || p.nelem == 0) return;
  const double tolerance = free_surface_tolerance(p);
  for (index_t i = 1; i <= p.npt; ++i) {
    const double x3 = p.coord(i, 3);
    if (where == HalfSpaceMesh::on_surface && std::fabs(x3) > tolerance) {
      reject(routine, "Invalid input: point " + std::to_string(i) +
                          " lies at x3 = " + short_real_text(x3) +
                          ", off the free surface x3 = 0: the Boussinesq-Cerruti solution holds "
                          "for forces on the surface only (use bemdeep below it).");
    }
    if (where == HalfSpaceMesh::below_surface && x3 < -tolerance) {
      reject(routine, "Invalid input: point " + std::to_string(i) +
                          " lies at x3 = " + short_real_text(x3) +
                          ", above the free surface x3 = 0 (x3 is the depth, positive into the "
                          "solid).");
    }
  }
  if (!free_surface_tractions_vanish || p.opcao != 2) return;
  std::vector<char> off_surface(static_cast<std::size_t>(p.npt) + 1, 0);
  for (index_t e = 1; e <= p.nelem; ++e) {
    bool on_surface = true;
    for (int k = 1; k <= 3; ++k) on_surface = on_surface && std::fabs(p.node(e, k, 3)) <= tolerance;
    if (on_surface) continue;
    for (int k = 1; k <= 3; ++k) off_surface[static_cast<std::size_t>(p.inc(e, k))] = 1;
  }
  for (index_t i = 1; i <= p.ncont; ++i) {
    if (!off_surface[static_cast<std::size_t>(i)]) {
      reject(routine, "Invalid input for opcao = 2: every element at point " + std::to_string(i) +
                          " lies on the free surface x3 = 0, where Mindlin's tractions vanish, "
                          "so its column of h would be zero; use opcao 1 or 3 (or bemsurf).");
    }
  }
}

}  // namespace bem
