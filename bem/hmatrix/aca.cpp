#include "aca.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "small_dense.h"

namespace bem::hmatrix {

namespace {

std::size_t at(index_t ld, index_t i, index_t j) {
  return static_cast<std::size_t>(i + ld * j);
}

double dot(index_t n, const double* a, const double* b) {
  return dot_product(n, a, b);
}

class Cross {
 public:
  Cross(const EntryGenerator& generator,
        std::span<const index_t> rows,
        std::span<const index_t> cols,
        const AcaOptions& options,
        AcaResult& result)
      : generator_(generator),
        rows_(rows),
        cols_(cols),
        options_(options),
        result_(result),
        row_points_(static_cast<index_t>(rows.size())),
        column_points_(static_cast<index_t>(cols.size())),
        m_(3 * row_points_),
        n_(3 * column_points_),
        row_point_used_(rows.size(), 0),
        row_used_(3 * rows.size(), 0),
        column_used_(3 * cols.size(), 0) {
    result_.low_rank.rows = m_;
    result_.low_rank.columns = n_;
  }

  // Runs the approximation; false when the rank outgrew the limit.
  bool run();

 private:
  LowRank& approx() { return result_.low_rank; }

  // The residual of row point i's three rows: 3 x n, leading dimension 3.
  void residual_row(index_t i) {
    row_.resize(static_cast<std::size_t>(3 * n_));
    generator_.row_block(rows_[static_cast<std::size_t>(i)], cols_, row_.data());
    ++result_.rows_evaluated;
    const LowRank& a = result_.low_rank;
    for (index_t k = 0; k < a.rank; ++k) {
      for (int d = 0; d < 3; ++d) {
        const double f = a.u[at(m_, 3 * i + d, k)];
        if (f == 0.0) {
          continue;
        }
        for (index_t c = 0; c < n_; ++c) {
          row_[at(3, d, c)] -= f * a.v[at(n_, c, k)];
        }
      }
    }
    row_point_used_[static_cast<std::size_t>(i)] = 1;
  }

  // The residual of column point j's three columns: m x 3, leading dimension m.
  void residual_column(index_t j) {
    column_.resize(static_cast<std::size_t>(3 * m_));
    generator_.column_block(cols_[static_cast<std::size_t>(j)], rows_, column_.data());
    ++result_.columns_evaluated;
    const LowRank& a = result_.low_rank;
    for (index_t k = 0; k < a.rank; ++k) {
      for (int d = 0; d < 3; ++d) {
        const double f = a.v[at(n_, 3 * j + d, k)];
        if (f == 0.0) {
          continue;
        }
        for (index_t r = 0; r < m_; ++r) {
          column_[at(m_, r, d)] -= a.u[at(m_, r, k)] * f;
        }
      }
    }
  }

  // The Frobenius norm of the residual row in hand; best is the unused column point with the
  // largest 3 x 3 block in it (-1 when none is left).
  double row_norm(index_t& best) const {
    best = -1;
    double largest = -1.0;
    double total = 0.0;
    for (index_t c = 0; c < column_points_; ++c) {
      if (column_used_[static_cast<std::size_t>(3 * c)] != 0) {
        continue;
      }
      double s = 0.0;
      for (int b = 0; b < 3; ++b) {
        for (int d = 0; d < 3; ++d) {
          const double x = row_[at(3, d, 3 * c + b)];
          s += x * x;
        }
      }
      total += s;
      if (s > largest) {
        largest = s;
        best = c;
      }
    }
    return std::sqrt(total);
  }

  // ACA gives up beyond three quarters of the block's smaller side: the factors would take more
  // than the dense block.
  index_t rank_limit() const { return std::max<index_t>(1, 3 * std::min(m_, n_) / 4); }

  // The tolerance's share at one row point: eps ||S|| / sqrt(row points).
  double row_point_threshold() const {
    return options_.eps * std::sqrt(norm2_) / std::sqrt(static_cast<double>(row_points_));
  }

  // Looks at unused row points spread over the block (a fixed sequence); returns one whose
  // residual row, now in hand, exceeds the row point threshold, or -1.
  index_t check_rows() {
    int done = 0;
    while (done < options_.check_rows) {
      index_t candidate = -1;
      for (index_t tries = 0; tries < row_points_ && candidate < 0; ++tries) {
        const double f = 0.5 + 0.6180339887498949 * static_cast<double>(check_sequence_++);
        const auto p = static_cast<index_t>((f - std::floor(f)) * static_cast<double>(row_points_));
        if (row_point_used_[static_cast<std::size_t>(std::min(p, row_points_ - 1))] == 0) {
          candidate = std::min(p, row_points_ - 1);
        }
      }
      if (candidate < 0) {
        for (index_t p = 0; p < row_points_; ++p) {
          if (row_point_used_[static_cast<std::size_t>(p)] == 0) {
            candidate = p;
            break;
          }
        }
      }
      if (candidate < 0) {
        return -1;
      }
      residual_row(candidate);
      ++done;
      index_t best = -1;
      if (row_norm(best) > row_point_threshold()) {
        return candidate;
      }
    }
    return -1;
  }

