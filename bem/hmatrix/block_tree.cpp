#include "block_tree.h"

#include <algorithm>
#include <stdexcept>

namespace bem::hmatrix {

namespace {

bool separated(const Box& rows, const Box& cols, double eta) {
  const double dist = rows.distance(cols);
  return dist > 0.0 && std::min(rows.diameter(), cols.diameter()) <= eta * dist;
}

}  // namespace

bool admissible(const Box& rows, const Box& cols, const Admissibility& rule) {
  if (!separated(rows, cols, rule.eta)) {
    return false;
  }
  return !rule.mirror_x3 || separated(rows.mirrored_x3(), cols, rule.eta);
}

BlockTree::BlockTree(const ClusterTree& rows, const ClusterTree& columns, const Admissibility& rule)
    : rows_(&rows), columns_(&columns), rule_(rule) {
  if (!(rule.eta > 0.0)) {
    throw std::invalid_argument("block tree: the admissibility parameter eta must be positive");
  }
  if (rows.size() > 0 && columns.size() > 0) {
    descend(0, 0);
  }
}

void BlockTree::descend(int row, int column) {
  const Cluster& r = rows_->clusters()[static_cast<std::size_t>(row)];
  const Cluster& c = columns_->clusters()[static_cast<std::size_t>(column)];
  if (admissible(r.box, c.box, rule_)) {
    leaves_.push_back({row, column, true});
    return;
  }
  if (r.leaf() && c.leaf()) {
    leaves_.push_back({row, column, false});
    return;
  }
  const int row_children[2] = {r.leaf() ? row : r.first_child, r.leaf() ? -1 : r.second_child};
  const int column_children[2] = {c.leaf() ? column : c.first_child,
                                  c.leaf() ? -1 : c.second_child};
  for (int a : row_children) {
    if (a < 0) {
      continue;
    }
    for (int b : column_children) {
      if (b >= 0) {
        descend(a, b);
      }
    }
  }
}

}  // namespace bem::hmatrix
