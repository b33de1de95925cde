// The entries of g and h for any set of source points and any set of unknown points, by the
// core's own element integration, without forming the matrices: what the near-field blocks
// and the cross approximation of the far field are built from.
//
// With a relaxed FarRule, element pairs far from their source take the 4- or 3-point rule
// (Kelvin's and Mindlin's solutions, on the whole-element route): entries within the route's
// tolerance, no longer bit for bit. Without one (the default) the following holds.
//
// Entry (source point i, direction a; unknown point j, direction b) of g is the sum over the
// elements around j, in increasing element number from zero, of element_blocks(i, e)'s entry
// for j's local node: the additions assemble() makes for that entry, in its order, so every
// entry is bit for bit the dense route's (h before the rigid-body rule for its diagonal).
#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "../calculo.h"
#include "entry_generator.h"
#include "far_rule.h"
#include "point_elements.h"

namespace bem::hmatrix {

// Point indices count from 0 (point q is the core's point q + 1). Blocks are column-major:
// in a block of rows x cols, entry (3r + a, 3c + b) (a, b = 0..2) is direction a at source
// point rows[r] against direction b at unknown point cols[c].
template <class Traits>
class ElementEntries {
 public:
  // p (set up as for the dense route: element properties, fonte under opcao 2), the rule and
  // the adjacency of p must outlive the object.
  ElementEntries(const Problem& p,
                 const HammerRule& rule,
                 const PointElements& around,
                 FarRule far = {})
      : p_(p), rule_(rule), around_(around), mat_(material(p.pois)), far_(far) {}

  index_t points() const { return p_.npt; }

  // The block rows x cols of g into g (leading dimension ldg >= 3|rows|) and of h into h
  // (ldh), either null when not wanted (the integration gives both). Every entry of the block is
  // written. Safe to call from several threads at once; a point may appear more than once in cols.
  void block(std::span<const index_t> rows,
             std::span<const index_t> cols,
             double* g,
             index_t ldg,
             double* h,
             index_t ldh) const;

  // One source point against cols: 3 x 3|cols|, leading dimension 3.
  void row_block(index_t i, std::span<const index_t> cols, double* g, double* h) const {
    block({&i, 1}, cols, g, 3, h, 3);
  }

  // rows against one unknown point: 3|rows| x 3, leading dimension 3|rows|.
  void column_block(index_t j, std::span<const index_t> rows, double* g, double* h) const {
    const auto ld = static_cast<index_t>(3 * rows.size());
    block(rows, {&j, 1}, g, ld, h, ld);
  }

 private:
  // Local node `local` of `element` is the point in column position `col` of the block.
  struct Touch {
    index_t element;
    int local;
    index_t col;
  };
  // Elements around the block's columns, in increasing number: touches [first, last).
  struct Reach {
    index_t element;
    std::size_t first, last;
  };

