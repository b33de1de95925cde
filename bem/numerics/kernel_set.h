// How a kernel set is built: from its tile, its micro-kernel and its blocking, with the packing
// of its own tile widths (included only by the files that define the sets).
#pragma once

#include "kernels.h"

namespace bem::numerics::detail {

// kc columns of MR contiguous rows (column stride ld) into p-major order, negated or not.
// Fixed MR lets the compiler turn each column into a few vector moves.
template <index_t MR>
void pack_a_sliver(
    index_t kc, const double* __restrict src, index_t ld, bool negate, double* __restrict dst) {
  if (negate) {
    for (index_t p = 0; p < kc; ++p, src += ld, dst += MR) {
      for (index_t ii = 0; ii < MR; ++ii) dst[ii] = -src[ii];
    }
  } else {
    for (index_t p = 0; p < kc; ++p, src += ld, dst += MR) {
      for (index_t ii = 0; ii < MR; ++ii) dst[ii] = src[ii];
    }
  }
}

// kc rows of NR columns (column pointers cols, row stride rs) into p-major order: each
// column is read in sequence and each packed row written whole.
template <index_t NR>
void pack_b_sliver(index_t kc, const double* const* cols, index_t rs, double* __restrict dst) {
  const double* c[NR];
  for (index_t jj = 0; jj < NR; ++jj) c[jj] = cols[jj];
  for (index_t p = 0; p < kc; ++p, dst += NR) {
    for (index_t jj = 0; jj < NR; ++jj) dst[jj] = c[jj][p * rs];
  }
}

constexpr bool listed(Tile tile) {
  for (const Tile t : kAllTiles) {
    if (t.mr == tile.mr && t.nr == tile.nr) return true;
  }
  return false;
}

// The set of register tile T with the given micro-kernel, axpy and cache blocks (kc terms,
// mc rows of a, nc columns of b).
template <Tile T>
constexpr ProductKernels kernel_set(const char* name,
                                    bool fused,
                                    index_t kc,
                                    index_t mc,
                                    index_t nc,
                                    decltype(ProductKernels::tile) tile,
                                    decltype(ProductKernels::axpy) axpy) {
  static_assert(listed(T), "a kernel set's tile must be listed in kAllTiles");
  return ProductKernels{
      name, fused, T.mr, T.nr, kc, mc, nc, tile, axpy, pack_a_sliver<T.mr>, pack_b_sliver<T.nr>};
}

}  // namespace bem::numerics::detail
