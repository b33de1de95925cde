// The inner loops of the dense services, one set per instruction set, chosen at run time
// (internal to the core; the choice and its overrides are described in cpu_dispatch.h).
//
// Every set computes c = c + a b term by term; `fused` tells whether each term is one fused
// multiply-add (a single rounding) or a rounded product followed by a rounded sum. Within a
// process all callers use the same set, so results never depend on blocking or threads.
#pragma once

#include <vector>

#include "../matrix.h"

namespace bem::numerics::detail {

// A register tile: the mr x nr part of c that a set's inner loop keeps in registers.
struct Tile {
  index_t mr, nr;
};

// The tile of every set this code has, whether or not a build compiles it. Storage sized for
// any set (the edge tiles, the inversion's workspace block) is checked against this list, and a
// set can only be built from a tile on it (kernel_set.h).
inline constexpr Tile kPortableTile{4, 4};
inline constexpr Tile kAvx2Tile{8, 6};
inline constexpr Tile kAvx512Tile{24, 8};
inline constexpr Tile kAllTiles[] = {kPortableTile, kAvx2Tile, kAvx512Tile};

constexpr index_t round_up(index_t v, index_t m) {
  return (v + m - 1) / m * m;
}

// Largest register tile of any set, in doubles.
constexpr index_t largest_tile() {
  index_t size = 0;
  for (const Tile t : kAllTiles) size = t.mr * t.nr > size ? t.mr * t.nr : size;
  return size;
}
inline constexpr index_t kMaxTile = largest_tile();

// Columns that `columns` columns of b take once packed in whole slivers, for the set whose
// sliver width rounds them up most.
constexpr index_t widest_packed_columns(index_t columns) {
  index_t widest = 0;
  for (const Tile t : kAllTiles) {
    widest = round_up(columns, t.nr) > widest ? round_up(columns, t.nr) : widest;
  }
  return widest;
}

struct ProductKernels {
  const char* name;
  bool fused;
  // Register tile (mr x nr of c) and cache blocks of the packed product.
  index_t mr, nr, kc, mc, nc;
  // c(0:mr, 0:nr) += ap bp over kc terms in increasing order; ap holds mr values per term,
  // bp nr values per term; c has leading dimension ldc.
  void (*tile)(index_t kc, const double* ap, const double* bp, double* c, index_t ldc);
  // y(i) += alpha x(i) for i < n.
  void (*axpy)(index_t n, double alpha, const double* x, double* y);
  // A whole sliver of a: kc columns of mr contiguous rows (column stride ld) into p-major
  // order, negated or not.
  void (*pack_a)(index_t kc, const double* src, index_t ld, bool negate, double* dst);
  // A whole sliver of b: kc rows of the nr columns starting at cols[0 .. nr) (row stride rs)
  // into p-major order.
  void (*pack_b)(index_t kc, const double* const* cols, index_t rs, double* dst);
};

const ProductKernels& portable_kernels();
// The wider sets, or nullptr when this build leaves them out (other processors, 32 bits).
const ProductKernels* avx2_kernels();
const ProductKernels* avx512_kernels();

// The sets this processor can run, portable first, widest last (found once per process).
const std::vector<const ProductKernels*>& supported_kernels();

// The set in use: the widest supported one, unless a ScopedKernels says otherwise.
const ProductKernels& active_kernels();

// Makes `k` the set in use for the life of the object (tests and benchmarks; not to be used
// while a product runs).
class ScopedKernels {
 public:
  explicit ScopedKernels(const ProductKernels& k);
  ~ScopedKernels();
  ScopedKernels(const ScopedKernels&) = delete;
  ScopedKernels& operator=(const ScopedKernels&) = delete;

 private:
  const ProductKernels* previous_;
};

}  // namespace bem::numerics::detail
