#include "cluster_tree.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace bem::hmatrix {

namespace {

// Splits [first, last) across `axis` at the middle of the centres' box (at the median when the
// middle leaves one side empty); items keep their relative order on each side.
std::vector<index_t>::iterator split_position(std::vector<index_t>::iterator first,
                                              std::vector<index_t>::iterator last,
                                              std::span<const Point> centres,
                                              int axis,
                                              const Box& centre_box) {
  auto coordinate = [&](index_t item) { return centres[static_cast<std::size_t>(item)][axis]; };
  const double middle = 0.5 * (centre_box.lo[axis] + centre_box.hi[axis]);
  auto cut =
      std::stable_partition(first, last, [&](index_t item) { return coordinate(item) < middle; });
  if (cut == first || cut == last) {
    std::stable_sort(first, last,
                     [&](index_t a, index_t b) { return coordinate(a) < coordinate(b); });
    cut = first + (last - first) / 2;
  }
  return cut;
}

}  // namespace

void Box::add(const Point& p) {
  if (empty()) {
    lo = p;
    hi = p;
    return;
  }
  for (int d = 0; d < 3; ++d) {
    lo[d] = std::min(lo[d], p[d]);
    hi[d] = std::max(hi[d], p[d]);
  }
}

void Box::add(const Box& b) {
  if (b.empty()) {
    return;
  }
  add(b.lo);
  add(b.hi);
}

double Box::diameter() const {
  if (empty()) {
    return 0.0;
  }
  double s = 0.0;
  for (int d = 0; d < 3; ++d) {
    s += (hi[d] - lo[d]) * (hi[d] - lo[d]);
  }
  return std::sqrt(s);
}

double Box::distance(const Box& other) const {
  double s = 0.0;
  for (int d = 0; d < 3; ++d) {
    const double gap = std::max({0.0, other.lo[d] - hi[d], lo[d] - other.hi[d]});
    s += gap * gap;
  }
  return std::sqrt(s);
}

Box Box::mirrored_x3() const {
  Box b = *this;
  if (!empty()) {
    b.lo[2] = -hi[2];
    b.hi[2] = -lo[2];
  }
  return b;
}

ClusterTree::ClusterTree(std::span<const Point> centres,
                         std::span<const Box> extents,
                         index_t leaf_size)
    : leaf_size_(leaf_size) {
  if (leaf_size < 1) {
    throw std::invalid_argument("cluster tree: the leaf size must be at least 1, not " +
                                std::to_string(leaf_size));
  }
  if (!extents.empty() && extents.size() != centres.size()) {
    throw std::invalid_argument("cluster tree: " + std::to_string(extents.size()) +
                                " extents given for " + std::to_string(centres.size()) + " items");
  }
  for (std::size_t k = 0; k < centres.size(); ++k) {
    for (double x : centres[k]) {
      if (!std::isfinite(x)) {
        throw std::invalid_argument("cluster tree: item " + std::to_string(k + 1) +
                                    " has a coordinate that is not a finite number");
      }
    }
  }
  permutation_.resize(centres.size());
  for (std::size_t k = 0; k < centres.size(); ++k) {
    permutation_[k] = static_cast<index_t>(k);
  }
  Cluster root;
  root.begin = 0;
  root.end = static_cast<index_t>(centres.size());
  clusters_.push_back(root);
  split(0, centres, extents);
}

std::span<const index_t> ClusterTree::items(const Cluster& c) const {
  return std::span<const index_t>(permutation_)
      .subspan(static_cast<std::size_t>(c.begin), static_cast<std::size_t>(c.size()));
}

void ClusterTree::split(int node, std::span<const Point> centres, std::span<const Box> extents) {
  const index_t begin = clusters_[node].begin;
  const index_t end = clusters_[node].end;
  depth_ = std::max(depth_, clusters_[node].level);
  Box centre_box;
  Box box;
  for (index_t k = begin; k < end; ++k) {
    const auto item = static_cast<std::size_t>(permutation_[static_cast<std::size_t>(k)]);
    centre_box.add(centres[item]);
    box.add(extents.empty() ? Box{centres[item], centres[item]} : extents[item]);
  }
  clusters_[node].box = box;
  if (end - begin <= leaf_size_) {
    return;
  }
  int axis = 0;
  for (int d = 1; d < 3; ++d) {
    if (centre_box.hi[d] - centre_box.lo[d] > centre_box.hi[axis] - centre_box.lo[axis]) {
      axis = d;
    }
  }
  using Offset = std::vector<index_t>::difference_type;
  auto first = permutation_.begin() + static_cast<Offset>(begin);
  auto last = permutation_.begin() + static_cast<Offset>(end);
  auto cut = first + static_cast<Offset>((end - begin) / 2);  // coincident: halved in order
  if (centre_box.hi[axis] > centre_box.lo[axis]) {
    cut = split_position(first, last, centres, axis, centre_box);
  }
  const index_t middle_position = begin + (cut - first);
  const int level = clusters_[node].level + 1;
  Cluster a;
  a.begin = begin;
  a.end = middle_position;
  a.level = level;
  clusters_.push_back(a);
  const int first_child = static_cast<int>(clusters_.size()) - 1;
  clusters_[node].first_child = first_child;
  split(first_child, centres, extents);
  Cluster b;
  b.begin = middle_position;
  b.end = end;
  b.level = level;
  clusters_.push_back(b);
  const int second_child = static_cast<int>(clusters_.size()) - 1;
  clusters_[node].second_child = second_child;
  split(second_child, centres, extents);
}

}  // namespace bem::hmatrix
