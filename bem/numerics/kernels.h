// The inner loops of the dense services, one set per instruction set, chosen at run time
// (internal to the core).
//
// Every set computes c = c + a b term by term; `fused` tells whether each term is one fused
// multiply-add (a single rounding) or a rounded product followed by a rounded sum. Within a
// process all callers use the same set, so results never depend on blocking or threads.
#pragma once

#include <vector>

#include "../matrix.h"

namespace bem::numerics::detail {

// Largest register tile of any set, in doubles.
inline constexpr index_t kMaxTile = 24 * 8;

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
};

const ProductKernels& portable_kernels();
// The wider sets, or nullptr when this build leaves them out (other processors, 32 bits).
const ProductKernels* avx2_kernels();
const ProductKernels* avx512_kernels();

// The sets this processor can run, portable first, widest last.
std::vector<const ProductKernels*> supported_kernels();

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
