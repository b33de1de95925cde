// mtrans kept sparse: the point-to-point scalar matrix M_s in compressed rows (each point
// against the points it shares an element with) and products with M_s (x) I3, the
// traction-to-force matrix in the degree-of-freedom order, without a matrix of order 3 npt.
#pragma once

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "../matrizgeqf.h"
#include "point_elements.h"

namespace bem::hmatrix {

class SparseMtrans {
 public:
  // Entry (a, b) is the sum of element e's part over the elements around both points, in
  // increasing element number, as mtrans_scalar sums it: the dense M_s's entry bit for bit.
  SparseMtrans(const Problem& p, const PointElements& around)
      : start_(static_cast<std::size_t>(p.npt) + 1, 0) {
    std::vector<std::pair<index_t, double>> row;
    for (index_t a = 0; a < p.npt; ++a) {
      row.clear();
      for (const ElementNode& en : around.around(a)) {
        double me[3][3];
        mtrans_element(p, en.element, me);
        for (int k = 1; k <= 3; ++k) {
          const index_t b = p.inc(en.element, k) - 1;
          auto at =
              std::find_if(row.begin(), row.end(), [b](const auto& x) { return x.first == b; });
          if (at == row.end()) at = row.insert(row.end(), {b, 0.0});
          at->second += me[en.local - 1][k - 1];
        }
      }
      std::sort(row.begin(), row.end());
      for (const auto& [b, v] : row) {
        column_.push_back(b);
        value_.push_back(v);
      }
      start_[static_cast<std::size_t>(a) + 1] = static_cast<index_t>(column_.size());
    }
  }

  index_t points() const { return static_cast<index_t>(start_.size()) - 1; }

  // Row a of M_s (0-based): its columns in increasing order and their values.
  std::span<const index_t> columns(index_t a) const {
    return {column_.data() + start_[static_cast<std::size_t>(a)], row_length(a)};
  }
  std::span<const double> values(index_t a) const {
    return {value_.data() + start_[static_cast<std::size_t>(a)], row_length(a)};
  }

  // y = (M_s (x) I3) x for nrhs columns: x and y have 3 npt rows (leading dimensions ldx and
  // ldy, not overlapping). Each entry sums its row's terms in increasing column.
  void multiply(index_t nrhs, const double* x, index_t ldx, double* y, index_t ldy) const {
    for (index_t r = 0; r < nrhs; ++r) {
      const double* xr = x + r * ldx;
      double* yr = y + r * ldy;
      for (index_t a = 0; a < points(); ++a) {
        const auto cols = columns(a);
        const auto vals = values(a);
        for (int d = 0; d < 3; ++d) {
          double sum = 0.0;
          for (std::size_t k = 0; k < cols.size(); ++k) sum += vals[k] * xr[3 * cols[k] + d];
          yr[3 * a + d] = sum;
        }
      }
    }
  }

 private:
  std::size_t row_length(index_t a) const {
    return static_cast<std::size_t>(start_[static_cast<std::size_t>(a) + 1] -
                                    start_[static_cast<std::size_t>(a)]);
  }

  std::vector<index_t> start_;
  std::vector<index_t> column_;
  std::vector<double> value_;
};

}  // namespace bem::hmatrix
