// A linear operator applied to several vectors at once (matrix-free for the solver).
#pragma once

#include "../matrix.h"

namespace bem::hmatrix {

class LinearOperator {
 public:
  virtual ~LinearOperator() = default;
  virtual index_t rows() const = 0;
  virtual index_t columns() const = 0;
  // Y = A X for nrhs columns; X is columns() x nrhs (leading dimension ldx), Y rows() x nrhs.
  // Each column's result must not depend on the other columns nor on the thread count.
  virtual void apply(const double* x, index_t ldx, double* y, index_t ldy, index_t nrhs) const = 0;
};

}  // namespace bem::hmatrix
