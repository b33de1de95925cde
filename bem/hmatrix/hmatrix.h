// The H-matrix: dense near-field leaves and low-rank admissible leaves of a block tree, built
// from an entry generator, with products parallel over leaves in a fixed order of sums.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "aca.h"
#include "block_tree.h"
#include "entry_generator.h"
#include "linear_operator.h"
#include "low_rank.h"

namespace bem::hmatrix {

// The H-matrix would take more storage than allowed, or the storage could not be obtained.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class FactorPrecision {
  automatic,  // single when the tolerance is at least kSingleFactorTolerance, else double
  double_precision,
  single_precision,
};

// Single precision rounds each stored number by at most 6e-8 relatively: far inside
// tolerances from 1e-5 up, and half the storage of the low-rank leaves and of the near field
// off the diagonal (the diagonal leaves, which the preconditioner factors, stay in double).
inline constexpr double kSingleFactorTolerance = 1e-5;

struct BuildOptions {
  AcaOptions aca;
  // The storage of the low-rank factors and of the dense leaves off the diagonal (the
  // arithmetic is double throughout).
  FactorPrecision factors = FactorPrecision::automatic;
  // Largest storage of the leaves in bytes; 0 for no limit. Exceeding it, or an allocation
  // that fails, ends the build with a StorageError that says how much was needed.
  std::size_t storage_limit = 0;
};

struct StorageStats {
  std::size_t dense_bytes = 0;     // near-field leaves and dense fallbacks
  std::size_t low_rank_bytes = 0;  // factors of the low-rank leaves
  double full_bytes = 0.0;         // the whole matrix stored dense (beyond size_t in 32 bits)
  index_t dense_leaves = 0;
  index_t low_rank_leaves = 0;
  index_t dense_fallbacks = 0;  // admissible leaves stored dense (rank beyond half the block)
  index_t rank_sum = 0;
  index_t largest_rank = 0;
  double entries_evaluated = 0.0;  // entries asked of the generator (the build's work)

  std::size_t total_bytes() const { return dense_bytes + low_rank_bytes; }
  // Storage taken over the dense matrix's.
  double compression() const;
  double mean_rank() const;
};

// Whether a build with these options stores the low-rank factors in single precision.
bool single_precision_factors(const BuildOptions& options);
// Whether the leaf, when dense, is stored in single precision: off the diagonal, under single
// precision.
bool single_dense(const BuildOptions& options, const BlockLeaf& leaf);

struct HLeaf {
  BlockLeaf where;
  bool dense = false;
  std::vector<double> entries;  // 3|rows| x 3|cols| when dense, in the clusters' order
  // Or, for a dense leaf off the diagonal under single precision, the same in single (and
  // entries empty).
  std::vector<float> entries_single;
  // Otherwise: the rank, sizes and factors u v^T in double, or with u and v empty the factors
  // in single precision below.
  LowRank low_rank;
  std::vector<float> u_single;
  std::vector<float> v_single;

  std::size_t bytes() const {
    return entries.size() * sizeof(double) + entries_single.size() * sizeof(float) +
           low_rank.bytes() + (u_single.size() + v_single.size()) * sizeof(float);
  }
};

class HMatrix final : public LinearOperator {
 public:
  // Computes every leaf (parallel over leaves). The block tree and its cluster trees must
  // outlive the H-matrix. Throws StorageError as BuildOptions says.
  HMatrix(const BlockTree& tree, const EntryGenerator& generator, const BuildOptions& options);

  // Both matrices of a paired generator on one block tree: each near-field leaf of both from
  // one call, each admissible leaf of both by aca_pair. The storage limit holds for the two
  // together; each one's stats count the build's calls once (the same work in both).
  static std::pair<HMatrix, HMatrix> build_pair(const BlockTree& tree,
                                                const PairedEntryGenerator& generator,
                                                const BuildOptions& options);

  index_t rows() const override { return 3 * tree_->rows().size(); }
  index_t columns() const override { return 3 * tree_->columns().size(); }

  // Y = A X in the caller's numbering (row 3p + d: direction d of point p). Each entry of Y
  // is summed by one thread over the leaves in their order: the result is the same for any
  // thread count and any grouping of the right-hand sides.
  void apply(const double* x, index_t ldx, double* y, index_t ldy, index_t nrhs) const override;
  void multiply(const double* x, double* y) const { apply(x, columns(), y, rows(), 1); }

  const StorageStats& stats() const { return stats_; }
  const BlockTree& tree() const { return *tree_; }
  const std::vector<HLeaf>& leaves() const { return leaves_; }

 private:
  explicit HMatrix(const BlockTree& tree) : tree_(&tree) {}
  // Computes the leaves of `count` H-matrices on one tree: leaf(k, rows, cols, out) fills
  // leaf k of each (out[0..count)) and returns the entries it asked of the generator.
  template <class LeafFn>
  static void build_leaves(HMatrix* const* out,
                           int count,
                           const BuildOptions& options,
                           LeafFn&& leaf);
  // Stats and the product's row-cluster lists from the leaves.
  void index_leaves(double entries_evaluated);

  const BlockTree* tree_;
  std::vector<HLeaf> leaves_;
  // For each leaf cluster of the row tree (in tree order): its cluster index and the leaves
  // whose rows contain it, in leaf order.
  std::vector<int> row_leaf_clusters_;
  std::vector<std::vector<std::size_t>> contributions_;
  StorageStats stats_;
};

}  // namespace bem::hmatrix
