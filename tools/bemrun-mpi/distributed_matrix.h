// A dense matrix in ScaLAPACK's 2-D block-cyclic layout over the process grid, and the
// distributed steps of rigidez: the inversion with scaled partial pivoting and the products.
#ifndef VELDRA_HOSTLIB_MPI_DISTRIBUTED_MATRIX_H
#define VELDRA_HOSTLIB_MPI_DISTRIBUTED_MATRIX_H

#include <memory>
#include <vector>

#include "bem/distributed_assembly.h"
#include "tools/bemrun-mpi/job.h"

namespace bemrun_mpi {

using bem::index_t;

// Rows and columns in square blocks of a multiple of 3, so that the three rows of a point are
// held by one process row.
inline constexpr int kBlock = 48;

class DistributedMatrix {
 public:
  DistributedMatrix() = default;
  // An m x n matrix of zeros; storage that cannot be had ends the job with the core's message.
  DistributedMatrix(const ProcessGrid& grid, int m, int n, const char* what);

  int rows() const { return m_; }
  int cols() const { return n_; }
  const int* desc() const { return desc_; }
  double* data() { return data_.get(); }
  const double* data() const { return data_.get(); }
  index_t ld() const { return ld_; }
  const bem::CyclicAxis& row_axis() const { return rows_; }
  const bem::CyclicAxis& col_axis() const { return cols_; }
  // The held part as the core's assembly sees it.
  bem::LocalBlock block(bem::DofOrder column_order, index_t stride = 0);
  void release() { data_.reset(); }

 private:
  int m_ = 0, n_ = 0;
  int desc_[9] = {};
  index_t ld_ = 1;
  bem::CyclicAxis rows_, cols_;
  std::unique_ptr<double[]> data_;
};

// Doubles held by this process for an m x n matrix.
double held_entries(const ProcessGrid& grid, int m, int n);

// a := a^-1 in place with the outcomes of the core's inverse: a singular matrix ends the job
// with the fatal message, RCOND <= 2^-52 prints the warning (rank 0). Scaled partial pivoting
// (pivot maximising |a_pk| / max_j |a_pj|) is kept by factoring D a, D = diag(1 / max_j |a_ij|),
// whose partial pivoting chooses the same pivots; a^-1 = (D a)^-1 D is then a column scaling.
// Returns the estimate of the reciprocal 1-norm condition number of D a (pdgecon) and this
// process's times: the whole inversion and the part spent finding D and scaling by it.
// The first half of invert_scaled: D a factored in place by pdgetrf (its pivots, local rows
// as pdgetrf gives them), D and the 1-norm of D a; a singular matrix ends the job.
struct ScaledFactors {
  std::vector<double> scales;  // D, every row
  std::vector<int> pivots;
  double anorm = 0.0;
  double scaling_seconds = 0.0;
};
ScaledFactors factor_scaled(const ProcessGrid& grid, DistributedMatrix& a);

struct Inversion {
  double rcond = 0.0;
  double seconds = 0.0;
  double scaling_seconds = 0.0;
};
Inversion invert_scaled(const ProcessGrid& grid, DistributedMatrix& a);

// c(:, jc .. jc + n - 1) = a(:, ja .. ja + k - 1) b(1 .. k, jb .. jb + n - 1), indices
// 1-based, a and c with the same rows.
void multiply(int n,
              int k,
              const DistributedMatrix& a,
              int ja,
              const DistributedMatrix& b,
              int jb,
              DistributedMatrix& c,
              int jc);

// The columns of each direction of a direction-major matrix start at a multiple of this
// stride >= npt: a whole number of column blocks on every process column, so that a point's
// three columns are held by one process column, as in the point-major order.
index_t direction_stride(const ProcessGrid& grid, index_t npt);

}  // namespace bemrun_mpi

#endif
