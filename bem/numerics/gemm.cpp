#include "gemm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernels.h"
#include "tasks.h"

namespace bem::numerics::detail {
namespace {

// Goto and van de Geijn, "Anatomy of high-performance matrix multiplication" (2008): a
// kc x nc panel of b and an mc x kc block of a are copied into contiguous slivers, and an
// mr x nr tile of c stays in registers while p runs over the panel. The sizes come from the
// kernel set in use.

double element(StridedView v, index_t i, index_t p) {
  return v.data[i * v.row_stride + p * v.col_stride];
}

// Sliver r of ap holds rows i0 + r mr ... of a, p-major: ap[r mr kc + p mr + ii]; rows past
// mc are zero. The sign is applied here (negation is exact).
void pack_a(const ProductKernels& k,
            index_t mc,
            index_t kc,
            StridedView a,
            index_t i0,
            index_t p0,
            bool negate,
            double* ap) {
  const index_t mr = k.mr;
  for (index_t ir = 0; ir < mc; ir += mr) {
    const index_t rows = std::min(mr, mc - ir);
    double* sliver = ap + ir * kc;
    if (a.row_stride == 1 && rows == mr) {
      k.pack_a(kc, a.data + (i0 + ir) + p0 * a.col_stride, a.col_stride, negate, sliver);
      continue;
    }
    for (index_t p = 0; p < kc; ++p) {
      for (index_t ii = 0; ii < mr; ++ii) {
        const double v = ii < rows ? element(a, i0 + ir + ii, p0 + p) : 0.0;
        sliver[p * mr + ii] = negate ? -v : v;
      }
    }
  }
}

// Sliver s of bp holds columns j0 + s nr ... of b, p-major: bp[s nr kc + p nr + jj]; columns
// past nc are zero.
void pack_b(const ProductKernels& k,
            index_t kc,
            index_t nc,
            StridedView b,
            index_t p0,
            index_t j0,
            double* bp) {
  const index_t nr = k.nr;
  for (index_t jr = 0; jr < nc; jr += nr) {
    const index_t cols = std::min(nr, nc - jr);
    double* sliver = bp + jr * kc;
    const double* starts[kMaxTile];
    for (index_t jj = 0; jj < cols; ++jj) {
      starts[jj] = b.data + p0 * b.row_stride + (j0 + jr + jj) * b.col_stride;
    }
    if (cols == nr) {
      k.pack_b(kc, starts, b.row_stride, sliver);
      continue;
    }
    for (index_t p = 0; p < kc; ++p) {
      for (index_t jj = 0; jj < nr; ++jj) {
        sliver[p * nr + jj] = jj < cols ? starts[jj][p * b.row_stride] : 0.0;
      }
    }
  }
}

// A partial tile goes through a full local tile, so its entries see the same operations.
void edge_tile(const ProductKernels& k,
               index_t kc,
               const double* ap,
               const double* bp,
               double* c,
               index_t ldc,
               index_t rows,
               index_t cols) {
  double tile[kMaxTile] = {};
  for (index_t j = 0; j < cols; ++j) {
    for (index_t i = 0; i < rows; ++i) tile[i + j * k.mr] = c[i + j * ldc];
  }
  k.tile(kc, ap, bp, tile, k.mr);
  for (index_t j = 0; j < cols; ++j) {
    for (index_t i = 0; i < rows; ++i) c[i + j * ldc] = tile[i + j * k.mr];
  }
}

// Sliver s of the packed b starts at bp + s * sliver_stride.
void macro_kernel(const ProductKernels& k,
                  index_t mc,
                  index_t nc,
                  index_t kc,
                  const double* ap,
                  const double* bp,
                  index_t sliver_stride,
                  double* c,
                  index_t ldc) {
  for (index_t jr = 0; jr < nc; jr += k.nr) {
    const index_t cols = std::min(k.nr, nc - jr);
    const double* b_sliver = bp + (jr / k.nr) * sliver_stride;
    for (index_t ir = 0; ir < mc; ir += k.mr) {
      const index_t rows = std::min(k.mr, mc - ir);
      double* tile = c + ir + jr * ldc;
      if (rows == k.mr && cols == k.nr) {
        k.tile(kc, ap + ir * kc, b_sliver, tile, ldc);
      } else {
        edge_tile(k, kc, ap + ir * kc, b_sliver, tile, ldc, rows, cols);
      }
    }
  }
}

index_t buffer_size(const ProductKernels& k) {
  return round_up(k.mc, k.mr) * k.kc + k.kc * round_up(k.nc, k.nr);
}

}  // namespace

index_t gemm_buffer_size() {
  static const index_t size = [] {
    index_t largest = 0;
    for (const ProductKernels* k : supported_kernels())
      largest = std::max(largest, buffer_size(*k));
    return largest;
  }();
  return size;
}

void gemm_accumulate(index_t m,
                     index_t n,
                     index_t k,
                     bool subtract,
                     StridedView a,
                     StridedView b,
                     double* c,
                     index_t ldc,
                     double* buffer) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  const ProductKernels& kern = active_kernels();
  double* ap = buffer;
  double* bp = buffer + round_up(kern.mc, kern.mr) * kern.kc;
  for (index_t jc = 0; jc < n; jc += kern.nc) {
    const index_t nc = std::min(kern.nc, n - jc);
    for (index_t pc = 0; pc < k; pc += kern.kc) {
      const index_t kc = std::min(kern.kc, k - pc);
      pack_b(kern, kc, nc, b, pc, jc, bp);
      for (index_t ic = 0; ic < m; ic += kern.mc) {
        const index_t mc = std::min(kern.mc, m - ic);
        pack_a(kern, mc, kc, a, ic, pc, subtract, ap);
        macro_kernel(kern, mc, nc, kc, ap, bp, kern.nr * kc, c + ic + jc * ldc, ldc);
      }
    }
  }
}

