// Block-diagonal preconditioner: the H-matrix's diagonal near-field leaves, LU-factorised.
#pragma once

#include <vector>

#include "hmatrix.h"
#include "linear_operator.h"
#include "small_dense.h"

namespace bem::hmatrix {

class BlockDiagonalPreconditioner final : public LinearOperator {
 public:
  // The H-matrix must be square over one cluster tree (rows and columns the same tree): each
  // leaf cluster then has its own dense diagonal leaf. Throws std::invalid_argument otherwise,
  // or when a diagonal block is singular (naming its first point, counted from 1).
  explicit BlockDiagonalPreconditioner(const HMatrix& a);

  index_t rows() const override { return 3 * tree_->size(); }
  index_t columns() const override { return rows(); }
  // Y = D^-1 X, D the block diagonal; parallel over the blocks.
  void apply(const double* x, index_t ldx, double* y, index_t ldy, index_t nrhs) const override;

  std::size_t bytes() const;

 private:
  const ClusterTree* tree_;
  std::vector<int> clusters_;  // the leaf clusters, one block each
  std::vector<SmallLu> factors_;
};

}  // namespace bem::hmatrix
