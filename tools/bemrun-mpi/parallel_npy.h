// Writing a distributed matrix into one .npy file by all processes at once (MPI-IO).
#ifndef VELDRA_HOSTLIB_MPI_PARALLEL_NPY_H
#define VELDRA_HOSTLIB_MPI_PARALLEL_NPY_H

#include <filesystem>
#include <functional>

#include "tools/bemrun-mpi/distributed_matrix.h"

namespace bemrun_mpi {

// Collective. Writes the n x n matrix whose entry (file_row(r), file_col(c)) is entry (r, c)
// of `a` (0-based; both maps are permutations) to the new file `temporary` (rank 0's value
// counts) as a float64 .npy file in Fortran order, the same bytes as bemrun's write_npy: rank 0
// creates the file at its full size (which reports a full disk before anything is written) and
// writes the header. Column panels of `a`, one column block per process, are moved to whole
// columns on each process (pdgemr2d), so that every process writes whole columns of the file;
// beyond `a` this takes a panel of n x 48 doubles per process. Every write is checked for what
// it wrote, the file is synced and closed, and rank 0 checks its size. The caller puts the file
// in place (hostlib::OutputSet). A failure of any process removes the file and ends the job with
// status 1 and a message naming `output` (the file the user asked for) and the reason.
void write_npy_collective(const ProcessGrid& grid,
                          const std::filesystem::path& output,
                          const std::filesystem::path& temporary,
                          const DistributedMatrix& a,
                          const std::function<index_t(index_t)>& file_row,
                          const std::function<index_t(index_t)>& file_col);

}  // namespace bemrun_mpi

#endif
