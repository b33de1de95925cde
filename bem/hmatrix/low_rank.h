// A low-rank block u v^T and its recompression.
#pragma once

#include <vector>

#include "../matrix.h"

namespace bem::hmatrix {

struct LowRank {
  index_t rows = 0;
  index_t columns = 0;
  index_t rank = 0;
  std::vector<double> u;  // rows x rank, column-major
  std::vector<double> v;  // columns x rank, column-major

  std::size_t bytes() const { return (u.size() + v.size()) * sizeof(double); }
  // Frobenius norm of u v^T.
  double norm() const;
  // Appends the columns of uk (rows x k) and vk (columns x k).
  void append(const double* uk, const double* vk, index_t k);
  // The block as a dense rows x columns matrix (tests and the dense fallback).
  std::vector<double> dense() const;
};

// Recompresses a in place: u = qu ru, v = qv rv (Householder), ru rv^T = w diag(s) z^T (Jacobi),
// then keeps the fewest leading singular triplets whose dropped tail has Frobenius norm at most
// eps times the whole: u = qu w_r diag(s_r), v = qv z_r. A zero block gets rank 0.
void recompress(LowRank& a, double eps);

}  // namespace bem::hmatrix