  // Appends unew (m x r) vnew (n x r) and updates the norm estimate; returns ||unew vnew^T||.
  double append(const std::vector<double>& unew, const std::vector<double>& vnew, index_t r) {
    LowRank& a = approx();
    double crossed = 0.0;
    for (index_t l = 0; l < a.rank; ++l) {
      for (index_t q = 0; q < r; ++q) {
        crossed += dot(m_, &a.u[at(m_, 0, l)], &unew[at(m_, 0, q)]) *
                   dot(n_, &a.v[at(n_, 0, l)], &vnew[at(n_, 0, q)]);
      }
    }
    double self = 0.0;
    for (index_t p = 0; p < r; ++p) {
      for (index_t q = 0; q < r; ++q) {
        self += dot(m_, &unew[at(m_, 0, p)], &unew[at(m_, 0, q)]) *
                dot(n_, &vnew[at(n_, 0, p)], &vnew[at(n_, 0, q)]);
      }
    }
    self = std::max(self, 0.0);
    norm2_ = std::max(norm2_ + 2.0 * crossed + self, 0.0);
    a.append(unew.data(), vnew.data(), r);
    return std::sqrt(self);
  }

  bool block_step(index_t i, bool& converged, index_t& next);
  bool scalar_step(index_t i, bool& converged, index_t& next);

