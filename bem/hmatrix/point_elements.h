// The elements around each point, in compressed rows: for point q (counted from 0), the
// elements with q among their nodes in increasing element number, each with q's local node.
// Built once from the incidence; the entries of g and h and the sparse mtrans walk it.
#pragma once

#include <span>
#include <vector>

#include "../problem.h"
#include "cluster_tree.h"

namespace bem::hmatrix {

struct ElementNode {
  index_t element;  // 1..nelem, as the core numbers elements
  int local;        // 1..3: the point's local node in the element
};

class PointElements {
 public:
  explicit PointElements(const Problem& p) : start_(static_cast<std::size_t>(p.npt) + 1, 0) {
    for (index_t e = 1; e <= p.nelem; ++e) {
      for (int k = 1; k <= 3; ++k) ++start_[static_cast<std::size_t>(p.inc(e, k))];
    }
    for (std::size_t q = 1; q < start_.size(); ++q) start_[q] += start_[q - 1];
    around_.resize(static_cast<std::size_t>(start_.back()));
    std::vector<index_t> next(start_.begin(), start_.end() - 1);
    // Elements in increasing order, so each point's list comes out sorted.
    for (index_t e = 1; e <= p.nelem; ++e) {
      for (int k = 1; k <= 3; ++k) {
        const auto q = static_cast<std::size_t>(p.inc(e, k) - 1);
        around_[static_cast<std::size_t>(next[q]++)] = {e, k};
      }
    }
  }

  index_t points() const { return static_cast<index_t>(start_.size()) - 1; }

  // The elements around point q (0-based), in increasing element number.
  std::span<const ElementNode> around(index_t q) const {
    const auto b = static_cast<std::size_t>(start_[static_cast<std::size_t>(q)]);
    const auto e = static_cast<std::size_t>(start_[static_cast<std::size_t>(q) + 1]);
    return {around_.data() + b, e - b};
  }

 private:
  std::vector<index_t> start_;
  std::vector<ElementNode> around_;
};

// The box of each unknown's support (point q's elements, every node of them): what the
// columns' cluster tree encloses, so that the admissibility of a block holds for the whole
// integral of its unknowns and not only for their points.
inline std::vector<Box> support_boxes(const Problem& p, const PointElements& around) {
  std::vector<Box> boxes(static_cast<std::size_t>(p.npt));
  for (index_t q = 0; q < p.npt; ++q) {
    Box& b = boxes[static_cast<std::size_t>(q)];
    for (const ElementNode& en : around.around(q)) {
      for (int k = 1; k <= 3; ++k) {
        b.add(Point{p.node(en.element, k, 1), p.node(en.element, k, 2), p.node(en.element, k, 3)});
      }
    }
  }
  return boxes;
}

}  // namespace bem::hmatrix
