#include "far_rule.h"

#include <stdexcept>

namespace bem::hmatrix {

namespace {

// Padded as regular_points pads its tables: to a multiple of the widest batch, with copies of
// the last point.
constexpr int kPadded = 8;

struct Table {
  double values[4 * kPadded];
  RegularPoints points;
  explicit Table(int n) {
    double coord[4 * 3];
    double peso[4];
    hammer(n, coord, peso);
    for (int i = 0; i < kPadded; ++i) {
      const int q = i < n ? i : n - 1;
      for (int c = 0; c < 3; ++c) values[c * kPadded + i] = coord[q + n * c];
      values[3 * kPadded + i] = peso[q];
    }
    points = RegularPoints{n,
                           {values, values + kPadded, values + 2 * kPadded},
                           values + 3 * kPadded,
                           1.0,
                           RegularPoints::none,
                           1.0};
  }
};

}  // namespace

const RegularPoints& whole_element_points(int n) {
  static const Table one(1), three(3), four(4);
  if (n == 1) return one.points;
  if (n == 3) return three.points;
  if (n == 4) return four.points;
  throw std::invalid_argument("whole_element_points: only the 1-, 3- and 4-point rules");
}

}  // namespace bem::hmatrix