  const EntryGenerator& generator_;
  std::span<const index_t> rows_;
  std::span<const index_t> cols_;
  const AcaOptions& options_;
  AcaResult& result_;
  index_t row_points_;
  index_t column_points_;
  index_t m_;
  index_t n_;
  std::vector<char> row_point_used_;
  std::vector<char> row_used_;     // scalar rows used as pivots
  std::vector<char> column_used_;  // scalar columns used as pivots
  std::vector<double> row_;
  std::vector<double> column_;
  double norm2_ = 0.0;
  std::int64_t check_sequence_ = 0;
};

// One block step from the residual row of row point i in hand. Returns false when the rank
// would outgrow the limit; sets converged and the next row point (-1: none left).
bool Cross::block_step(index_t i, bool& converged, index_t& next) {
  index_t j = -1;
  const double norm = row_norm(j);
  if (j < 0 || norm <= row_point_threshold() || norm == 0.0) {
    converged = true;
    next = -1;
    return true;
  }
  residual_column(j);
  for (int b = 0; b < 3; ++b) {
    column_used_[static_cast<std::size_t>(3 * j + b)] = 1;
  }
  for (int d = 0; d < 3; ++d) {
    row_used_[static_cast<std::size_t>(3 * i + d)] = 1;
  }
  // The pivot block P = residual(i, j), taken from the row; R ~ column P^+ row.
  double pivot[9];
  for (int b = 0; b < 3; ++b) {
    for (int d = 0; d < 3; ++d) {
      pivot[d + 3 * b] = row_[at(3, d, 3 * j + b)];
    }
  }
  std::vector<double> w, s, z;
  jacobi_svd(3, 3, pivot, 3, w, s, z);
  index_t r = 0;
  while (r < 3 && s[static_cast<std::size_t>(r)] > 1e-10 * s[0]) {
    ++r;
  }
  const index_t limit = rank_limit();
  if (approx().rank + r > limit) {
    return false;
  }
  std::vector<double> unew(static_cast<std::size_t>(m_ * r), 0.0);
  std::vector<double> vnew(static_cast<std::size_t>(n_ * r), 0.0);
  for (index_t q = 0; q < r; ++q) {
    const double inv = 1.0 / s[static_cast<std::size_t>(q)];
    for (int b = 0; b < 3; ++b) {
      const double f = z[at(3, b, q)] * inv;
      for (index_t row = 0; row < m_; ++row) {
        unew[at(m_, row, q)] += column_[at(m_, row, b)] * f;
      }
    }
    for (int d = 0; d < 3; ++d) {
      const double f = w[at(3, d, q)];
      for (index_t c = 0; c < n_; ++c) {
        vnew[at(n_, c, q)] += row_[at(3, d, c)] * f;
      }
    }
  }
  const double step = append(unew, vnew, r);
  converged = step <= options_.eps * std::sqrt(norm2_);
  next = -1;
  double best = -1.0;
  for (index_t p = 0; p < row_points_; ++p) {
    if (row_point_used_[static_cast<std::size_t>(p)] != 0) {
      continue;
    }
    double t = 0.0;
    for (index_t q = 0; q < r; ++q) {
      for (int d = 0; d < 3; ++d) {
        const double x = unew[at(m_, 3 * p + d, q)];
        t += x * x;
      }
    }
    if (t > best) {
      best = t;
      next = p;
    }
  }
  return true;
}

// One scalar step: the scalar row of point i with the largest residual, rank 1.
bool Cross::scalar_step(index_t i, bool& converged, index_t& next) {
  int d_best = -1;
  index_t c_best = -1;
  double largest = 0.0;
  double norm2 = 0.0;  // of the scalar row holding the largest entry
  for (int d = 0; d < 3; ++d) {
    if (row_used_[static_cast<std::size_t>(3 * i + d)] != 0) {
      continue;
    }
    double row2 = 0.0;
    for (index_t c = 0; c < n_; ++c) {
      row2 += row_[at(3, d, c)] * row_[at(3, d, c)];
    }
    for (index_t c = 0; c < n_; ++c) {
      if (column_used_[static_cast<std::size_t>(c)] != 0) {
        continue;
      }
      const double x = std::abs(row_[at(3, d, c)]);
      if (x > largest) {
        largest = x;
        d_best = d;
        c_best = c;
        norm2 = row2;
      }
    }
  }
  const double threshold = options_.eps * std::sqrt(norm2_) / std::sqrt(static_cast<double>(m_));
  if (d_best < 0 || std::sqrt(norm2) <= threshold) {
    converged = true;
    next = -1;
    return true;
  }
  residual_column(c_best / 3);
  row_used_[static_cast<std::size_t>(3 * i + d_best)] = 1;
  column_used_[static_cast<std::size_t>(c_best)] = 1;
  const int b = static_cast<int>(c_best % 3);
  const double pivot = row_[at(3, d_best, c_best)];
  const index_t limit = rank_limit();
  if (approx().rank + 1 > limit) {
    return false;
  }
  std::vector<double> unew(static_cast<std::size_t>(m_));
  std::vector<double> vnew(static_cast<std::size_t>(n_));
  for (index_t row = 0; row < m_; ++row) {
    unew[static_cast<std::size_t>(row)] = column_[at(m_, row, b)] / pivot;
  }
  for (index_t c = 0; c < n_; ++c) {
    vnew[static_cast<std::size_t>(c)] = row_[at(3, d_best, c)];
  }
  const double step = append(unew, vnew, 1);
  converged = step <= options_.eps * std::sqrt(norm2_);
  // Next: the unused scalar row with the largest entry of the new column.
  next = -1;
  double best = -1.0;
  for (index_t row = 0; row < m_; ++row) {
    if (row_used_[static_cast<std::size_t>(row)] != 0) {
      continue;
    }
    const double x = std::abs(unew[static_cast<std::size_t>(row)]);
    if (x > best) {
      best = x;
      next = row / 3;
    }
  }
  return true;
}

bool Cross::run() {
  if (row_points_ == 0 || column_points_ == 0) {
    return true;
  }
  index_t i = 0;
  residual_row(i);
  for (;;) {
    bool converged = false;
    index_t next = -1;
    const bool kept = options_.pivoting == Pivoting::block ? block_step(i, converged, next)
                                                           : scalar_step(i, converged, next);
    if (!kept) {
      return false;
    }
    if (converged || next < 0) {
      i = check_rows();
      if (i < 0) {
        return true;
      }
      continue;  // the residual row of i is in hand
    }
    i = next;
    residual_row(i);
  }
}

}  // namespace

AcaResult aca(const EntryGenerator& generator,
              std::span<const index_t> rows,
              std::span<const index_t> cols,
              const AcaOptions& options) {
  if (!(options.eps > 0.0)) {
    throw std::invalid_argument("adaptive cross approximation: the tolerance must be positive");
  }
  AcaResult result;
  Cross cross(generator, rows, cols, options, result);
  const bool converged = cross.run();
  result.entries_evaluated =
      9.0 * (static_cast<double>(result.rows_evaluated) * static_cast<double>(cols.size()) +
             static_cast<double>(result.columns_evaluated) * static_cast<double>(rows.size()));
  if (!converged) {
    result.dense = true;
    result.low_rank = LowRank{};
    result.dense_entries.assign(9 * rows.size() * cols.size(), 0.0);
    generator.dense_block(rows, cols, result.dense_entries.data());
    result.entries_evaluated += static_cast<double>(result.dense_entries.size());
    return result;
  }
  result.aca_rank = result.low_rank.rank;
  if (options.recompress) {
    recompress(result.low_rank, options.eps);
    const LowRank& a = result.low_rank;
    if (a.rank * (a.rows + a.columns) >= a.rows * a.columns) {
      // No saving: stored dense, from the factors (within the tolerance already).
      result.dense = true;
      result.dense_entries = a.dense();
      result.low_rank = LowRank{};
    }
  }
  return result;
}

}  // namespace bem::hmatrix
