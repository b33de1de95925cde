#include "matrizgeqf.h"

#include <algorithm>

#include "calculo.h"
#include "numerics/gemm.h"
#include "numerics/inverse.h"
#include "numerics/lu.h"
#include "numerics/tasks.h"
#include "parallel.h"
#include "progress.h"

namespace bem {
namespace {

// Rows of the matrix rewritten together. All tasks share a panel, each computing its own
// columns, so each part of the packed right-hand matrix is read once for this many rows.
constexpr index_t kPanelRows = 384;

}  // namespace

void mtrans_element(const Problem& p, index_t e, double me[3][3]) {
  const double two_thirds = 2.0 / 3.0, sixth = 1.0 / 6.0;
  const double L[3][3] = {
      {two_thirds, sixth, sixth}, {sixth, two_thirds, sixth}, {sixth, sixth, two_thirds}};
  const double w = 1.0 / 6.0;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) me[a][b] = 0.0;
  }
  for (int k = 0; k < 3; ++k) {
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) me[a][b] += w * L[k][b] * L[k][a];
    }
  }
  const double jacobian = p.area(e, 1) * 2.0;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) me[a][b] *= jacobian;
  }
}

Matrix mtrans_scalar(const Problem& p) {
  Matrix m(p.npt, p.npt, "mtrans");
  for (index_t e = 1; e <= p.nelem; ++e) {
    double me[3][3];
    mtrans_element(p, e, me);
    for (int a = 1; a <= 3; ++a) {
      for (int b = 1; b <= 3; ++b) m(p.inc(e, a), p.inc(e, b)) += me[a - 1][b - 1];
    }
  }
  return m;
}

namespace {

namespace nd = numerics::detail;

// b (k x n, leading dimension k) packed for the product in its own storage, with the columns
// past the last whole sliver in a buffer of their own.
struct PackedInPlace {
  const double* whole;
  index_t width;  // columns of a sliver
  index_t whole_columns;
  std::unique_ptr<double[]> tail;
};

PackedInPlace pack_in_place(index_t k, index_t n, double* b) {
  const index_t sliver = nd::packed_b_size(k, 1), width = sliver / std::max<index_t>(k, 1);
  const index_t slivers = n / width;
  PackedInPlace packed{b, width, slivers * width, allocate_reals(sliver, "packed columns")};
  // Each sliver of whole width replaces its own columns (through a copy of them), the last
  // columns go to the tail: all disjoint, so the tasks share the slivers out.
  const int tasks = static_cast<int>(
      std::min<index_t>(std::max<index_t>(slivers, 1), nd::useful_tasks(thread_count(), k, n, 1)));
  const auto temps = allocate_reals(tasks * sliver, "packed columns");
  nd::run_tasks(tasks, [&](int t) {
    double* temp = temps.get() + t * sliver;
    for (index_t s = nd::even_bound(slivers, tasks, t, 1);
         s < nd::even_bound(slivers, tasks, t + 1, 1); ++s) {
      double* columns = b + s * width * k;
      std::copy(columns, columns + width * k, temp);
      nd::pack_b_whole(k, width, nd::column_major(temp, k), columns);
    }
    if (t == 0 && packed.whole_columns < n) {
      nd::pack_b_whole(k, n - packed.whole_columns,
                       nd::column_major(b + packed.whole_columns * k, k), packed.tail.get());
    }
  });
  return packed;
}

// c(0:rows, j0:j1) += a(0:rows, 0:k) b(0:k, j0:j1) for b packed by pack_in_place; j0 is a
// multiple of the sliver width and c's columns have stride ldc.
void accumulate_packed(index_t rows,
                       index_t j0,
                       index_t j1,
                       index_t k,
                       nd::StridedView a,
                       const PackedInPlace& b,
                       double* c,
                       index_t ldc,
                       double* buffer) {
  const index_t whole_end = std::min(j1, b.whole_columns);
  if (j0 < whole_end) {
    nd::gemm_accumulate_panel(rows, whole_end - j0, k, a, b.whole + j0 * k, k, c + j0 * ldc, ldc,
                              buffer);
  }
  if (j1 > b.whole_columns) {
    nd::gemm_accumulate_panel(rows, j1 - b.whole_columns, k, a, b.tail.get(), k,
                              c + b.whole_columns * ldc, ldc, buffer);
  }
}

// Rewrites the n rows of a (n columns, leading dimension lda) a panel at a time: the tasks
// move rows [r0, r0 + rows) into the shared panel (leading dimension rows) and zero them in a,
// then body(r0, rows, panel, j0, j1, buffer) computes the new rows' part that depends on
// columns [j0, j1) of the packed right-hand matrix (`columns` columns, slivers of `width`):
// each task has its own range, cut at whole slivers. The progress phase advances by
// `row_work` for each row rewritten, panel by panel.
template <typename Body>
void by_row_panels(double* a,
                   index_t lda,
                   index_t n,
                   index_t columns,
                   index_t width,
                   index_t depth,
                   std::int64_t row_work,
                   const char* what,
                   const Body& body) {
  const index_t slivers = (columns + width - 1) / width;
  const int tasks = static_cast<int>(
      std::min<index_t>(slivers, nd::useful_tasks(thread_count(), n, columns, depth)));
  const index_t panel_rows = std::min(kPanelRows, n);
  const index_t buffer_size = nd::gemm_panel_buffer_size(panel_rows);
  const auto storage = allocate_reals(panel_rows * n + tasks * buffer_size, what);
  double* panel = storage.get();
  for (index_t r0 = 0; r0 < n; r0 += panel_rows) {
    const index_t rows = std::min(panel_rows, n - r0);
    nd::run_tasks(tasks, [&](int t) {
      for (index_t j = nd::even_bound(n, tasks, t, 1); j < nd::even_bound(n, tasks, t + 1, 1);
           ++j) {
        double* col = a + r0 + j * lda;
        std::copy(col, col + rows, panel + j * rows);
        std::fill(col, col + rows, 0.0);
      }
    });
    nd::run_tasks(tasks, [&](int t) {
      body(r0, rows, static_cast<const double*>(panel), nd::even_bound(columns, tasks, t, width),
           nd::even_bound(columns, tasks, t + 1, width),
           storage.get() + panel_rows * n + t * buffer_size);
    });
    progress::advance(rows * row_work);
  }
}

}  // namespace

