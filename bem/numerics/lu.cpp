#include "lu.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <utility>

#include "../progress.h"
#include "gemm.h"
#include "kernels.h"
#include "tasks.h"

namespace bem::numerics::detail {
namespace {

// Panel columns factored by plain elimination at the bottom of the recursion.
constexpr index_t kLeafColumns = 8;

template <typename T>
bool obtain_array(std::unique_ptr<T[]>& p, index_t count) {
  p.reset(new (std::nothrow) T[static_cast<std::size_t>(std::max<index_t>(count, 1))]);
  return p != nullptr;
}

// s_i = 1 / max_j |a_ij|, or 1 when that maximum is below the smallest normalised double.
// Rows [r0, r1).
void compute_row_scales(
    index_t n, const double* a, index_t lda, double* scales, index_t r0, index_t r1) {
  std::fill(scales + r0, scales + r1, 0.0);
  for (index_t j = 0; j < n; ++j) {
    const double* col = a + j * lda;
    for (index_t i = r0; i < r1; ++i) scales[i] = std::max(scales[i], std::abs(col[i]));
  }
  for (index_t i = r0; i < r1; ++i) scales[i] = scales[i] < kSmallestNormal ? 1.0 : 1.0 / scales[i];
}

// Applies the interchanges pivots[k_begin], ..., pivots[k_end - 1], in this order, to the
// rows of columns [c_begin, c_end).
void interchange_rows(double* a,
                      index_t lda,
                      const index_t* pivots,
                      index_t k_begin,
                      index_t k_end,
                      index_t c_begin,
                      index_t c_end) {
  for (index_t j = c_begin; j < c_end; ++j) {
    double* col = a + j * lda;
    for (index_t k = k_begin; k < k_end; ++k) {
      if (pivots[k] != k) std::swap(col[k], col[pivots[k]]);
    }
  }
}

// First row p >= k maximising scales[p] |col[p]|.
index_t select_pivot(index_t n, const double* col, const double* scales, index_t k) {
  index_t p = k;
  double best = scales[k] * std::abs(col[k]);
  for (index_t i = k + 1; i < n; ++i) {
    const double v = scales[i] * std::abs(col[i]);
    if (v > best) {
      best = v;
      p = i;
    }
  }
  return p;
}

// y -= u x is y += (-u) x: negation is exact, so this is the same rounding either way.
void axpy(index_t n, double alpha, const double* x, double* y) {
  if (n > 0) active_kernels().axpy(n, alpha, x, y);
}

// Plain right-looking elimination of columns [c0, c0 + w), rows [c0, n).
index_t factor_leaf(
    index_t n, double* a, index_t lda, index_t c0, index_t w, index_t* pivots, double* scales) {
  index_t singular = 0;
  for (index_t k = c0; k < c0 + w; ++k) {
    double* col = a + k * lda;
    const index_t p = select_pivot(n, col, scales, k);
    pivots[k] = p;
    if (p != k) {
      for (index_t j = c0; j < c0 + w; ++j) std::swap(a[k + j * lda], a[p + j * lda]);
      std::swap(scales[k], scales[p]);
    }
    const double pivot = col[k];
    if (std::abs(pivot) <= kSmallestNormal) {
      ++singular;
      std::fill(col + k + 1, col + n, 0.0);
      continue;
    }
    for (index_t i = k + 1; i < n; ++i) col[i] /= pivot;
    for (index_t j = k + 1; j < c0 + w; ++j) {
      double* cj = a + j * lda;
      axpy(n - k - 1, -cj[k], col + k + 1, cj + k + 1);
    }
  }
  return singular;
}

// Rows of the unit lower triangle solved by plain elimination before the rows below them are
// brought up to date by one product.
constexpr index_t kSolveStep = 32;

// Rows [k0, k0 + kb) of columns [j_begin, j_end): B = L11^-1 B with L11 the unit lower
// triangle at (k0, k0). Steps of kSolveStep rows: each step is eliminated column by column
// with k ascending, then the rows below it receive its terms through the product; every entry
// still takes its terms in ascending k.
void solve_unit_lower(double* a,
                      index_t lda,
                      index_t k0,
                      index_t kb,
                      index_t j_begin,
                      index_t j_end,
                      double* buffer) {
  const index_t end = k0 + kb;
  for (index_t s0 = k0; s0 < end; s0 += kSolveStep) {
    const index_t s1 = std::min(end, s0 + kSolveStep);
    for (index_t j = j_begin; j < j_end; ++j) {
      double* col = a + j * lda;
      for (index_t k = s0; k < s1; ++k) axpy(s1 - k - 1, -col[k], a + k * lda + k + 1, col + k + 1);
    }
    gemm_accumulate(end - s1, j_end - j_begin, s1 - s0, true, column_major(a + s1 + s0 * lda, lda),
                    column_major(a + s0 + j_begin * lda, lda), a + s1 + j_begin * lda, lda, buffer);
  }
}

// Recursive factorisation of the panel of columns [c0, c0 + w) (Toledo, "Locality of
// reference in LU decomposition with partial pivoting", SIAM J. Matrix Anal. Appl. 18, 1997),
// rows [c0, n). Interchanges reach only the panel's columns.
index_t factor_panel(index_t n,
                     double* a,
                     index_t lda,
                     index_t c0,
                     index_t w,
                     index_t* pivots,
                     int available,
                     LuWorkspace& ws) {
  if (w <= kLeafColumns) return factor_leaf(n, a, lda, c0, w, pivots, ws.scales());
  const index_t h = w / 2, c1 = c0 + h, c2 = c0 + w;
  index_t singular = factor_panel(n, a, lda, c0, h, pivots, available, ws);
  interchange_rows(a, lda, pivots, c0, c1, c1, c2);
  solve_unit_lower(a, lda, c0, h, c1, c2, ws.product_buffer(0));
  const index_t m = n - c1;
  const int tasks = useful_tasks(available, m, c2 - c1, h);
  gemm_accumulate_split(tasks, true, m, c2 - c1, h, true, column_major(a + c1 + c0 * lda, lda),
                        column_major(a + c0 + c1 * lda, lda), a + c1 + c1 * lda, lda,
                        ws.product_buffer(0));
  singular += factor_panel(n, a, lda, c1, w - h, pivots, available, ws);
  interchange_rows(a, lda, pivots, c1, c2, c0, c1);
  return singular;
}

// Columns [j_begin, j_end) (all after the panel at k0) brought up to date with that panel:
// its interchanges, U12 = L11^-1 A12 and A22 -= L21 U12.
void update_columns(index_t n,
                    double* a,
                    index_t lda,
                    index_t k0,
                    index_t kb,
                    const index_t* pivots,
                    index_t j_begin,
                    index_t j_end,
                    double* buffer) {
  const index_t j_first = k0 + kb;
  if (j_begin >= j_end) return;
  interchange_rows(a, lda, pivots, k0, j_first, j_begin, j_end);
  solve_unit_lower(a, lda, k0, kb, j_begin, j_end, buffer);
  gemm_accumulate(n - j_first, j_end - j_begin, kb, true, column_major(a + j_first + k0 * lda, lda),
                  column_major(a + k0 + j_begin * lda, lda), a + j_first + j_begin * lda, lda,
                  buffer);
}

// Columns of one panel of the factorisation: wide panels mean few passes over the trailing
// matrix, each with a deep product.
constexpr index_t kFactorBlock = 256;

// Columns of trailing update taken at a time by a task that has finished its other work.
constexpr index_t kUpdateChunk = 256;

}  // namespace

bool LuWorkspace::obtain(index_t n, int tasks) {
  n_ = n;
  tasks_ = std::max(tasks, 1);
  return obtain_array(pivots_, n) && obtain_array(scales_, n) && obtain_array(vector_, n) &&
         obtain_array(block_, n * kLuBlockColumns) &&
         obtain_array(product_buffers_, tasks_ * gemm_buffer_size());
}

std::int64_t factor_work(index_t n, index_t c0, index_t c1) {
  std::int64_t work = 0;
  for (index_t k = c0; k < c1; ++k) work += static_cast<std::int64_t>(n - k) * (n - k);
  return work;
}

std::int64_t upper_inverse_work(index_t c0, index_t c1) {
  std::int64_t work = 0;
  for (index_t c = c0; c < c1; ++c) work += static_cast<std::int64_t>(c + 1) * (c + 2) / 2;
  return work;
}

std::int64_t lower_solve_work(index_t n, index_t c0, index_t c1) {
  std::int64_t work = 0;
  for (index_t c = c0; c < c1; ++c) work += static_cast<std::int64_t>(n) * (n - c);
  return work;
}

double* LuWorkspace::product_buffer(int task) {
  return product_buffers_.get() + task * gemm_buffer_size();
}

// Right-looking blocked factorisation with a look-ahead of one panel: after the panel at k0,
// the next block column is brought up to date first; then one task factors it while all tasks
// share the rest of the trailing update in chunks of columns. Each entry still receives its
// terms in ascending k, so neither the schedule nor the task count shows in the result.
index_t lu_factor(index_t n, double* a, index_t lda, index_t* pivots, LuWorkspace& ws) {
  const int available = ws.tasks();
  const int scale_tasks = useful_tasks(available, n, n, 1);
  run_tasks(scale_tasks, [&](int t) {
    compute_row_scales(n, a, lda, ws.scales(), even_bound(n, scale_tasks, t, 8),
                       even_bound(n, scale_tasks, t + 1, 8));
  });
  index_t singular = factor_panel(n, a, lda, 0, std::min(kFactorBlock, n), pivots, available, ws);
  for (index_t k0 = 0; k0 < n; k0 += kFactorBlock) {
    const index_t kb = std::min(kFactorBlock, n - k0), next = k0 + kb;
    if (next < n) {
      const index_t nb = std::min(kFactorBlock, n - next), rest = next + nb;
      const int first = useful_tasks(available, n - next + kb, nb, kb);
      run_tasks(first, [&](int t) {
        update_columns(n, a, lda, k0, kb, pivots, next + even_bound(nb, first, t, 4),
                       next + even_bound(nb, first, t + 1, 4), ws.product_buffer(t));
      });
      // Shared work: the chunks of the trailing update, then the panel's interchanges on the
      // columns before it (all disjoint from the next panel and from each other).
      const index_t update_chunks = (n - rest + kUpdateChunk - 1) / kUpdateChunk;
      const index_t chunks = update_chunks + (k0 + kUpdateChunk - 1) / kUpdateChunk;
      const int tasks = useful_tasks(available, n - next + kb, n - next, kb);
      std::atomic<index_t> taken{0};
      index_t next_singular = 0;
      run_tasks(tasks, [&](int t) {
        if (t == 0) next_singular = factor_panel(n, a, lda, next, nb, pivots, 1, ws);
        for (index_t c = taken++; c < chunks; c = taken++) {
          if (c < update_chunks) {
            const index_t j_begin = rest + c * kUpdateChunk;
            update_columns(n, a, lda, k0, kb, pivots, j_begin, std::min(n, j_begin + kUpdateChunk),
                           ws.product_buffer(t));
          } else {
            const index_t j_begin = (c - update_chunks) * kUpdateChunk;
            interchange_rows(a, lda, pivots, k0, next, j_begin,
                             std::min(k0, j_begin + kUpdateChunk));
          }
        }
      });
      singular += next_singular;
    } else {
      const int tasks = useful_tasks(available, kb, k0, 1);
      run_tasks(tasks, [&](int t) {
        interchange_rows(a, lda, pivots, k0, next, even_bound(k0, tasks, t, 1),
                         even_bound(k0, tasks, t + 1, 1));
      });
    }
    progress::advance(factor_work(n, k0, next));  // the panel at k0 and its whole update
  }
  return singular;
}

}  // namespace bem::numerics::detail
