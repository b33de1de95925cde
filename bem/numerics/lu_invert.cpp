// A^-1 from P A = L U, in place, in the order of LAPACK's dgetri: U^-1 first (by block
// columns left to right; every entry goes through the operations of the unblocked dtrti2 in
// its order, so the block size does not show in the result), then X L = U^-1 for X (by block
// columns right to left), then the row interchanges undone as column interchanges in reverse order.
// The block column steps are cut by rows over the tasks: every row of a block column is
// independent.
#include <algorithm>
#include <atomic>
#include <utility>

#include "../progress.h"
#include "gemm.h"
#include "kernels.h"
#include "lu.h"
#include "tasks.h"

namespace bem::numerics::detail {
namespace {

// y += alpha x through the kernel set in use, so every term is rounded as in the products.
void axpy(index_t n, double alpha, const double* x, double* y) {
  if (n > 0) active_kernels().axpy(n, alpha, x, y);
}

// Rows of a block column handled at one time inside a task (kept in cache), rounded up to
// whole register tiles.
constexpr index_t kRowStep = 64;

index_t row_step() {
  const index_t mr = active_kernels().mr;
  return (kRowStep + mr - 1) / mr * mr;
}

// b(k, c) of a block packed whole by pack_b_whole (b_rows rows).
double packed_entry(const double* bp, index_t b_rows, index_t k, index_t c) {
  const index_t nr = active_kernels().nr;
  return bp[(c / nr) * nr * b_rows + k * nr + c % nr];
}

// Chunks of rows of the inverse of U hold this many sub-steps: the terms beyond a chunk come
// from one product over all its rows.
constexpr index_t kSubStepsPerChunk = 2;

// out(r0:r1, 0:jb) = X(r0:r1, :) b with X the upper triangle of `x` in rows and columns
// [0, j0) and b (j0 x jb) packed whole in bp; each entry is summed over k from its row
// upwards, starting from zero: within each sub-step of `sub` rows by column operations, then
// up to r1 by a product of the sub-step, then beyond r1 by one product of all the rows.
void upper_times_block(const double* x,
                       index_t ldx,
                       index_t r0,
                       index_t r1,
                       index_t sub,
                       index_t j0,
                       const double* bp,
                       index_t jb,
                       double* out,
                       index_t ldout,
                       double* buffer) {
  for (index_t q0 = r0; q0 < r1; q0 += sub) {
    const index_t q1 = std::min(r1, q0 + sub);
    for (index_t c = 0; c < jb; ++c) {
      double* oc = out + c * ldout;
      std::fill(oc + q0, oc + q1, 0.0);
      for (index_t k = q0; k < q1; ++k) {
        axpy(k - q0 + 1, packed_entry(bp, j0, k, c), x + k * ldx + q0, oc + q0);
      }
    }
    gemm_accumulate_packed_b(q1 - q0, jb, r1 - q1, false, column_major(x + q0 + q1 * ldx, ldx), bp,
                             j0, q1, out + q0, ldout, buffer);
  }
  gemm_accumulate_packed_b(r1 - r0, jb, j0 - r1, false, column_major(x + r0 + r1 * ldx, ldx), bp,
                           j0, r1, out + r0, ldout, buffer);
}

// Columns of a block handled by plain column operations before the columns after them are
// brought up to date by one product.
constexpr index_t kColumnStep = 32;

// Rows [r0, r1) (all above the block) of the block columns c = j0 ... j0 + jb - 1, left to
// right: each sum of upper_times_block goes on over k = j0 ... c - 1 with the finished
// columns of the block, then is scaled by -1 / u_cc, as the unblocked inversion does. The
// block's own U is read from `u` (leading dimension ldu, row and column 0 at j0), a copy
// taken before the diagonal block is inverted. Steps of kColumnStep columns take the terms
// of the steps before them through the product first.
void finish_rows_above(double* a,
                       index_t lda,
                       index_t j0,
                       index_t jb,
                       const double* u,
                       index_t ldu,
                       index_t r0,
                       index_t r1,
                       double* buffer) {
  for (index_t c0 = 0; c0 < jb; c0 += kColumnStep) {
    const index_t c1 = std::min(jb, c0 + kColumnStep);
    gemm_accumulate(r1 - r0, c1 - c0, c0, false, column_major(a + r0 + j0 * lda, lda),
                    column_major(u + c0 * ldu, ldu), a + r0 + (j0 + c0) * lda, lda, buffer);
    for (index_t c = c0; c < c1; ++c) {
      double* col = a + (j0 + c) * lda;
      const double* uc = u + c * ldu;
      for (index_t k = c0; k < c; ++k) axpy(r1 - r0, uc[k], a + (j0 + k) * lda + r0, col + r0);
      const double minus_inverse = -(1.0 / uc[c]);
      for (index_t i = r0; i < r1; ++i) col[i] *= minus_inverse;
    }
  }
}

// Inverts the upper triangle of the diagonal block at (j0, j0) in place (LAPACK dtrti2):
// column c becomes -x_cc X(j0:c, j0:c) u(j0:c, c) with x_cc = 1 / u_cc.
void invert_diagonal_block(double* a, index_t lda, index_t j0, index_t jb) {
  for (index_t c = j0; c < j0 + jb; ++c) {
    double* col = a + c * lda;
    col[c] = 1.0 / col[c];
    const double minus_inverse = -col[c];
    for (index_t k = j0; k < c; ++k) {
      const double t = col[k];
      const double* xk = a + k * lda;
      axpy(k - j0, t, xk + j0, col + j0);
      col[k] = t * xk[k];
    }
    for (index_t i = j0; i < c; ++i) col[i] *= minus_inverse;
  }
}

// Block column [j0, j0 + jb) of U^-1, the columns before it already inverted. The rows
// above the block and the diagonal block are independent: the rows take the block's U from a
// copy, so the tasks share out the diagonal block's inversion and chunks of rows as they come
// free (the top rows, which cost most, first).
void invert_upper_block_column(double* a, index_t lda, index_t j0, index_t jb, LuWorkspace& ws) {
  if (j0 == 0) {
    invert_diagonal_block(a, lda, j0, jb);
    return;
  }
  // Both fit the workspace block (lu.h, kLuBlockColumns).
  double* packed = ws.block();                        // U(0:j0, J) as it was
  double* diagonal = packed + packed_b_size(j0, jb);  // U(J, J) as it was, leading dimension jb
  const int tasks = useful_tasks(ws.tasks(), j0 / 2, j0, jb);
  // Packed and copied by slivers of columns shared out among the tasks.
  const index_t nr = active_kernels().nr;
  run_tasks(tasks, [&](int t) {
    const index_t c0 = even_bound(jb, tasks, t, nr), c1 = even_bound(jb, tasks, t + 1, nr);
    if (c0 >= c1) return;
    pack_b_whole(j0, c1 - c0, column_major(a + (j0 + c0) * lda, lda), packed + c0 * j0);
    for (index_t c = c0; c < c1; ++c) {
      const double* col = a + j0 + (j0 + c) * lda;
      std::copy(col, col + c + 1, diagonal + c * jb);
    }
  });
  const index_t sub = row_step(), chunk = kSubStepsPerChunk * sub;
  const index_t chunks = 1 + (j0 + chunk - 1) / chunk;  // the diagonal block, then the rows
  std::atomic<index_t> taken{0};
  run_tasks(tasks, [&](int t) {
    for (index_t c = taken++; c < chunks; c = taken++) {
      if (c == 0) {
        invert_diagonal_block(a, lda, j0, jb);
        continue;
      }
      const index_t r0 = (c - 1) * chunk, r1 = std::min(j0, r0 + chunk);
      upper_times_block(a, lda, r0, r1, sub, j0, packed, jb, a + j0 * lda, lda,
                        ws.product_buffer(t));
      finish_rows_above(a, lda, j0, jb, diagonal, jb, r0, r1, ws.product_buffer(t));
    }
  });
}

// X(:, c) -= X(:, k) l(k, c) for k from n - 1 down to c + 1, for the columns c of the block at
// j0 and rows [r0, r1); w holds the block's multipliers (leading dimension n).
void solve_unit_lower_from_right(index_t n,
                                 double* a,
                                 index_t lda,
                                 index_t j0,
                                 index_t jb,
                                 const double* w,
                                 index_t r0,
                                 index_t r1,
                                 double* buffer) {
  const index_t after = j0 + jb;
  const StridedView x_backwards{a + r0 + (n - 1) * lda, 1, -lda};
  const StridedView w_backwards{w + (n - 1), -1, n};
  gemm_accumulate(r1 - r0, jb, n - after, true, x_backwards, w_backwards, a + r0 + j0 * lda, lda,
                  buffer);
  // Within the block, steps of kColumnStep columns from the right: the terms of the columns
  // after the step through the product (k descending), then plain column operations.
  const index_t step = row_step();
  for (index_t s0 = r0; s0 < r1; s0 += step) {
    const index_t s1 = std::min(r1, s0 + step);
    for (index_t b1 = jb; b1 > 0; b1 -= kColumnStep) {
      const index_t b0 = std::max<index_t>(0, b1 - kColumnStep);
      const StridedView x_after{a + s0 + (j0 + jb - 1) * lda, 1, -lda};
      const StridedView w_after{w + (j0 + jb - 1) + b0 * n, -1, n};
      gemm_accumulate(s1 - s0, b1 - b0, jb - b1, true, x_after, w_after, a + s0 + (j0 + b0) * lda,
                      lda, buffer);
      for (index_t c = b1 - 1; c >= b0; --c) {
        double* xc = a + (j0 + c) * lda;
        for (index_t k = b1 - 1; k > c; --k) {
          const double l = w[j0 + k + c * n];
          axpy(s1 - s0, -l, a + (j0 + k) * lda + s0, xc + s0);
        }
      }
    }
  }
}

// Block column [j0, j0 + jb) of X with X L = U^-1, the columns after it already done.
void multiply_by_lower_inverse(
    index_t n, double* a, index_t lda, index_t j0, index_t jb, LuWorkspace& ws) {
  double* w = ws.block();
  const int tasks = useful_tasks(ws.tasks(), n, n - j0, jb);
  run_tasks(tasks, [&](int t) {
    for (index_t c = even_bound(jb, tasks, t, 1); c < even_bound(jb, tasks, t + 1, 1); ++c) {
      double* col = a + (j0 + c) * lda;
      for (index_t i = j0 + c + 1; i < n; ++i) {
        w[i + c * n] = col[i];
        col[i] = 0.0;
      }
    }
  });
  run_tasks(tasks, [&](int t) {
    const index_t r0 = even_bound(n, tasks, t, 4), r1 = even_bound(n, tasks, t + 1, 4);
    if (r0 < r1) solve_unit_lower_from_right(n, a, lda, j0, jb, w, r0, r1, ws.product_buffer(t));
  });
}

void undo_interchanges(index_t n, double* a, index_t lda, const index_t* pivots, LuWorkspace& ws) {
  const int tasks = useful_tasks(ws.tasks(), n, n, 1);
  run_tasks(tasks, [&](int t) {
    const index_t r0 = even_bound(n, tasks, t, 4), r1 = even_bound(n, tasks, t + 1, 4);
    for (index_t k = n - 1; k >= 0; --k) {
      if (pivots[k] == k) continue;
      double* ck = a + k * lda;
      double* cp = a + pivots[k] * lda;
      for (index_t i = r0; i < r1; ++i) std::swap(ck[i], cp[i]);
    }
  });
}

}  // namespace

void lu_invert(index_t n, double* lu, index_t lda, const index_t* pivots, LuWorkspace& ws) {
  for (index_t j0 = 0; j0 < n; j0 += kLuBlock) {
    const index_t jb = std::min(kLuBlock, n - j0);
    invert_upper_block_column(lu, lda, j0, jb, ws);
    progress::advance(upper_inverse_work(j0, j0 + jb));
  }
  for (index_t j0 = (n - 1) / kLuBlock * kLuBlock; j0 >= 0; j0 -= kLuBlock) {
    const index_t jb = std::min(kLuBlock, n - j0);
    multiply_by_lower_inverse(n, lu, lda, j0, jb, ws);
    progress::advance(lower_solve_work(n, j0, j0 + jb));
  }
  undo_interchanges(n, lu, lda, pivots, ws);
}

}  // namespace bem::numerics::detail
