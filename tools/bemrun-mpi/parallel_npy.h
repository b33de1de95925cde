// Writing a distributed matrix into one .npy file by all processes at once (MPI-IO).
#ifndef VELDRA_TOOLS_BEMRUN_MPI_PARALLEL_NPY_H
#define VELDRA_TOOLS_BEMRUN_MPI_PARALLEL_NPY_H

#include <filesystem>
#include <functional>

#include "tools/bemrun-mpi/distributed_matrix.h"

namespace bemrun_mpi {

// Collective. Writes the n x n matrix whose entry (file_row(r), file_col(c)) is entry (r, c)
// of `a` (0-based; both maps are permutations) to `path` as a float64 .npy file in Fortran
// order, the same bytes as bemrun's write_npy: rank 0 writes the header. Column panels of `a`,
// one column block per process, are moved to whole columns on each process (pdgemr2d), so that
// every process writes whole columns of the file; beyond `a` this takes a panel of n x 48
// doubles per process. The file is written under a temporary name beside `path` and renamed
// into place by rank 0 when every process has closed it, as bemrun places its outputs: over an
// existing regular file only with `force`. A failure of any process ends the job with its
// message and leaves `path` as it was.
void write_npy_collective(const ProcessGrid& grid,
                          const std::filesystem::path& path,
                          bool force,
                          const DistributedMatrix& a,
                          const std::function<index_t(index_t)>& file_row,
                          const std::function<index_t(index_t)>& file_col);

}  // namespace bemrun_mpi

#endif