std::int64_t product_work(index_t n) {
  return static_cast<std::int64_t>(n) * n * n;
}

std::int64_t direction_blocks_work(index_t npt) {
  return static_cast<std::int64_t>(3 * npt) * (3 * npt) * npt;
}

void multiply_in_place(index_t n, double* a, double* b) {
  const PackedInPlace packed = pack_in_place(n, n, b);
  by_row_panels(
      a, n, n, n, packed.width, n, product_work(n) / n, "rigidez row panels",
      [&](index_t r0, index_t rows, const double* panel, index_t j0, index_t j1, double* buffer) {
        accumulate_packed(rows, j0, j1, n, nd::column_major(panel, rows), packed, a + r0, n,
                          buffer);
      });
}

void multiply_by_direction_blocks(index_t npt, double* minv, double* g, index_t ldg) {
  const index_t n = 3 * npt;
  const PackedInPlace packed = pack_in_place(npt, npt, minv);
  by_row_panels(
      g, ldg, n, npt, packed.width, npt, direction_blocks_work(npt) / n, "g mtrans^-1 row panels",
      [&](index_t r0, index_t rows, const double* panel, index_t j0, index_t j1, double* buffer) {
        for (index_t d = 0; d < 3; ++d) {
          // (i, a) -> panel(i, 3 a + d); (i, b) -> g(r0 + i, 3 b + d).
          const nd::StridedView view{panel + d * rows, 1, 3 * rows};
          accumulate_packed(rows, j0, j1, npt, view, packed, g + r0 + d * ldg, 3 * ldg, buffer);
        }
      });
}

double working_storage_bytes(const Problem& p, int threads, bool h_in_rigidez) {
  const double n = static_cast<double>(p.ngl), npt = static_cast<double>(p.npt);
  const double buffer = static_cast<double>(nd::gemm_buffer_size());
  const double sliver = static_cast<double>(nd::packed_b_size(p.ngl, 1));
  // g is assembled into rigidez; h, when the result holds it, is a matrix of its own.
  const double h = h_in_rigidez ? n * n : 0.0;
  const double panel_buffer = static_cast<double>(nd::gemm_panel_buffer_size(kPanelRows));
  // The packing temporaries (one sliver a task) are freed before the shared panel is taken.
  const double panels = std::min(static_cast<double>(kPanelRows), n) * n +
                        threads * std::max(panel_buffer, sliver) + sliver;
  const double first_product = npt * npt + panels;
  const double inversion = n * (3.0 + static_cast<double>(nd::kLuBlockColumns)) + threads * buffer;
  const double assembly_rows = threads * 6.0 * static_cast<double>(kRowGroupPoints) * n;
  return (h + std::max({first_product, inversion, assembly_rows})) * sizeof(double);
}

void matrizgeqf_in_place(const Problem& p, double* rigidez, Matrix* h) {
  const ThreadTeam team;
  const index_t n = p.ngl;
  {
    Matrix minv = mtrans_scalar(p);
    progress::phase("inversion-1", numerics::inverse_work(p.npt));
    numerics::inverse_in_place(p.npt, minv.data(), p.npt);
    progress::phase("product-1", direction_blocks_work(p.npt));
    multiply_by_direction_blocks(p.npt, minv.data(), rigidez, n);
  }
  progress::phase("inversion-2", numerics::inverse_work(n));
  numerics::inverse_in_place(n, rigidez, n);
  if (h != nullptr) {
    progress::phase("product-2", product_work(n));
    multiply_in_place(n, rigidez, h->data());
    h->release();
  }
  progress::finish("done");
}

}  // namespace bem
