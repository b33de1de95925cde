// Restarted GMRES for several right-hand sides with a matrix-free operator.
#pragma once

#include <vector>

#include "linear_operator.h"

namespace bem::hmatrix {

struct GmresOptions {
  double tolerance = 1e-8;    // on ||b - A x|| / ||b|| for each right-hand side
  int restart = 40;           // Krylov vectors kept per right-hand side before a restart
  int max_iterations = 1000;  // per right-hand side, over all restarts
};

struct GmresResult {
  std::vector<int> iterations;    // products with A for each right-hand side
  std::vector<double> residuals;  // final ||b - A x|| / ||b||, recomputed
  int restarts = 0;
  bool converged = false;  // every right-hand side met the tolerance

  int largest_iterations() const;
};

// Solves A X = B (A square, n x n; B and X n x nrhs) from the X given as the first guess, with
// right preconditioning A M^-1 (M^-1 = preconditioner, or none when null), so that the
// residual GMRES minimises is the true one. Each right-hand side runs its own Arnoldi process
// (modified Gram-Schmidt, Givens rotations); the operator is applied to every unconverged
// right-hand side at once. A right-hand side stops at the tolerance on its own; its result does
// not depend on the others nor on the thread count.
// Not block GMRES: its shared Krylov space would tie each solution to the set of right-hand
// sides solved with it and needs deflation as they converge; the products, where the time
// goes, are batched all the same. Not flexible GMRES: the preconditioner is a fixed operator.
GmresResult gmres(const LinearOperator& a,
                  const LinearOperator* preconditioner,
                  const double* b,
                  index_t ldb,
                  double* x,
                  index_t ldx,
                  index_t nrhs,
                  const GmresOptions& options);

}  // namespace bem::hmatrix
