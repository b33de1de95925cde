#include "tools/bemrun-mpi/distributed_matrix.h"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bem/numerics/inverse.h"
#include "bem/numerics/lu.h"
#include "tools/bemrun-mpi/scalapack.h"

namespace bemrun_mpi {
namespace {

bem::CyclicAxis axis(int n, int procs, int me) {
  return bem::CyclicAxis{n, kBlock, procs, me};
}

// Row scales 1 / max_j |a_ij| of every row (1 when the maximum is not above the smallest
// normalised double), known to every process.
std::vector<double> row_scales(DistributedMatrix& a) {
  const bem::CyclicAxis& rows = a.row_axis();
  const index_t mloc = rows.count(), nloc = a.col_axis().count();
  std::vector<double> held(static_cast<std::size_t>(a.rows()), 0.0);
  for (index_t lc = 0; lc < nloc; ++lc) {
    const double* col = a.data() + lc * a.ld();
    for (index_t lr = 0; lr < mloc; ++lr) {
      double& m = held[static_cast<std::size_t>(rows.global(lr))];
      m = std::max(m, std::abs(col[lr]));
    }
  }
  std::vector<double> scale(held.size());
  MPI_Allreduce(held.data(), scale.data(), a.rows(), MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  for (double& s : scale) s = s > bem::numerics::detail::kSmallestNormal ? 1.0 / s : 1.0;
  return scale;
}

// Scales the held rows (by_rows) or columns of a by the global vector s.
void scale(DistributedMatrix& a, const std::vector<double>& s, bool by_rows) {
  const index_t mloc = a.row_axis().count(), nloc = a.col_axis().count();
  for (index_t lc = 0; lc < nloc; ++lc) {
    double* col = a.data() + lc * a.ld();
    const double sc = by_rows ? 1.0 : s[static_cast<std::size_t>(a.col_axis().global(lc))];
    for (index_t lr = 0; lr < mloc; ++lr) {
      col[lr] *= by_rows ? s[static_cast<std::size_t>(a.row_axis().global(lr))] : sc;
    }
  }
}

// True when a held diagonal entry of the factors is not above the smallest normalised double:
// the core counts such a pivot as zero.
bool small_pivot_held(const DistributedMatrix& a) {
  const index_t n = std::min(a.rows(), a.cols());
  for (index_t k = 0; k < n; ++k) {
    if (!a.row_axis().held(k) || !a.col_axis().held(k)) continue;
    const double u = a.data()[a.col_axis().local(k) * a.ld() + a.row_axis().local(k)];
    if (!(std::abs(u) > bem::numerics::detail::kSmallestNormal)) return true;
  }
  return false;
}

}  // namespace

DistributedMatrix::DistributedMatrix(const ProcessGrid& grid, int m, int n, const char* what)
    : m_(m), n_(n), rows_(axis(m, grid.nprow, grid.myrow)), cols_(axis(n, grid.npcol, grid.mycol)) {
  ld_ = std::max<index_t>(1, rows_.count());
  data_ = bem::allocate_reals(std::max<index_t>(1, ld_ * cols_.count()), what);
  const int zero = 0, lld = static_cast<int>(ld_), nb = kBlock;
  int info = 0;
  descinit_(desc_, &m_, &n_, &nb, &nb, &zero, &zero, &grid.context, &lld, &info);
  if (info != 0) abort_job(grid, std::string("descinit failed for ") + what);
}

bem::LocalBlock DistributedMatrix::block(bem::DofOrder column_order, index_t stride) {
  return bem::LocalBlock{data_.get(), ld_, rows_, cols_, column_order, stride};
}

index_t direction_stride(const ProcessGrid& grid, index_t npt) {
  const index_t cycle = static_cast<index_t>(kBlock) * grid.npcol;
  return (npt + cycle - 1) / cycle * cycle;
}

double held_entries(const ProcessGrid& grid, int m, int n) {
  return static_cast<double>(axis(m, grid.nprow, grid.myrow).count()) *
         static_cast<double>(axis(n, grid.npcol, grid.mycol).count());
}

ScaledFactors factor_scaled(const ProcessGrid& grid, DistributedMatrix& a) {
  const int n = a.rows(), one = 1;
  ScaledFactors f;
  const double start = MPI_Wtime();
  f.scales = row_scales(a);
  scale(a, f.scales, true);
  f.scaling_seconds = MPI_Wtime() - start;
  std::vector<double> norm_work(static_cast<std::size_t>(a.col_axis().count() + kBlock));
  f.anorm = pdlange_("1", &n, &n, a.data(), &one, &one, a.desc(), norm_work.data());
  f.pivots.assign(static_cast<std::size_t>(a.row_axis().count() + kBlock), 0);
  int info = 0;
  pdgetrf_(&n, &n, a.data(), &one, &one, a.desc(), f.pivots.data(), &info);
  stop_unless_all(grid, info == 0 && !small_pivot_held(a), [] { bem::numerics::stop_singular(); });
  return f;
}

Inversion invert_scaled(const ProcessGrid& grid, DistributedMatrix& a) {
  const int n = a.rows(), one = 1;
  Inversion result;
  const double start = MPI_Wtime();
  ScaledFactors f = factor_scaled(grid, a);
  const std::vector<double>& d = f.scales;
  std::vector<int>& pivots = f.pivots;
  const double anorm = f.anorm;
  int info = 0;

  double rcond = 0.0, work_size = 0.0;
  int iwork_size = 0, query = -1;
  pdgecon_("1", &n, a.data(), &one, &one, a.desc(), &anorm, &rcond, &work_size, &query, &iwork_size,
           &query, &info);
  int lwork = static_cast<int>(work_size) + 1, liwork = std::max(1, iwork_size);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  pdgecon_("1", &n, a.data(), &one, &one, a.desc(), &anorm, &rcond, work.data(), &lwork,
           iwork.data(), &liwork, &info);

  pdgetri_(&n, a.data(), &one, &one, a.desc(), pivots.data(), &work_size, &query, &iwork_size,
           &query, &info);
  lwork = static_cast<int>(work_size) + 1;
  liwork = std::max(1, iwork_size);
  work.assign(static_cast<std::size_t>(lwork), 0.0);
  iwork.assign(static_cast<std::size_t>(liwork), 0);
  pdgetri_(&n, a.data(), &one, &one, a.desc(), pivots.data(), work.data(), &lwork, iwork.data(),
           &liwork, &info);
  stop_unless_all(grid, info == 0, [] { bem::numerics::stop_singular(); });
  const double unscale = MPI_Wtime();
  scale(a, d, false);
  result.scaling_seconds = f.scaling_seconds + MPI_Wtime() - unscale;
  result.seconds = MPI_Wtime() - start;
  result.rcond = rcond;
  if (grid.root()) bem::numerics::warn_if_ill_conditioned(rcond);
  return result;
}

void multiply(int n,
              int k,
              const DistributedMatrix& a,
              int ja,
              const DistributedMatrix& b,
              int jb,
              DistributedMatrix& c,
              int jc) {
  const int m = a.rows(), one = 1;
  const double alpha = 1.0, beta = 0.0;
  pdgemm_("N", "N", &m, &n, &k, &alpha, a.data(), &one, &ja, a.desc(), b.data(), &one, &jb,
          b.desc(), &beta, c.data(), &one, &jc, c.desc());
}

}  // namespace bemrun_mpi