  const Problem& p_;
  const HammerRule& rule_;
  const PointElements& around_;
  Material mat_;
  FarRule far_;
};

template <class Traits>
void ElementEntries<Traits>::block(std::span<const index_t> rows,
                                   std::span<const index_t> cols,
                                   double* g,
                                   index_t ldg,
                                   double* h,
                                   index_t ldh) const {
  using Kernel = typename Traits::Kernel;
  // Per-thread scratch, kept between calls: no allocation once it has grown.
  thread_local std::vector<Touch> touches;
  thread_local std::vector<Reach> reach;
  touches.clear();
  reach.clear();
  // Each element touching the columns once, however many of its nodes are among them.
  for (std::size_t c = 0; c < cols.size(); ++c) {
    for (const ElementNode& en : around_.around(cols[c])) {
      touches.push_back({en.element, en.local, static_cast<index_t>(c)});
    }
  }
  std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) {
    return x.element != y.element ? x.element < y.element
                                  : (x.local != y.local ? x.local < y.local : x.col < y.col);
  });
  for (std::size_t t = 0; t < touches.size(); ++t) {
    if (reach.empty() || reach.back().element != touches[t].element) {
      reach.push_back({touches[t].element, t, t + 1});
    } else {
      reach.back().last = t + 1;
    }
  }

  const auto width = static_cast<index_t>(3 * cols.size());
  int lanes = 0;
  if constexpr (has_batched_route<Kernel>()) lanes = whole_element_lanes(batch_kernel<Kernel>());
  // Runs of whole-element pairs, one for each rule: the full rule, and where the far rule is
  // relaxed the 4-point and the 3-point rule.
  struct Run {
    RegularElement el[kMaxWholeElementLanes];
    std::size_t reach[kMaxWholeElementLanes];
    ElementBlock g[kMaxWholeElementLanes], h[kMaxWholeElementLanes];
    int count = 0;
  };
  Run runs[3];
  const RegularPoints* run_points[3] = {&regular_points(1, rule_), nullptr, nullptr};
  const bool relaxed = far_.relaxed() && lanes > 0;
  if (relaxed) {
    run_points[1] = &whole_element_points(4);
    run_points[2] = &whole_element_points(3);
  }
  const double four = far_.four_point_ratio > 0.0 ? far_.four_point_ratio : HUGE_VAL;
  const double three = far_.three_point_ratio > 0.0 ? far_.three_point_ratio : HUGE_VAL;
  ElementBlock ge, he;

  // A source's three rows are summed in a contiguous buffer (3 x width), then stored: in a
  // tall block the rows' entries of one column lie ld apart.
  thread_local std::vector<double> sum_g, sum_h;
  sum_g.resize(static_cast<std::size_t>(3 * width));
  sum_h.resize(static_cast<std::size_t>(3 * width));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::fill(sum_g.begin(), sum_g.end(), 0.0);
    std::fill(sum_h.begin(), sum_h.end(), 0.0);
    const auto add = [&](const Reach& e, const ElementBlock& eg, const ElementBlock& eh) {
      for (std::size_t t = e.first; t < e.last; ++t) {
        const Touch& x = touches[t];
        for (int l = 1; l <= 3; ++l) {
          const index_t col = 3 * x.col + l - 1;
          for (int j = 1; j <= 3; ++j) {
            sum_g[static_cast<std::size_t>(3 * col + j - 1)] += eg(j, local_dof(x.local, l));
            sum_h[static_cast<std::size_t>(3 * col + j - 1)] += eh(j, local_dof(x.local, l));
          }
        }
      }
    };
    // A run of whole-element pairs is integrated and added before any later element, so
    // that under the full rule every entry still receives its elements in increasing order.
    const auto finish_run = [&](int k) {
      Run& run = runs[k];
      if (run.count == 0) return;
      if constexpr (has_batched_route<Kernel>()) {
        integrate_whole_elements_batched(batch_kernel<Kernel>(), mat_, run.el, run.count,
                                         *run_points[k], run.g, run.h);
      }
      for (int m = 0; m < run.count; ++m) add(reach[run.reach[m]], run.g[m], run.h[m]);
      run.count = 0;
    };
    const auto finish_runs = [&] {
      for (int k = 0; k < 3; ++k) finish_run(k);
    };
    double s[3];
    source_point(p_, rows[r] + 1, s);
    for (std::size_t q = 0; q < reach.size(); ++q) {
      const index_t e = reach[q].element;
      if (lanes > 0) {
        int k = 0;
        if (relaxed) {
          const double ratio = nearest_node(p_, e, s).dmin / mean_side(p_, e);
          k = ratio >= three ? 2 : (ratio >= four ? 1 : 0);
        }
        Run& run = runs[k];
        if (whole_element_pair<Traits>(p_, s, e, run.el[run.count])) {
          run.reach[run.count++] = q;
          if (run.count == lanes) finish_run(k);
          continue;
        }
      }
      finish_runs();
      element_blocks<Traits>(p_, rule_, s, e, ge, he);
      add(reach[q], ge, he);
    }
    finish_runs();
    const index_t row0 = static_cast<index_t>(3 * r);
    for (index_t col = 0; col < width; ++col) {
      for (int a = 0; a < 3; ++a) {
        const auto at = static_cast<std::size_t>(3 * col + a);
        if (g != nullptr) g[row0 + a + ldg * col] = sum_g[at];
        if (h != nullptr) h[row0 + a + ldh * col] = sum_h[at];
      }
    }
  }
}

enum class Influence { g, h };

// One of the two matrices as the H-matrix's entry generator: compressed on its own (g where
// rigidez leaves h out; tests).
template <class Traits>
class ElementEntryGenerator final : public EntryGenerator {
 public:
  // entries must outlive the object.
  ElementEntryGenerator(const ElementEntries<Traits>& entries, Influence which)
      : entries_(entries), which_(which) {}

  index_t row_points() const override { return entries_.points(); }
  index_t column_points() const override { return entries_.points(); }

  void row_block(index_t i, std::span<const index_t> cols, double* out) const override {
    block({&i, 1}, cols, out);
  }
  void column_block(index_t j, std::span<const index_t> rows, double* out) const override {
    block(rows, {&j, 1}, out);
  }
  // Every element around the columns once for all the rows, not once per column.
  void dense_block(std::span<const index_t> rows,
                   std::span<const index_t> cols,
                   double* out) const override {
    block(rows, cols, out);
  }

 private:
  void block(std::span<const index_t> rows, std::span<const index_t> cols, double* out) const {
    const auto ld = static_cast<index_t>(3 * rows.size());
    if (which_ == Influence::g) {
      entries_.block(rows, cols, out, ld, nullptr, ld);
    } else {
      entries_.block(rows, cols, nullptr, ld, out, ld);
    }
  }

  const ElementEntries<Traits>& entries_;
  Influence which_;
};

// g (first) and h (second) as a paired generator: each element pair integrated once for both.
template <class Traits>
class ElementPairGenerator final : public PairedEntryGenerator {
 public:
  // entries must outlive the object.
  explicit ElementPairGenerator(const ElementEntries<Traits>& entries) : entries_(entries) {}

  index_t row_points() const override { return entries_.points(); }
  index_t column_points() const override { return entries_.points(); }

  void row_block(index_t i, std::span<const index_t> cols, double* g, double* h) const override {
    entries_.block({&i, 1}, cols, g, 3, h, 3);
  }
  void column_block(index_t j, std::span<const index_t> rows, double* g, double* h) const override {
    dense_block(rows, {&j, 1}, g, h);
  }
  void dense_block(std::span<const index_t> rows,
                   std::span<const index_t> cols,
                   double* g,
                   double* h) const override {
    const auto ld = static_cast<index_t>(3 * rows.size());
    entries_.block(rows, cols, g, ld, h, ld);
  }

 private:
  const ElementEntries<Traits>& entries_;
};

}  // namespace bem::hmatrix
