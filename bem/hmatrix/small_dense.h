// Small dense linear algebra for the H-matrix's blocks (column-major, indices from 0):
// Householder QR, one-sided Jacobi SVD and LU with partial pivoting.
#pragma once

#include <vector>

#include "../matrix.h"

namespace bem::hmatrix {

// The sum of a[i] b[i] over [0, n) in four interleaved partial sums: a fixed order of
// operations that does not wait on one chain of additions.
inline double dot_product(index_t n, const double* a, const double* b) {
  double s0 = 0.0;
  double s1 = 0.0;
  double s2 = 0.0;
  double s3 = 0.0;
  index_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  for (; i < n; ++i) {
    s0 += a[i] * b[i];
  }
  return (s0 + s1) + (s2 + s3);
}

// Householder QR a = Q R of an m x n matrix, Q kept as its p = min(m, n) reflectors.
class HouseholderQr {
 public:
  void factor(index_t m, index_t n, const double* a, index_t lda);
  index_t rows() const { return m_; }
  index_t reflectors() const { return p_; }
  // R, p x n upper trapezoidal, column-major.
  std::vector<double> r() const;
  // out (m x k, leading dimension m) = the first p columns of Q times b (p x k, leading
  // dimension ldb), without forming Q.
  void apply_q(const double* b, index_t ldb, index_t k, double* out) const;

 private:
  index_t m_ = 0;
  index_t n_ = 0;
  index_t p_ = 0;
  std::vector<double> w_;  // R on and above the diagonal, the reflectors' tails below it
  std::vector<double> betas_;
  std::vector<double> heads_;
};

// Thin QR of the m x n matrix a (leading dimension lda): a = q r with q m x p having
// orthonormal columns and r p x n upper trapezoidal, p = min(m, n).
void householder_qr(index_t m,
                    index_t n,
                    const double* a,
                    index_t lda,
                    std::vector<double>& q,
                    std::vector<double>& r);

// Singular value decomposition a = u diag(s) v^T of the m x n matrix a, m >= n, by one-sided
// Jacobi rotations (Hestenes): u is m x n, s has n values in decreasing order, v is n x n.
// Columns of u for zero singular values are zero.
void jacobi_svd(index_t m,
                index_t n,
                const double* a,
                index_t lda,
                std::vector<double>& u,
                std::vector<double>& s,
                std::vector<double>& v);

// LU factorisation P a = L U with partial pivoting of a square matrix, and solves with it.
class SmallLu {
 public:
  // Factors the n x n matrix a; false when a pivot is zero (the matrix is singular).
  bool factor(index_t n, const double* a, index_t lda);
  // Overwrites the n x nrhs block x (leading dimension ldx) with a^-1 x.
  void solve(double* x, index_t ldx, index_t nrhs) const;
  index_t order() const { return n_; }
  std::size_t bytes() const {
    return lu_.size() * sizeof(double) + pivots_.size() * sizeof(index_t);
  }

 private:
  index_t n_ = 0;
  std::vector<double> lu_;
  std::vector<index_t> pivots_;
};

}  // namespace bem::hmatrix
