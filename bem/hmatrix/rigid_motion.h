// The six rigid-body motions about a point. The one definition of them: the host library's
// rigid body uses rigid_motion_at too, so this header needs nothing beyond the problem.
#pragma once

#include "../problem.h"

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

}  // namespace bem::hmatrix
