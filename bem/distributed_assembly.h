// Assembly of the rows and columns of g and h that one process holds in a 2-D block-cyclic
// layout: the same per-pair work as assemble() (element_blocks, the same order of additions
// for every entry), restricted to the source points of the process's rows and to the elements
// that reach its columns. The rigid-body rule for the diagonal blocks is split in two halves
// around a sum over the process row, which the caller makes (the core knows no message passing).
#pragma once

#include <algorithm>
#include <vector>

#include "calculo.h"

namespace bem {

// One dimension of a block-cyclic layout: n indices (0-based) in blocks of nb, block b held
// by process (b mod procs); this process is `me`. The local index of a held global index
// counts the held indices before it.
struct CyclicAxis {
  index_t n = 0;
  index_t nb = 1;
  int procs = 1;
  int me = 0;

  int owner(index_t global) const { return static_cast<int>((global / nb) % procs); }
  bool held(index_t global) const { return owner(global) == me; }
  index_t local(index_t global) const { return (global / (nb * procs)) * nb + global % nb; }
  index_t global(index_t local_index) const {
    return (local_index / nb) * nb * procs + me * nb + local_index % nb;
  }
  // Number of held indices (ScaLAPACK's NUMROC with source process 0).
  index_t count() const {
    const index_t blocks = n / nb, extra = n % nb;
    index_t c = (blocks / procs) * nb;
    const index_t rest = blocks % procs;
    if (me < rest) {
      c += nb;
    } else if (me == rest) {
      c += extra;
    }
    return c;
  }
};

// Where the degree of freedom (point i, direction k), both 1-based, sits among the columns,
// 0-based: point-major 3(i - 1) + k - 1 (the core's dof order), or direction-major
// (k - 1) stride + i - 1 (stride >= npt), in which the columns of one direction are
// contiguous; columns npt .. stride - 1 of each direction are then padding.
enum class DofOrder { point_major, direction_major };
inline index_t dof_index(DofOrder order, index_t stride, index_t point, int k) {
  return order == DofOrder::point_major ? dof(point, k) - 1 : (k - 1) * stride + point - 1;
}

// A process's block of a matrix with 3 npt rows in point-major order on `rows` and columns in
// `order` on `cols`; column-major local storage with leading dimension ld (>= held rows).
struct LocalBlock {
  double* data = nullptr;  // null: the matrix is not wanted
  index_t ld = 1;
  CyclicAxis rows;
  CyclicAxis cols;
  DofOrder order = DofOrder::point_major;
  index_t stride = 0;  // direction-major only

  index_t column(index_t point, int k) const { return dof_index(order, stride, point, k); }
  // The point (1-based) and direction (1..3) of a column; false for a padding column.
  bool column_dof(index_t col, index_t npt, index_t& point, int& k) const {
    if (order == DofOrder::point_major) {
      point = col / 3 + 1;
      k = static_cast<int>(col % 3) + 1;
      return true;
    }
    point = col % stride + 1;
    k = static_cast<int>(col / stride) + 1;
    return point <= npt;
  }
};

// True when a column of element e's points is held in `b` (or b is not wanted).
inline bool element_reaches(const Problem& p, index_t e, const LocalBlock& b) {
  if (b.data == nullptr) return false;
  for (int m = 1; m <= 3; ++m) {
    for (int l = 1; l <= 3; ++l) {
      if (b.cols.held(b.column(p.inc(e, m), l))) return true;
    }
  }
  return false;
}

// Adds every element's blocks into the held entries of g and h (zero on entry; h.data may
// be null when h is not needed). Every held entry receives the same additions in the same
// order as in assemble(), so it comes out bit-identical. The rows of g and h must be split
// alike, in blocks of a multiple of 3 rows, so that a point's three rows are held together.
template <class Traits>
void assemble_held_rows(const Problem& p, const HammerRule& rule, LocalBlock g, LocalBlock h) {
  std::vector<index_t> points;
  for (index_t i = 1; i <= p.npt; ++i) {
    if (g.rows.held(dof(i, 1) - 1)) points.push_back(i);
  }
  std::vector<index_t> elements;
  for (index_t e = 1; e <= p.nelem; ++e) {
    if (element_reaches(p, e, g) || element_reaches(p, e, h)) elements.push_back(e);
  }
  const auto add = [&p](const LocalBlock& b, index_t i, index_t e, const ElementBlock& blk) {
    if (b.data == nullptr) return;
    for (int m = 1; m <= 3; ++m) {
      for (int l = 1; l <= 3; ++l) {
        const index_t col = b.column(p.inc(e, m), l);
        if (!b.cols.held(col)) continue;
        double* target = b.data + b.cols.local(col) * b.ld;
        for (int j = 1; j <= 3; ++j) target[b.rows.local(dof(i, j) - 1)] += blk(j, local_dof(m, l));
      }
    }
  };
  parallel_for(static_cast<std::int64_t>(points.size()), [&](std::int64_t begin, std::int64_t end) {
    ElementBlock ge, he;
    for (std::int64_t q = begin; q < end; ++q) {
      const index_t i = points[static_cast<std::size_t>(q)];
      double s[3];
      source_point(p, i, s);
      for (const index_t e : elements) {
        element_blocks<Traits>(p, rule, s, e, ge, he);
        add(g, i, e, ge);
        add(h, i, e, he);
      }
    }
  });
}

// First half of the rigid-body rule: for every held row r = dof(i, c) of a boundary point i,
// sums[3 lr + d - 1] (lr the local row) = the sum of h(r, dof(m, d)) over the held columns of
// boundary points m != i. The caller adds these over the process row before the second half.
inline void diagonal_row_sums(const Problem& p, const LocalBlock& h, std::vector<double>& sums) {
  const index_t rows = h.rows.count(), cols = h.cols.count();
  sums.assign(static_cast<std::size_t>(3 * rows), 0.0);
  for (index_t lc = 0; lc < cols; ++lc) {
    index_t m = 0;
    int d = 0;
    if (!h.column_dof(h.cols.global(lc), p.npt, m, d) || m > p.ncont) continue;
    const double* column = h.data + lc * h.ld;
    for (index_t lr = 0; lr < rows; ++lr) {
      const index_t i = h.rows.global(lr) / 3 + 1;
      if (i <= p.ncont && i != m) sums[static_cast<std::size_t>(3 * lr + d - 1)] += column[lr];
    }
  }
}

// Second half: each held entry of a boundary point's diagonal block becomes base * I minus
// the row sums over the whole process row.
inline void apply_diagonal_blocks(const Problem& p,
                                  double base,
                                  const std::vector<double>& sums,
                                  LocalBlock& h) {
  const index_t rows = h.rows.count();
  for (index_t lr = 0; lr < rows; ++lr) {
    const index_t row = h.rows.global(lr);
    const index_t i = row / 3 + 1;
    if (i > p.ncont) continue;
    const int c = static_cast<int>(row % 3) + 1;
    for (int d = 1; d <= 3; ++d) {
      const index_t col = h.column(i, d);
      if (!h.cols.held(col)) continue;
      h.data[h.cols.local(col) * h.ld + lr] =
          (c == d ? base : 0.0) - sums[static_cast<std::size_t>(3 * lr + d - 1)];
    }
  }
}

}  // namespace bem
