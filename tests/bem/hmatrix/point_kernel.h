// A point-collocation matrix of Kelvin's displacement tensor for the H-matrix tests:
// A(i, j) = w U(x_i - x_j) between distinct points, self * I on the diagonal.
#pragma once

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "bem/hmatrix/cluster_tree.h"
#include "bem/hmatrix/entry_generator.h"

namespace bem::hmatrix::test {

// n points spread evenly over a sphere of radius r centred at c (Fibonacci lattice).
inline std::vector<Point> sphere_points(index_t n, double r = 1.0, Point c = {0.0, 0.0, 0.0}) {
  std::vector<Point> p(static_cast<std::size_t>(n));
  const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
  for (index_t k = 0; k < n; ++k) {
    const double z = 1.0 - (2.0 * static_cast<double>(k) + 1.0) / static_cast<double>(n);
    const double rho = std::sqrt(1.0 - z * z);
    const double phi = golden * static_cast<double>(k);
    p[static_cast<std::size_t>(k)] = {c[0] + r * rho * std::cos(phi),
                                      c[1] + r * rho * std::sin(phi), c[2] + r * z};
  }
  return p;
}

// An s x s grid of spacing h in the plane x3 = z, corner at (x0, y0).
inline std::vector<Point> square_points(
    index_t s, double h, double z = 0.0, double x0 = 0.0, double y0 = 0.0) {
  std::vector<Point> p;
  for (index_t j = 0; j < s; ++j) {
    for (index_t i = 0; i < s; ++i) {
      p.push_back({x0 + h * static_cast<double>(i), y0 + h * static_cast<double>(j), z});
    }
  }
  return p;
}

class KelvinPoints : public EntryGenerator {
 public:
  KelvinPoints(std::vector<Point> rows, std::vector<Point> cols, double weight, double self)
      : rows_(std::move(rows)), cols_(std::move(cols)), weight_(weight), self_(self) {}
  // Square: the same points on both sides.
  KelvinPoints(std::vector<Point> points, double weight, double self)
      : KelvinPoints(points, points, weight, self) {
    square_ = true;
  }

  index_t row_points() const override { return static_cast<index_t>(rows_.size()); }
  index_t column_points() const override { return static_cast<index_t>(cols_.size()); }
  const std::vector<Point>& rows() const { return rows_; }
  const std::vector<Point>& cols() const { return cols_; }

  // The 3 x 3 block (i, j), column-major, into out with leading dimension ld.
  void entry(index_t i, index_t j, double* out, index_t ld) const {
    if (square_ && i == j) {
      for (int b = 0; b < 3; ++b) {
        for (int a = 0; a < 3; ++a) {
          out[a + ld * b] = a == b ? self_ : 0.0;
        }
      }
      return;
    }
    const Point& x = rows_[static_cast<std::size_t>(i)];
    const Point& y = cols_[static_cast<std::size_t>(j)];
    const double d[3] = {x[0] - y[0], x[1] - y[1], x[2] - y[2]};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // mu = 1, nu = 0.25: 1 / (16 pi mu (1 - nu)) = 1 / (12 pi), 3 - 4 nu = 2.
    const double f = weight_ / (12.0 * std::numbers::pi * r);
    for (int b = 0; b < 3; ++b) {
      for (int a = 0; a < 3; ++a) {
        out[a + ld * b] = f * ((a == b ? 2.0 : 0.0) + d[a] * d[b] / (r * r));
      }
    }
  }

  void row_block(index_t i, std::span<const index_t> cols, double* out) const override {
    for (std::size_t c = 0; c < cols.size(); ++c) {
      entry(i, cols[c], out + 9 * c, 3);
    }
  }

  void column_block(index_t j, std::span<const index_t> rows, double* out) const override {
    const auto ld = static_cast<index_t>(3 * rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      entry(rows[r], j, out + 3 * r, ld);
    }
  }

  // y = A x computed entry by entry (no storage): the reference product.
  std::vector<double> multiply(std::span<const double> x) const {
    std::vector<double> y(3 * rows_.size(), 0.0);
    double e[9];
    for (index_t i = 0; i < row_points(); ++i) {
      for (index_t j = 0; j < column_points(); ++j) {
        entry(i, j, e, 3);
        for (int b = 0; b < 3; ++b) {
          for (int a = 0; a < 3; ++a) {
            y[static_cast<std::size_t>(3 * i + a)] +=
                e[a + 3 * b] * x[static_cast<std::size_t>(3 * j + b)];
          }
        }
      }
    }
    return y;
  }

 private:
  std::vector<Point> rows_;
  std::vector<Point> cols_;
  double weight_;
  double self_;
  bool square_ = false;
};

inline double relative_difference(std::span<const double> a, std::span<const double> b) {
  double num = 0.0;
  double den = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    num += (a[k] - b[k]) * (a[k] - b[k]);
    den += b[k] * b[k];
  }
  return std::sqrt(num / den);
}

// A deterministic vector of n values in (-1, 1).
inline std::vector<double> test_vector(index_t n, unsigned seed) {
  std::vector<double> x(static_cast<std::size_t>(n));
  std::uint64_t s = 0x9E3779B97F4A7C15ull * (seed + 1);
  for (auto& v : x) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    v = static_cast<double>(s % 2000001) / 1000000.0 - 1.0;
  }
  return x;
}

}  // namespace bem::hmatrix::test
