// Inverse of a dense real general matrix with singularity and conditioning checks.
#pragma once

#include <cstdint>

#include "../matrix.h"

namespace bem::numerics {

// Routine name shown in this service's messages.
inline constexpr const char* kInverseRoutine = "DLINRG";

// Overwrites the n x n matrix a (column-major, leading dimension lda >= n) by a^-1.
//
// Method: P a = L U by Gaussian elimination with scaled partial pivoting (row scale
// 1 / max_j |a_ij|, or 1 when that maximum is below the smallest normalised double; in
// column k the pivot is the first row p >= k maximising s_p |a_pk|). A chosen pivot of
// magnitude <= 2.2250738585072014e-308 marks the matrix singular: fatal condition 2, the
// process ends. Otherwise the reciprocal condition number in the 1-norm is estimated from the
// factors by the LINPACK estimator (Cline, Moler, Stewart and Wilkinson, 1979), the inverse
// is formed as U^-1 L^-1 with the interchanges undone on the columns, and RCOND <= 2^-52
// prints warning 1 with the estimate; the inverse is returned all the same.
// n < 1 and storage that cannot be obtained are terminal conditions 1 and 2.
//
// Working storage beyond a: n pivot indices, two vectors of n, a block of n x kLuBlockColumns
// (264) doubles and one product buffer per thread.
//
// Returns the RCOND estimate. The result does not depend on the number of threads.
double inverse_in_place(index_t n, double* a, index_t lda);

// The work of inverse_in_place of order n in multiply-adds (about n^3), as its progress
// counts it: the current progress phase advances by it, block column by block column, on the
// calling thread.
std::int64_t inverse_work(index_t n);

// The two outcomes of an inversion, shared with other inversions of the same service: the
// fatal message of a singular matrix (the process ends), and warning 1 with the estimate when
// rcond <= 2^-52.
[[noreturn]] void stop_singular();
void warn_if_ill_conditioned(double rcond);

}  // namespace bem::numerics
