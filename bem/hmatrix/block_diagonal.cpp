#include "block_diagonal.h"

#include <stdexcept>
#include <string>

#include "../parallel.h"

namespace bem::hmatrix {

BlockDiagonalPreconditioner::BlockDiagonalPreconditioner(const HMatrix& a)
    : tree_(&a.tree().rows()) {
  if (&a.tree().rows() != &a.tree().columns()) {
    throw std::invalid_argument(
        "block-diagonal preconditioner: the H-matrix's rows and columns must share one cluster "
        "tree");
  }
  std::vector<const HLeaf*> diagonal;
  for (const HLeaf& leaf : a.leaves()) {
    if (leaf.where.row_cluster == leaf.where.column_cluster && leaf.dense &&
        tree_->clusters()[static_cast<std::size_t>(leaf.where.row_cluster)].leaf()) {
      clusters_.push_back(leaf.where.row_cluster);
      diagonal.push_back(&leaf);
    }
  }
  factors_.resize(clusters_.size());
  index_t covered = 0;
  for (int c : clusters_) {
    covered += tree_->clusters()[static_cast<std::size_t>(c)].size();
  }
  if (covered != tree_->size()) {
    throw std::invalid_argument("block-diagonal preconditioner: the diagonal leaves cover " +
                                std::to_string(covered) + " of " + std::to_string(tree_->size()) +
                                " points");
  }
  std::vector<char> singular(clusters_.size(), 0);
  parallel_for(
      static_cast<std::int64_t>(clusters_.size()), [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t k = begin; k < end; ++k) {
          const auto s = static_cast<std::size_t>(k);
          const index_t n = 3 * tree_->clusters()[static_cast<std::size_t>(clusters_[s])].size();
          singular[s] = factors_[s].factor(n, diagonal[s]->entries.data(), n) ? 0 : 1;
        }
      });
  for (std::size_t k = 0; k < clusters_.size(); ++k) {
    if (singular[k] != 0) {
      const Cluster& c = tree_->clusters()[static_cast<std::size_t>(clusters_[k])];
      throw std::invalid_argument("block-diagonal preconditioner: the diagonal block of the " +
                                  std::to_string(c.size()) + " points from point " +
                                  std::to_string(tree_->items(c)[0] + 1) + " is singular");
    }
  }
}

void BlockDiagonalPreconditioner::apply(
    const double* x, index_t ldx, double* y, index_t ldy, index_t nrhs) const {
  parallel_for(
      static_cast<std::int64_t>(clusters_.size()),
      [&](std::int64_t begin, std::int64_t end) {
        std::vector<double> work;
        for (std::int64_t k = begin; k < end; ++k) {
          const auto s = static_cast<std::size_t>(k);
          const auto items =
              tree_->items(tree_->clusters()[static_cast<std::size_t>(clusters_[s])]);
          const auto n = static_cast<index_t>(3 * items.size());
          work.resize(static_cast<std::size_t>(n * nrhs));
          for (index_t c = 0; c < nrhs; ++c) {
            for (std::size_t p = 0; p < items.size(); ++p) {
              for (int d = 0; d < 3; ++d) {
                work[static_cast<std::size_t>(3 * static_cast<index_t>(p) + d + n * c)] =
                    x[static_cast<std::size_t>(3 * items[p] + d + ldx * c)];
              }
            }
          }
          factors_[s].solve(work.data(), n, nrhs);
          for (index_t c = 0; c < nrhs; ++c) {
            for (std::size_t p = 0; p < items.size(); ++p) {
              for (int d = 0; d < 3; ++d) {
                y[static_cast<std::size_t>(3 * items[p] + d + ldy * c)] =
                    work[static_cast<std::size_t>(3 * static_cast<index_t>(p) + d + n * c)];
              }
            }
          }
        }
      },
      4);
}

std::size_t BlockDiagonalPreconditioner::bytes() const {
  std::size_t b = 0;
  for (const SmallLu& f : factors_) {
    b += f.bytes();
  }
  return b;
}

}  // namespace bem::hmatrix
