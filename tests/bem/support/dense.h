// The dense services as the tests call them: out of place. The core itself only inverts and
// multiplies in place.
#pragma once

#include "bem/matrix.h"

namespace bem::numerics::test {

// c = a b for n x n column-major matrices (leading dimension n). Every entry is the sum
// sum_k a(i,k) b(k,j) accumulated with k running upwards from 1, so the result is the same
// bit for bit whatever the blocking or the number of threads. c must not alias a or b.
void multiply(index_t n, const double* a, const double* b, double* c);

// ainv = a^-1 for the n x n matrix a (leading dimension lda >= n), a left unchanged and ainv
// (leading dimension ldainv >= n) overwritten: a copied into ainv, then inverse_in_place, with
// its results, messages and return value.
double inverse(index_t n, const double* a, index_t lda, double* ainv, index_t ldainv);

}  // namespace bem::numerics::test
