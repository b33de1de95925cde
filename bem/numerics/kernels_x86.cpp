// The AVX2 and AVX-512 sets, compiled for those instruction sets by target attributes so that
// the rest of the library keeps running on any x86-64 processor. Left out of other builds
// (cpu_dispatch.h).
#include "../cpu_dispatch.h"
#include "kernels.h"

#if defined(BEM_X86_VECTOR_CODE)

#include <immintrin.h>

#include "kernel_set.h"

namespace bem::numerics::detail {
namespace {

// 8 x 6 tile: 12 accumulators of four doubles.
static_assert(kAvx2Tile.mr == 8 && kAvx2Tile.nr == 6);
__attribute__((target("avx2,fma"))) void avx2_tile(index_t kc,
                                                   const double* __restrict ap,
                                                   const double* __restrict bp,
                                                   double* __restrict c,
                                                   index_t ldc) {
  __m256d c0[6], c1[6];
#pragma GCC unroll 6
  for (int j = 0; j < 6; ++j) {
    c0[j] = _mm256_loadu_pd(c + j * ldc);
    c1[j] = _mm256_loadu_pd(c + j * ldc + 4);
  }
  for (index_t p = 0; p < kc; ++p) {
    const __m256d a0 = _mm256_loadu_pd(ap), a1 = _mm256_loadu_pd(ap + 4);
#pragma GCC unroll 6
    for (int j = 0; j < 6; ++j) {
      const __m256d b = _mm256_broadcast_sd(bp + j);
      c0[j] = _mm256_fmadd_pd(a0, b, c0[j]);
      c1[j] = _mm256_fmadd_pd(a1, b, c1[j]);
    }
    ap += 8;
    bp += 6;
  }
#pragma GCC unroll 6
  for (int j = 0; j < 6; ++j) {
    _mm256_storeu_pd(c + j * ldc, c0[j]);
    _mm256_storeu_pd(c + j * ldc + 4, c1[j]);
  }
}

__attribute__((target("avx2,fma"))) void avx2_axpy(index_t n,
                                                   double alpha,
                                                   const double* __restrict x,
                                                   double* __restrict y) {
  const __m256d va = _mm256_set1_pd(alpha);
  index_t i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(y + i, _mm256_fmadd_pd(va, _mm256_loadu_pd(x + i), _mm256_loadu_pd(y + i)));
  }
  for (; i < n; ++i) {
    y[i] = _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(alpha), _mm_set_sd(x[i]), _mm_set_sd(y[i])));
  }
}

// 24 x 8 tile: 24 accumulators of eight doubles.
static_assert(kAvx512Tile.mr == 24 && kAvx512Tile.nr == 8);
__attribute__((target("avx512f,fma"))) void avx512_tile(index_t kc,
                                                        const double* __restrict ap,
                                                        const double* __restrict bp,
                                                        double* __restrict c,
                                                        index_t ldc) {
  __m512d c0[8], c1[8], c2[8];
  _mm_prefetch(reinterpret_cast<const char*>(ap + 24 * 8), _MM_HINT_T0);
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) {
    c0[j] = _mm512_loadu_pd(c + j * ldc);
    c1[j] = _mm512_loadu_pd(c + j * ldc + 8);
    c2[j] = _mm512_loadu_pd(c + j * ldc + 16);
  }
#pragma GCC unroll 4
  for (index_t p = 0; p < kc; ++p) {
    _mm_prefetch(reinterpret_cast<const char*>(ap + 24 * 8), _MM_HINT_T0);
    const __m512d a0 = _mm512_loadu_pd(ap), a1 = _mm512_loadu_pd(ap + 8),
                  a2 = _mm512_loadu_pd(ap + 16);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      const __m512d b = _mm512_set1_pd(bp[j]);
      c0[j] = _mm512_fmadd_pd(a0, b, c0[j]);
      c1[j] = _mm512_fmadd_pd(a1, b, c1[j]);
      c2[j] = _mm512_fmadd_pd(a2, b, c2[j]);
    }
    ap += 24;
    bp += 8;
  }
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) {
    _mm512_storeu_pd(c + j * ldc, c0[j]);
    _mm512_storeu_pd(c + j * ldc + 8, c1[j]);
    _mm512_storeu_pd(c + j * ldc + 16, c2[j]);
  }
}

__attribute__((target("avx512f,fma"))) void avx512_axpy(index_t n,
                                                        double alpha,
                                                        const double* __restrict x,
                                                        double* __restrict y) {
  const __m512d va = _mm512_set1_pd(alpha);
  index_t i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm512_storeu_pd(y + i, _mm512_fmadd_pd(va, _mm512_loadu_pd(x + i), _mm512_loadu_pd(y + i)));
  }
  for (; i < n; ++i) {
    y[i] = _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(alpha), _mm_set_sd(x[i]), _mm_set_sd(y[i])));
  }
}

const ProductKernels kAvx2 =
    kernel_set<kAvx2Tile>("avx2+fma", true, 256, 96, 768, avx2_tile, avx2_axpy);
const ProductKernels kAvx512 =
    kernel_set<kAvx512Tile>("avx512", true, 384, 192, 512, avx512_tile, avx512_axpy);

}  // namespace

const ProductKernels* avx2_kernels() {
  return &kAvx2;
}

const ProductKernels* avx512_kernels() {
  return &kAvx512;
}

}  // namespace bem::numerics::detail

#else

namespace bem::numerics::detail {

const ProductKernels* avx2_kernels() {
  return nullptr;
}

const ProductKernels* avx512_kernels() {
  return nullptr;
}

}  // namespace bem::numerics::detail

#endif
