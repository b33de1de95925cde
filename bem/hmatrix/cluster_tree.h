// Cluster tree: geometric bisection of a set of points. A cluster is a range of positions in
// the tree's permutation with a bounding box; children split their parent's range in two.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "../matrix.h"

namespace bem::hmatrix {

using Point = std::array<double, 3>;

// Axis-aligned box; an empty box has lo > hi.
struct Box {
  Point lo{1.0, 1.0, 1.0};
  Point hi{-1.0, -1.0, -1.0};

  bool empty() const { return lo[0] > hi[0]; }
  void add(const Point& p);
  void add(const Box& b);
  double diameter() const;
  // Euclidean distance between the boxes (0 when they touch or overlap).
  double distance(const Box& other) const;
  // The box reflected in the plane x3 = 0.
  Box mirrored_x3() const;
};

struct Cluster {
  index_t begin = 0;  // first position in the permutation
  index_t end = 0;    // one past the last
  Box box;            // encloses the extents of every item of the cluster
  int level = 0;      // 0 at the root
  int first_child = -1;
  int second_child = -1;

  index_t size() const { return end - begin; }
  bool leaf() const { return first_child < 0; }
};

class ClusterTree {
 public:
  // Bisects the items at `centres` until a cluster holds at most leaf_size items. Each cluster
  // is split across the longest side of its centres' bounding box at the side's midpoint
  // (at the median of that coordinate when the midpoint leaves one side empty); items keep
  // their relative order on each side, so the tree depends on the input alone. `extents`, when
  // not empty, gives each item's own box (an element's), which the cluster boxes then enclose;
  // otherwise the items are points. Items at one point are halved in their order.
  ClusterTree(std::span<const Point> centres, std::span<const Box> extents, index_t leaf_size);

  // Clusters in depth-first order (parent before children, first child's subtree before the
  // second's); the root is clusters()[0].
  const std::vector<Cluster>& clusters() const { return clusters_; }
  const Cluster& root() const { return clusters_.front(); }
  // permutation()[k] is the caller's index of the item at position k.
  const std::vector<index_t>& permutation() const { return permutation_; }
  // The caller's indices of a cluster's items, in position order.
  std::span<const index_t> items(const Cluster& c) const;
  index_t size() const { return static_cast<index_t>(permutation_.size()); }
  index_t leaf_size() const { return leaf_size_; }
  int depth() const { return depth_; }

 private:
  void split(int node, std::span<const Point> centres, std::span<const Box> extents);

  std::vector<Cluster> clusters_;
  std::vector<index_t> permutation_;
  index_t leaf_size_;
  int depth_ = 0;
};

}  // namespace bem::hmatrix
