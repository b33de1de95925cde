// The element path on all processes of the job, for a library described by its traits:
// g and h assembled in the block-cyclic layout, then
//   M_s^-1                     order npt, inverted distributed
//   V = g (M_s^-1 (x) I3)      g's columns held direction by direction, three products
//   V^-1, R = V^-1 h           (R = V^-1 without h)
// and R written as rigidez. With the columns of g in the direction-major order of Q
// (g Q = [g_1 g_2 g_3]), g (M_s^-1 (x) I3) = V Q^T, so rigidez = (V Q^T)^-1 h = Q V^-1 h: the
// rows of R come out direction by direction and are put back in the point order as they are
// written. h is held direction-major too (R's columns are put back alike), so that g and h
// need the same elements on each process; the directions start at a padded stride, which
// gives a point's three columns to one process column.
#ifndef VELDRA_HOSTLIB_MPI_DISTRIBUTED_PATH_H
#define VELDRA_HOSTLIB_MPI_DISTRIBUTED_PATH_H

#include <filesystem>
#include <functional>
#include <vector>

#include "bem/distributed_assembly.h"
#include "bem/driver.h"
#include "hostlib/library_registry.h"
#include "hostlib/mesh_arguments.h"
#include "hostlib/model_file.h"
#include "hostlib/options.h"
#include "tools/bemrun-mpi/distributed_matrix.h"
#include "tools/bemrun-mpi/parallel_npy.h"
#include "tools/bemrun-mpi/progress.h"

namespace bemrun_mpi {

// The core's problem for the mesh and options, set up as a library call sets it up; rank 0
// sets up first, so a bad mesh is reported once. Returns the base of the diagonal rule.
template <class Traits>
double load_checked_problem(const ProcessGrid& grid,
                            const hostlib::Mesh& mesh,
                            const hostlib::Options& options,
                            bem::Problem& p) {
  double base = 0.0;
  rank0_first(grid, [&] {
    const hostlib::MeshArguments arguments(mesh, options, hostlib::library_of<Traits>(), nullptr);
    base = bem::set_up_problem<Traits>(arguments.get(), p);
  });
  return base;
}

// Checks that the matrices fit in the memory each machine can still give, counting every
// process of the machine; ends the job with the core's storage message otherwise.
void check_distributed_storage(const ProcessGrid& grid, const bem::Problem& p, bool with_h);

// Adds the rigid-body rule to the held diagonal blocks of h (opcao 1 and 3): row sums over the
// held columns, summed over all processes, then the diagonal entries.
void distributed_diagonal_blocks(const bem::Problem& p, double base, bem::LocalBlock h);

// M_s, the held entries, summed element by element as the core sums them.
void fill_mtrans_scalar(const bem::Problem& p, DistributedMatrix& m);

// Row or column of rigidez (0-based) of row or column r in direction-major order.
inline index_t point_major_index(index_t npt, index_t r) {
  return 3 * (r % npt) + r / npt;
}

// Figures of a distributed result R that need only products with it.
struct ResultFigures {
  std::vector<std::vector<double>> products;  // R u for each u asked for
  double max_row_sum = 0.0;                   // max over rows of sum |R(r, c)|, when asked for
};

// Collective. R u for each u of `vectors` (n values each, in the file's order), where entry
// (file_row(r), file_col(c)) of R is entry (r, c) of `a`, and with `row_sums` the largest
// absolute row sum: each process works on its held entries and the sums are added on rank 0,
// which gets the figures (the others get none).
ResultFigures result_figures(const DistributedMatrix& a,
                             const std::function<index_t(index_t)>& file_row,
                             const std::function<index_t(index_t)>& file_col,
                             const std::vector<std::vector<double>>& vectors,
                             bool row_sums);

// Computes rigidez, writes it to the new file `temporary` (rank 0's value counts; the caller
// puts it in place as `output`, the name the messages use; nothing is written when `output` is
// empty) and returns on rank 0 its figures (result_figures) for `vectors` (ngl values each) and
// `row_sums`.
template <class Traits>
ResultFigures distributed_element_path(const ProcessGrid& grid,
                                       bem::Problem& p,
                                       double base,
                                       const std::filesystem::path& output,
                                       const std::filesystem::path& temporary,
                                       const std::vector<std::vector<double>>& vectors,
                                       bool row_sums,
                                       Progress& progress) {
  constexpr bool with_h = Traits::h_in_rigidez;
  const int n = static_cast<int>(p.ngl), npt = static_cast<int>(p.npt);
  const index_t stride = direction_stride(grid, p.npt);
  const int padded = static_cast<int>(3 * stride);
  check_distributed_storage(grid, p, with_h);
  DistributedMatrix g(grid, n, padded, "g");
  DistributedMatrix h = with_h ? DistributedMatrix(grid, n, padded, "h") : DistributedMatrix();
  const auto columns = [stride](DistributedMatrix& m) {
    return m.block(bem::DofOrder::direction_major, stride);
  };
  progress.plan(bem::call_plan<Traits>(p));
  progress.phase(with_h ? "assembling g and h" : "assembling g", {"assembly"});
  {
    const bem::ThreadTeam team;
    const bem::HammerRule rule = bem::hammer7();
    bem::assemble_held_rows<Traits>(p, rule, columns(g), with_h ? columns(h) : bem::LocalBlock{});
  }
  if (with_h && p.opcao != 2) distributed_diagonal_blocks(p, base, columns(h));

  progress.phase("inverting M_s and forming g (M_s^-1 (x) I3)", {"inversion-1", "product-1"});
  DistributedMatrix v(grid, n, n, "g mtrans^-1");
  {
    DistributedMatrix minv(grid, npt, npt, "mtrans");
    fill_mtrans_scalar(p, minv);
    invert_scaled(grid, minv);
    for (int d = 0; d < 3; ++d) {
      multiply(npt, npt, g, static_cast<int>(d * stride + 1), minv, 1, v, d * npt + 1);
    }
  }
  g.release();

  progress.phase("inverting g mtrans^-1", {"inversion-2"});
  const Inversion inversion = invert_scaled(grid, v);
  progress.note("of which the scaling for the pivot choice", inversion.scaling_seconds);
  const auto direction_major = [npt](index_t r) { return point_major_index(npt, r); };
  const bool figures = !vectors.empty() || row_sums;
  ResultFigures result;
  if constexpr (with_h) {
    progress.phase("forming rigidez", {"product-2"});
    DistributedMatrix r(grid, n, n, "rigidez");
    for (int d = 0; d < 3; ++d) {
      multiply(npt, n, v, 1, h, static_cast<int>(d * stride + 1), r, d * npt + 1);
    }
    v.release();
    h.release();
    if (!output.empty()) {
      progress.phase("writing rigidez");
      write_npy_collective(grid, output, temporary, r, direction_major, direction_major);
    }
    if (figures) result = result_figures(r, direction_major, direction_major, vectors, row_sums);
  } else {
    const auto same = [](index_t c) { return c; };
    if (!output.empty()) {
      progress.phase("writing rigidez");
      write_npy_collective(grid, output, temporary, v, direction_major, same);
    }
    if (figures) result = result_figures(v, direction_major, same, vectors, row_sums);
  }
  progress.phase("");
  return result;
}

}  // namespace bemrun_mpi

#endif
