// Block cluster tree: the product of a row and a column cluster tree cut into admissible
// (low-rank) and near-field (dense) leaves.
#pragma once

#include <vector>

#include "cluster_tree.h"

namespace bem::hmatrix {

struct Admissibility {
  // A pair is admissible when min(diam rows, diam cols) <= eta dist(rows, cols), dist > 0.
  double eta = 2.0;
  // Also require it of the row cluster mirrored in x3 = 0 (half-space kernels singular at the
  // source and at its image).
  bool mirror_x3 = false;
};

bool admissible(const Box& rows, const Box& cols, const Admissibility& rule);

struct BlockLeaf {
  int row_cluster = 0;     // index into the row tree's clusters()
  int column_cluster = 0;  // index into the column tree's clusters()
  bool low_rank = false;
};

class BlockTree {
 public:
  // From the two roots down: an admissible pair is a low-rank leaf; a pair of two leaf
  // clusters that is not admissible is a dense leaf; otherwise every side that is not a leaf
  // is split. The leaves are in depth-first order, row children before column children.
  BlockTree(const ClusterTree& rows, const ClusterTree& columns, const Admissibility& rule);

  const std::vector<BlockLeaf>& leaves() const { return leaves_; }
  const ClusterTree& rows() const { return *rows_; }
  const ClusterTree& columns() const { return *columns_; }
  const Admissibility& rule() const { return rule_; }

 private:
  void descend(int row, int column);

  const ClusterTree* rows_;
  const ClusterTree* columns_;
  Admissibility rule_;
  std::vector<BlockLeaf> leaves_;
};

}  // namespace bem::hmatrix
