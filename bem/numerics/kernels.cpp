#include "kernels.h"

#include <atomic>
#include <cstring>

#include "../cpu_dispatch.h"
#include "kernel_set.h"

namespace bem::numerics::detail {
namespace {

// Two doubles handled by one instruction. Each lane is an ordinary IEEE double operation, so
// the results are those of scalar code.
typedef double Pair __attribute__((vector_size(16)));

constexpr index_t kPortableMR = kPortableTile.mr;
constexpr index_t kPortableNR = kPortableTile.nr;

void portable_tile(index_t kc,
                   const double* __restrict ap,
                   const double* __restrict bp,
                   double* __restrict c,
                   index_t ldc) {
  constexpr index_t kPairs = kPortableMR / 2;
  Pair acc[kPortableNR][kPairs];
  for (index_t j = 0; j < kPortableNR; ++j) {
    for (index_t i = 0; i < kPairs; ++i) std::memcpy(&acc[j][i], c + 2 * i + j * ldc, 16);
  }
  for (index_t p = 0; p < kc; ++p) {
    Pair a[kPairs];
    for (index_t i = 0; i < kPairs; ++i) std::memcpy(&a[i], ap + p * kPortableMR + 2 * i, 16);
    const double* b = bp + p * kPortableNR;
    for (index_t j = 0; j < kPortableNR; ++j) {
      const Pair bj = {b[j], b[j]};
      for (index_t i = 0; i < kPairs; ++i) acc[j][i] += a[i] * bj;
    }
  }
  for (index_t j = 0; j < kPortableNR; ++j) {
    for (index_t i = 0; i < kPairs; ++i) std::memcpy(c + 2 * i + j * ldc, &acc[j][i], 16);
  }
}

void portable_axpy(index_t n, double alpha, const double* __restrict x, double* __restrict y) {
  for (index_t i = 0; i < n; ++i) y[i] += alpha * x[i];
}

const ProductKernels kPortable =
    kernel_set<kPortableTile>("portable", false, 256, 128, 512, portable_tile, portable_axpy);

std::atomic<const ProductKernels*> chosen{nullptr};

std::vector<const ProductKernels*> find_supported() {
  const cpu::Features& cpu = cpu::features();
  std::vector<const ProductKernels*> all{&kPortable};
  if (avx2_kernels() && cpu.avx2 && cpu.fma) all.push_back(avx2_kernels());
  if (avx512_kernels() && cpu.avx512f) all.push_back(avx512_kernels());
  return all;
}

}  // namespace

const ProductKernels& portable_kernels() {
  return kPortable;
}

const std::vector<const ProductKernels*>& supported_kernels() {
  static const std::vector<const ProductKernels*> all = find_supported();
  return all;
}

const ProductKernels& active_kernels() {
  const ProductKernels* k = chosen.load(std::memory_order_acquire);
  if (k == nullptr) {
    k = supported_kernels().back();
    chosen.store(k, std::memory_order_release);
  }
  return *k;
}

ScopedKernels::ScopedKernels(const ProductKernels& k) : previous_(&active_kernels()) {
  chosen.store(&k, std::memory_order_release);
}

ScopedKernels::~ScopedKernels() {
  chosen.store(previous_, std::memory_order_release);
}

}  // namespace bem::numerics::detail
