// The rigid-body rule for h's diagonal blocks (opcao 1 and 3) without h formed: each boundary
// point's diagonal block is base * I minus the other blocks of its block row over the
// boundary points' columns. Those row sums are h times the three unit translations of the
// boundary points, which a product with the compressed h gives (near field exactly, far field
// to its tolerance); the block row's own diagonal block, as assembled, is taken out again.
#pragma once

#include "../problem.h"

namespace bem::hmatrix {

// t: 3 npt x 3 (leading dimension ld), column d the unit translation in direction d of the
// boundary points (points 1..ncont); the rows of internal points are zero.
inline void boundary_translations(const Problem& p, double* t, index_t ld) {
  for (int d = 0; d < 3; ++d) {
    for (index_t r = 0; r < p.ngl; ++r) t[r + ld * d] = 0.0;
    for (index_t i = 1; i <= p.ncont; ++i) t[dof(i, d + 1) - 1 + ld * d] = 1.0;
  }
}

// diagonal[9 (i - 1) + (c - 1) + 3 (d - 1)] for every boundary point i = 1..ncont and
// c, d = 1..3: base δ_cd minus (products(dof(i, c), d) - assembled[same index]), where
// products (3 npt x 3, leading dimension ld) is h as assembled times boundary_translations,
// and assembled holds each boundary point's diagonal block of h as assembled, in the same
// layout as diagonal. diagonal may be assembled itself.
inline void rigid_diagonal(const Problem& p,
                           double base,
                           const double* products,
                           index_t ld,
                           const double* assembled,
                           double* diagonal) {
  for (index_t i = 1; i <= p.ncont; ++i) {
    for (int d = 1; d <= 3; ++d) {
      for (int c = 1; c <= 3; ++c) {
        const index_t at = 9 * (i - 1) + (c - 1) + 3 * (d - 1);
        const double others = products[dof(i, c) - 1 + ld * (d - 1)] - assembled[at];
        diagonal[at] = (c == d ? base : 0.0) - others;
      }
    }
  }
}

}  // namespace bem::hmatrix
