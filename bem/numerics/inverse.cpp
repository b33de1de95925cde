#include "inverse.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "../constants.h"
#include "../parallel.h"
#include "errors.h"
#include "lu.h"

namespace bem::numerics {
namespace {

// Largest relative spacing of doubles, 2^-52: RCOND at or below it is reported.
constexpr double kRelativeSpacing = 2.220446049250313e-16;

double one_norm(index_t n, const double* a, index_t lda) {
  double norm = 0.0;
  for (index_t j = 0; j < n; ++j) {
    const double* col = a + j * lda;
    double sum = 0.0;
    for (index_t i = 0; i < n; ++i) sum += std::abs(col[i]);
    norm = std::max(norm, sum);
  }
  return norm;
}

}  // namespace

double inverse_in_place(index_t n, double* a, index_t lda) {
  if (n < 1) {
    stop(Severity::terminal, kCodeOrder, kInverseRoutine,
         fill_placeholders("The order of the matrix must be positive while N = %(i1) is given.",
                           static_cast<long long>(n)));
  }
  assert(lda >= n);
  const ThreadTeam team;
  detail::LuWorkspace ws;
  if (!ws.obtain(n, thread_count())) {
    stop(Severity::terminal, kCodeStorage, kInverseRoutine,
         fill_placeholders("The required storage cannot be allocated.  The workspace is based "
                           "on N, where N = %(i1).",
                           static_cast<long long>(n)));
  }
  const double anorm = one_norm(n, a, lda);
  if (detail::lu_factor(n, a, lda, ws.pivots(), ws) > 0) stop_singular();
  const double rcond = detail::lu_rcond(n, a, lda, ws.pivots(), anorm, ws);
  detail::lu_invert(n, a, lda, ws.pivots(), ws);

  warn_if_ill_conditioned(rcond);
  return rcond;
}

std::int64_t inverse_work(index_t n) {
  return detail::factor_work(n, 0, n) + detail::upper_inverse_work(0, n) +
         detail::lower_solve_work(n, 0, n);
}

void stop_singular() {
  stop(Severity::fatal, kCodeSingular, kInverseRoutine,
       "The input matrix is singular.  Some of the diagonal elements of the upper triangular "
       "matrix U of the LU factorization are close to zero.");
}

void warn_if_ill_conditioned(double rcond) {
  if (rcond <= kRelativeSpacing) {
    print_condition(Severity::warning, kCodeIllConditioned, kInverseRoutine,
                    fill_placeholders("The matrix is too ill-conditioned. An estimate of the "
                                      "reciprocal of its L1 condition number is RCOND = %(D1).  "
                                      "The inverse might not be accurate.",
                                      rcond));
  }
}

}  // namespace bem::numerics
