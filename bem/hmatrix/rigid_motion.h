// The six rigid-body motions about a point and the rigid body's 6 x 6 stiffness from the
// solutions of the six motions. The one definition of the motions: the host library's rigid
// body uses rigid_motion_at too.
#pragma once

#include <array>

#include "../problem.h"
#include "mtrans.h"

namespace bem::hmatrix {

// Displacement u at x of motion j (0..5: ux, uy, uz, rx, ry, rz): the unit translation e_j,
// or the unit rotation about axis m = j - 3 through `about`: e_m x (x - about).
inline void rigid_motion_at(const double x[3], const double about[3], int j, double u[3]) {
  u[0] = u[1] = u[2] = 0.0;
  if (j < 3) {
    u[j] = 1.0;
    return;
  }
  const double d[3] = {x[0] - about[0], x[1] - about[1], x[2] - about[2]};
  const int m = j - 3, a = (m + 1) % 3, b = (m + 2) % 3;
  u[a] = -d[b];
  u[b] = d[a];
}

// T: 3 npt x 6 (leading dimension ld), column j the displacement of every point of p for
// motion j.
inline void rigid_motions(const Problem& p, const double about[3], double* t, index_t ld) {
  for (index_t i = 1; i <= p.npt; ++i) {
    const double x[3] = {p.coord(i, 1), p.coord(i, 2), p.coord(i, 3)};
    for (int j = 0; j < 6; ++j) rigid_motion_at(x, about, j, t + dof(i, 1) - 1 + ld * j);
  }
}

using Stiffness6 = std::array<std::array<double, 6>, 6>;  // [force or moment][unit motion]

// K6 = T' M X (T about `about`, M = M_s (x) I3) for X (3 npt x 6, leading dimension ldx),
// the tractions of the six motions: X = g^-1 h T, or g^-1 T where rigidez leaves h out. Each
// term sums over the degrees of freedom in increasing order.
inline Stiffness6 rigid_stiffness(
    const Problem& p, const SparseMtrans& m, const double about[3], const double* x, index_t ldx) {
  const index_t n = p.ngl;
  std::vector<double> t(static_cast<std::size_t>(6 * n)), f(static_cast<std::size_t>(6 * n));
  rigid_motions(p, about, t.data(), n);
  m.multiply(6, x, ldx, f.data(), n);
  Stiffness6 k{};
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) {
      double sum = 0.0;
      for (std::size_t r = 0; r < static_cast<std::size_t>(n); ++r) {
        sum += t[i * static_cast<std::size_t>(n) + r] * f[j * static_cast<std::size_t>(n) + r];
      }
      k[i][j] = sum;
    }
  }
  return k;
}

}  // namespace bem::hmatrix
