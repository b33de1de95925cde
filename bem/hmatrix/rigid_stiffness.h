// The stiffness of rigid motions from their tractions: K = T' M X with the sparse mtrans,
// without rigidez; the six motions of one rigid body (K6) or any set of given motions (the
// several bodies of coupled foundations).
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "mtrans.h"
#include "rigid_motion.h"

namespace bem::hmatrix {

using Stiffness6 = std::array<std::array<double, 6>, 6>;  // [force or moment][unit motion]

// K = T' M X (count x count, row-major: element i * count + j is generalised force i of unit
// motion j) for the motions T (3 npt x count, leading dimension ldt) and their tractions X
// (3 npt x count, leading dimension ldx), M = M_s (x) I3. Each term sums over the degrees of
// freedom in increasing order.
inline std::vector<double> motion_stiffness(const Problem& p,
                                            const SparseMtrans& m,
                                            const double* t,
                                            index_t ldt,
                                            index_t count,
                                            const double* x,
                                            index_t ldx) {
  const auto n = static_cast<std::size_t>(p.ngl);
  const auto c = static_cast<std::size_t>(count);
  std::vector<double> f(c * n);
  m.multiply(count, x, ldx, f.data(), p.ngl);
  std::vector<double> k(c * c);
  for (std::size_t i = 0; i < c; ++i) {
    const double* ti = t + i * static_cast<std::size_t>(ldt);
    for (std::size_t j = 0; j < c; ++j) {
      double sum = 0.0;
      for (std::size_t r = 0; r < n; ++r) sum += ti[r] * f[j * n + r];
      k[i * c + j] = sum;
    }
  }
  return k;
}

// K6 = T' M X for the six motions about `about` (T as rigid_motions gives it) and their
// tractions X: X = g^-1 h T, or g^-1 T where rigidez leaves h out.
inline Stiffness6 rigid_stiffness(
    const Problem& p, const SparseMtrans& m, const double about[3], const double* x, index_t ldx) {
  const index_t n = p.ngl;
  std::vector<double> t(static_cast<std::size_t>(6 * n));
  rigid_motions(p, about, t.data(), n);
  const std::vector<double> k = motion_stiffness(p, m, t.data(), n, 6, x, ldx);
  Stiffness6 k6{};
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) k6[i][j] = k[i * 6 + j];
  }
  return k6;
}

}  // namespace bem::hmatrix
