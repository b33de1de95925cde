// The rigid body's 6 x 6 stiffness from the tractions of its six motions: K6 = T' M X with
// the sparse mtrans, without rigidez.
#pragma once

#include <array>
#include <vector>

#include "mtrans.h"
#include "rigid_motion.h"

namespace bem::hmatrix {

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
