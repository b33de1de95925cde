#include "matrizgeqf.h"

#include <algorithm>

#include "numerics/dense.h"
#include "numerics/gemm.h"
#include "numerics/inverse.h"
#include "numerics/lu.h"
#include "numerics/tasks.h"
#include "parallel.h"
#include "progress.h"

namespace bem {
namespace {

// Rows of g rewritten at one time by one thread.
constexpr index_t kPanelRows = 192;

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

Matrix mtrans(const Problem& p) {
  const Matrix s = mtrans_scalar(p);
  Matrix m(p.ngl, p.ngl, "mtrans");
  for (index_t b = 1; b <= p.npt; ++b) {
    for (index_t a = 1; a <= p.npt; ++a) {
      for (int d = 1; d <= 3; ++d) m(dof(a, d), dof(b, d)) = s(a, b);
    }
  }
  return m;
}

void multiply_by_direction_blocks(index_t npt, const double* minv, double* g, index_t ldg) {
  namespace nd = numerics::detail;
  const index_t n = 3 * npt;
  const index_t panels = (n + kPanelRows - 1) / kPanelRows;
  const int tasks =
      static_cast<int>(std::min<index_t>(panels, nd::useful_tasks(thread_count(), n, n, npt)));
  const index_t panel_size = kPanelRows * n, buffer_size = nd::gemm_buffer_size();
  const auto storage = allocate_reals(tasks * (panel_size + buffer_size), "g mtrans^-1 row panels");
  nd::run_tasks(tasks, [&](int t) {
    double* panel = storage.get() + t * (panel_size + buffer_size);
    double* buffer = panel + panel_size;
    const index_t first = nd::even_bound(panels, tasks, t, 1);
    const index_t last = nd::even_bound(panels, tasks, t + 1, 1);
    for (index_t q = first; q < last; ++q) {
      const index_t r0 = q * kPanelRows, rows = std::min(kPanelRows, n - r0);
      for (index_t j = 0; j < n; ++j) {
        double* col = g + r0 + j * ldg;
        std::copy(col, col + rows, panel + j * rows);
        std::fill(col, col + rows, 0.0);
      }
      for (index_t d = 0; d < 3; ++d) {
        // (i, a) -> panel(i, 3 a + d); (i, b) -> g(r0 + i, 3 b + d).
        const nd::StridedView a{panel + d * rows, 1, 3 * rows};
        nd::gemm_accumulate(rows, npt, npt, false, a, nd::column_major(minv, npt), g + r0 + d * ldg,
                            3 * ldg, buffer);
      }
    }
  });
}

double working_storage_bytes(const Problem& p, int threads, bool h_in_rigidez) {
  const double n = static_cast<double>(p.ngl), npt = static_cast<double>(p.npt);
  const double buffer = static_cast<double>(numerics::detail::gemm_buffer_size());
  const double matrices = (h_in_rigidez ? 2.0 * n * n : 0.0) + npt * npt;
  const double panels = threads * (static_cast<double>(kPanelRows) * n + buffer);
  const double inversion =
      n * (3.0 + static_cast<double>(numerics::detail::kLuBlockColumns)) + threads * buffer;
  const double assembly_rows = threads * 6.0 * n;
  return (matrices + std::max(panels, inversion) + assembly_rows) * sizeof(double);
}

void matrizgeqf_in_place(const Problem& p, double* rigidez) {
  const ThreadTeam team;
  const index_t n = p.ngl;
  {
    Matrix minv = mtrans_scalar(p);
    progress::phase("inversion-1", 1);
    numerics::inverse_in_place(p.npt, minv.data(), p.npt);
    progress::phase("product-1", 1);
    multiply_by_direction_blocks(p.npt, minv.data(), rigidez, n);
  }
  progress::phase("inversion-2", 1);
  numerics::inverse_in_place(n, rigidez, n);
  progress::finish("done");
}

void matrizgeqf(const Problem& p, Matrix& g, Matrix& h, bool h_in_rigidez, double* rigidez) {
  const ThreadTeam team;
  const index_t n = p.ngl;
  {
    Matrix minv = mtrans_scalar(p);
    progress::phase("inversion-1", 1);
    numerics::inverse_in_place(p.npt, minv.data(), p.npt);
    progress::phase("product-1", 1);
    multiply_by_direction_blocks(p.npt, minv.data(), g.data(), n);
  }
  if (h_in_rigidez) {
    progress::phase("inversion-2", 1);
    numerics::inverse_in_place(n, g.data(), n);
    progress::phase("product-2", 1);
    numerics::multiply(n, g.data(), h.data(), rigidez);
    g.release();
    h.release();
  } else {
    h.release();
    std::copy(g.data(), g.data() + n * n, rigidez);
    g.release();
    progress::phase("inversion-2", 1);
    numerics::inverse_in_place(n, rigidez, n);
  }
  progress::finish("done");
}

}  // namespace bem
