#include "tools/bemrun-mpi/distributed_path.h"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bem/matrizgeqf.h"
#include "bem/numerics/errors.h"
#include "bem/platform/platform.h"

namespace bemrun_mpi {

void check_distributed_storage(const ProcessGrid& grid, const bem::Problem& p, bool with_h) {
  const int n = static_cast<int>(p.ngl), npt = static_cast<int>(p.npt);
  // At the peak: g, h, V and M_s^-1 while V is formed; later V, h and R.
  const int padded = static_cast<int>(3 * direction_stride(grid, p.npt));
  const double matrices = (with_h ? 2.0 : 1.0) * held_entries(grid, n, padded) +
                          (with_h ? 1.0 : 0.0) * held_entries(grid, n, n) +
                          held_entries(grid, n, n);
  const double need = (matrices + held_entries(grid, npt, npt)) * sizeof(double);
  MPI_Comm node = MPI_COMM_NULL;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, grid.rank, MPI_INFO_NULL, &node);
  double node_need = 0.0;
  MPI_Allreduce(&need, &node_need, 1, MPI_DOUBLE, MPI_SUM, node);
  int node_processes = 1;
  MPI_Comm_size(node, &node_processes);
  MPI_Comm_free(&node);
  const double available = static_cast<double>(bem::platform::available_memory_bytes());
  const bool fits = !(available > 0.0 && node_need > available);
  stop_unless_all(grid, fits, [&] {
    const double gib = 1024.0 * 1024.0 * 1024.0;
    char text[400];
    std::snprintf(text, sizeof text,
                  "The required storage cannot be allocated: %d points (ngl = %d) need %.1f GiB "
                  "per process, %.1f GiB for the %d processes on the machine of rank %d, but "
                  "only %.1f GiB are available there.",
                  npt, n, need / gib, node_need / gib, node_processes, grid.rank, available / gib);
    bem::numerics::print_condition(bem::numerics::Severity::terminal, bem::kCodeStorage,
                                   "bemrun-mpi", text);
  });
}

void distributed_diagonal_blocks(const bem::Problem& p, double base, bem::LocalBlock held) {
  std::vector<double> sums;
  bem::diagonal_row_sums(p, held, sums);
  // Row sums indexed by the global row, zero where another process row holds the row: the sum
  // over all processes adds each row's partial sums of its own process row.
  const index_t rows = held.rows.count();
  std::vector<double> global(static_cast<std::size_t>(3 * p.ngl), 0.0), total(global.size());
  for (index_t lr = 0; lr < rows; ++lr) {
    for (int d = 0; d < 3; ++d) {
      global[static_cast<std::size_t>(3 * held.rows.global(lr) + d)] =
          sums[static_cast<std::size_t>(3 * lr + d)];
    }
  }
  MPI_Allreduce(global.data(), total.data(), static_cast<int>(global.size()), MPI_DOUBLE, MPI_SUM,
                MPI_COMM_WORLD);
  for (index_t lr = 0; lr < rows; ++lr) {
    for (int d = 0; d < 3; ++d) {
      sums[static_cast<std::size_t>(3 * lr + d)] =
          total[static_cast<std::size_t>(3 * held.rows.global(lr) + d)];
    }
  }
  bem::apply_diagonal_blocks(p, base, sums, held);
}

void fill_mtrans_scalar(const bem::Problem& p, DistributedMatrix& m) {
  const bem::CyclicAxis &rows = m.row_axis(), &cols = m.col_axis();
  for (index_t e = 1; e <= p.nelem; ++e) {
    double me[3][3];
    bem::mtrans_element(p, e, me);
    for (int a = 1; a <= 3; ++a) {
      const index_t r = p.inc(e, a) - 1;
      if (!rows.held(r)) continue;
      for (int b = 1; b <= 3; ++b) {
        const index_t c = p.inc(e, b) - 1;
        if (cols.held(c)) m.data()[cols.local(c) * m.ld() + rows.local(r)] += me[a - 1][b - 1];
      }
    }
  }
}

ResultFigures result_figures(const DistributedMatrix& a,
                             const std::function<index_t(index_t)>& file_row,
                             const std::function<index_t(index_t)>& file_col,
                             const std::vector<std::vector<double>>& vectors,
                             bool row_sums) {
  const auto n = static_cast<std::size_t>(a.rows());
  const index_t mloc = a.row_axis().count(), nloc = a.col_axis().count();
  std::vector<std::size_t> rows(static_cast<std::size_t>(mloc)),
      cols(static_cast<std::size_t>(nloc));
  for (index_t lr = 0; lr < mloc; ++lr) {
    rows[static_cast<std::size_t>(lr)] =
        static_cast<std::size_t>(file_row(a.row_axis().global(lr)));
  }
  for (index_t lc = 0; lc < nloc; ++lc) {
    cols[static_cast<std::size_t>(lc)] =
        static_cast<std::size_t>(file_col(a.col_axis().global(lc)));
  }
  // The partial products, then the partial absolute row sums, in one buffer, so that one
  // reduction adds them all.
  const std::size_t count = vectors.size() + (row_sums ? 1 : 0);
  std::vector<double> held(count * n, 0.0);
  for (std::size_t k = 0; k < vectors.size(); ++k) {
    double* f = held.data() + k * n;
    for (index_t lc = 0; lc < nloc; ++lc) {
      const double u = vectors[k][cols[static_cast<std::size_t>(lc)]];
      if (u == 0.0) continue;
      const double* column = a.data() + lc * a.ld();
      for (index_t lr = 0; lr < mloc; ++lr) f[rows[static_cast<std::size_t>(lr)]] += column[lr] * u;
    }
  }
  if (row_sums) {
    double* sums = held.data() + vectors.size() * n;
    for (index_t lc = 0; lc < nloc; ++lc) {
      const double* column = a.data() + lc * a.ld();
      for (index_t lr = 0; lr < mloc; ++lr) {
        sums[rows[static_cast<std::size_t>(lr)]] += std::abs(column[lr]);
      }
    }
  }
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  std::vector<double> total(rank == 0 ? held.size() : 0);
  MPI_Reduce(held.data(), total.data(), static_cast<int>(held.size()), MPI_DOUBLE, MPI_SUM, 0,
             MPI_COMM_WORLD);
  ResultFigures figures;
  if (rank != 0) return figures;
  for (std::size_t k = 0; k < vectors.size(); ++k) {
    const auto first = total.begin() + static_cast<std::ptrdiff_t>(k * n);
    figures.products.emplace_back(first, first + static_cast<std::ptrdiff_t>(n));
  }
  if (row_sums) {
    for (std::size_t r = 0; r < n; ++r) {
      figures.max_row_sum = std::max(figures.max_row_sum, total[vectors.size() * n + r]);
    }
  }
  return figures;
}

}  // namespace bemrun_mpi