index_t packed_b_size(index_t k, index_t n) {
  const ProductKernels& kern = active_kernels();
  return round_up(std::max<index_t>(n, 1), kern.nr) * std::max<index_t>(k, 1);
}

void pack_b_whole(index_t k, index_t n, StridedView b, double* bp) {
  if (k > 0 && n > 0) pack_b(active_kernels(), k, n, b, 0, 0, bp);
}

void gemm_accumulate_packed_b(index_t m,
                              index_t n,
                              index_t k,
                              bool subtract,
                              StridedView a,
                              const double* bp,
                              index_t b_rows,
                              index_t p0,
                              double* c,
                              index_t ldc,
                              double* buffer) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  const ProductKernels& kern = active_kernels();
  double* ap = buffer;
  const index_t sliver_stride = kern.nr * b_rows;
  // b is packed already, so each block of a is packed once and used against all of b's
  // columns.
  for (index_t pc = 0; pc < k; pc += kern.kc) {
    const index_t kc = std::min(kern.kc, k - pc);
    for (index_t ic = 0; ic < m; ic += kern.mc) {
      const index_t mc = std::min(kern.mc, m - ic);
      pack_a(kern, mc, kc, a, ic, pc, subtract, ap);
      for (index_t jc = 0; jc < n; jc += kern.nc) {
        const index_t nc = std::min(kern.nc, n - jc);
        const double* b_block = bp + (jc / kern.nr) * sliver_stride + (p0 + pc) * kern.nr;
        macro_kernel(kern, mc, nc, kc, ap, b_block, sliver_stride, c + ic + jc * ldc, ldc);
      }
    }
  }
}

index_t gemm_panel_buffer_size(index_t m) {
  index_t size = 0;
  for (const ProductKernels* k : supported_kernels()) {
    size = std::max(size, round_up(std::max<index_t>(m, 1), k->mr) * k->kc);
  }
  return size;
}

void gemm_accumulate_panel(index_t m,
                           index_t n,
                           index_t k,
                           StridedView a,
                           const double* bp,
                           index_t b_rows,
                           double* c,
                           index_t ldc,
                           double* buffer) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  const ProductKernels& kern = active_kernels();
  const index_t sliver_stride = kern.nr * b_rows;
  for (index_t pc = 0; pc < k; pc += kern.kc) {
    const index_t kc = std::min(kern.kc, k - pc);
    pack_a(kern, m, kc, a, 0, pc, false, buffer);
    macro_kernel(kern, m, n, kc, buffer, bp + pc * kern.nr, sliver_stride, c, ldc);
  }
}

void gemm_accumulate_split(int tasks,
                           bool by_rows,
                           index_t m,
                           index_t n,
                           index_t k,
                           bool subtract,
                           StridedView a,
                           StridedView b,
                           double* c,
                           index_t ldc,
                           double* buffers) {
  const ProductKernels& kern = active_kernels();
  const index_t align = by_rows ? kern.mr : kern.nr;
  const index_t stride = gemm_buffer_size();
  run_tasks(tasks, [&](int t) {
    double* buffer = buffers + t * stride;
    if (by_rows) {
      const index_t r0 = even_bound(m, tasks, t, align), r1 = even_bound(m, tasks, t + 1, align);
      const StridedView part{a.data + r0 * a.row_stride, a.row_stride, a.col_stride};
      gemm_accumulate(r1 - r0, n, k, subtract, part, b, c + r0, ldc, buffer);
    } else {
      const index_t j0 = even_bound(n, tasks, t, align), j1 = even_bound(n, tasks, t + 1, align);
      const StridedView part{b.data + j0 * b.col_stride, b.row_stride, b.col_stride};
      gemm_accumulate(m, j1 - j0, k, subtract, a, part, c + j0 * ldc, ldc, buffer);
    }
  });
}

int useful_tasks(int available, index_t rows, index_t cols, index_t depth) {
  constexpr double kPerTask = 2.0e6;  // about 0.1 ms of work, several times a thread start
  const double multiply_adds =
      static_cast<double>(rows) * static_cast<double>(cols) * static_cast<double>(depth);
  const double worth = std::max(1.0, std::floor(multiply_adds / kPerTask));
  return worth < available ? static_cast<int>(worth) : std::max(available, 1);
}

}  // namespace bem::numerics::detail
