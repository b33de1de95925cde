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

// The raw row and column blocks of one or two matrices, each call giving all of them.
class Source {
 public:
  virtual ~Source() = default;
  virtual int matrices() const = 0;
  virtual void row(index_t i, std::span<const index_t> cols, double* const* out) const = 0;
  virtual void column(index_t j, std::span<const index_t> rows, double* const* out) const = 0;
  virtual void dense(std::span<const index_t> rows,
                     std::span<const index_t> cols,
                     double* const* out) const = 0;
};

class SingleSource final : public Source {
 public:
  explicit SingleSource(const EntryGenerator& g) : g_(g) {}
  int matrices() const override { return 1; }
  void row(index_t i, std::span<const index_t> cols, double* const* out) const override {
    g_.row_block(i, cols, out[0]);
  }
  void column(index_t j, std::span<const index_t> rows, double* const* out) const override {
    g_.column_block(j, rows, out[0]);
  }
  void dense(std::span<const index_t> rows,
             std::span<const index_t> cols,
             double* const* out) const override {
    g_.dense_block(rows, cols, out[0]);
  }

 private:
  const EntryGenerator& g_;
};

class PairSource final : public Source {
 public:
  explicit PairSource(const PairedEntryGenerator& g) : g_(g) {}
  int matrices() const override { return 2; }
  void row(index_t i, std::span<const index_t> cols, double* const* out) const override {
    g_.row_block(i, cols, out[0], out[1]);
  }
  void column(index_t j, std::span<const index_t> rows, double* const* out) const override {
    g_.column_block(j, rows, out[0], out[1]);
  }
  void dense(std::span<const index_t> rows,
             std::span<const index_t> cols,
             double* const* out) const override {
    g_.dense_block(rows, cols, out[0], out[1]);
  }

 private:
  const PairedEntryGenerator& g_;
};

// The cross approximation of one or two matrices sharing their row points.
class Cross {
 public:
  Cross(const Source& source,
        std::span<const index_t> rows,
        std::span<const index_t> cols,
        const AcaOptions& options,
        AcaResult* results)
      : source_(source),
        rows_(rows),
        cols_(cols),
        options_(options),
        row_points_(static_cast<index_t>(rows.size())),
        column_points_(static_cast<index_t>(cols.size())),
        m_(3 * row_points_),
        n_(3 * column_points_),
        row_point_used_(rows.size(), 0),
        tracks_(static_cast<std::size_t>(source.matrices())) {
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
      Track& tr = tracks_[t];
      tr.result = &results[t];
      tr.result->low_rank.rows = m_;
      tr.result->low_rank.columns = n_;
      tr.row_used.assign(3 * rows.size(), 0);
      tr.column_used.assign(3 * cols.size(), 0);
      tr.raw_row.resize(static_cast<std::size_t>(3 * n_));
      tr.raw_column.resize(static_cast<std::size_t>(3 * m_));
    }
  }

  // Runs the approximation; afterwards failed(t) tells whether matrix t's rank outgrew the limit.
  void run();
  bool failed(std::size_t t) const { return tracks_[t].failed; }
  index_t rows_evaluated() const { return rows_evaluated_; }
  index_t columns_evaluated() const { return columns_evaluated_; }

 private:
  struct Track {
    AcaResult* result = nullptr;
    std::vector<char> row_used;     // scalar rows used as pivots
    std::vector<char> column_used;  // scalar columns used as pivots
    std::vector<double> raw_row, raw_column;
    std::vector<double> row;     // residual row in hand, 3 x n
    std::vector<double> column;  // residual column, m x 3
    std::vector<double> unew;    // the last step's new u columns, m x new_rank
    index_t new_rank = 0;
    double norm2 = 0.0;
    bool active = true;  // still approximating (not converged)
    bool failed = false;
  };

  // Fetches row point i of every matrix and forms each live track's residual row; a track
  // whose residual there exceeds its row point threshold becomes active. Returns whether any
  // track is active.
  bool take_row(index_t i) {
    double* out[2] = {nullptr, nullptr};
    for (std::size_t t = 0; t < tracks_.size(); ++t) out[t] = tracks_[t].raw_row.data();
    source_.row(rows_[static_cast<std::size_t>(i)], cols_, out);
    ++rows_evaluated_;
    row_point_used_[static_cast<std::size_t>(i)] = 1;
    bool any = false;
    for (Track& tr : tracks_) {
      if (tr.failed) continue;
      residual_row(tr, i);
      index_t best = -1;
      if (row_norm(tr, best) > row_point_threshold(tr)) tr.active = true;
      any = any || tr.active;
    }
    return any;
  }

  // The residual of row point i's three rows: 3 x n, leading dimension 3.
  void residual_row(Track& tr, index_t i) {
    tr.row = tr.raw_row;
    const LowRank& a = tr.result->low_rank;
    for (index_t k = 0; k < a.rank; ++k) {
      for (int d = 0; d < 3; ++d) {
        const double f = a.u[at(m_, 3 * i + d, k)];
        if (f == 0.0) {
          continue;
        }
        for (index_t c = 0; c < n_; ++c) {
          tr.row[at(3, d, c)] -= f * a.v[at(n_, c, k)];
        }
      }
    }
  }

  // The residual of column point j's three columns: m x 3, leading dimension m. The raw
  // columns of every matrix come from one call, kept for a second matrix pivoting on j.
  void residual_column(Track& tr, index_t j) {
    if (fetched_column_ != j) {
      double* out[2] = {nullptr, nullptr};
      for (std::size_t t = 0; t < tracks_.size(); ++t) out[t] = tracks_[t].raw_column.data();
      source_.column(cols_[static_cast<std::size_t>(j)], rows_, out);
      ++columns_evaluated_;
      fetched_column_ = j;
    }
    tr.column = tr.raw_column;
    const LowRank& a = tr.result->low_rank;
    for (index_t k = 0; k < a.rank; ++k) {
      for (int d = 0; d < 3; ++d) {
        const double f = a.v[at(n_, 3 * j + d, k)];
        if (f == 0.0) {
          continue;
        }
        for (index_t r = 0; r < m_; ++r) {
          tr.column[at(m_, r, d)] -= a.u[at(m_, r, k)] * f;
        }
      }
    }
  }

  // The Frobenius norm of the residual row in hand; best is the unused column point with the
  // largest 3 x 3 block in it (-1 when none is left).
  double row_norm(const Track& tr, index_t& best) const {
    best = -1;
    double largest = -1.0;
    double total = 0.0;
    for (index_t c = 0; c < column_points_; ++c) {
      if (tr.column_used[static_cast<std::size_t>(3 * c)] != 0) {
        continue;
      }
      double s = 0.0;
      for (int b = 0; b < 3; ++b) {
        for (int d = 0; d < 3; ++d) {
          const double x = tr.row[at(3, d, 3 * c + b)];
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
  double row_point_threshold(const Track& tr) const {
    return options_.eps * std::sqrt(tr.norm2) / std::sqrt(static_cast<double>(row_points_));
  }

  // Looks at unused row points spread over the block (a fixed sequence); returns one whose
  // residual row, now in hand, exceeds a live matrix's row point threshold, or -1.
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
      ++done;
      if (take_row(candidate)) {
        return candidate;
      }
    }
    return -1;
  }

  // Appends unew (m x r) vnew (n x r) and updates the norm estimate; returns ||unew vnew^T||.
  double append(Track& tr,
                const std::vector<double>& unew,
                const std::vector<double>& vnew,
                index_t r) {
    LowRank& a = tr.result->low_rank;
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
    tr.norm2 = std::max(tr.norm2 + 2.0 * crossed + self, 0.0);
    a.append(unew.data(), vnew.data(), r);
    return std::sqrt(self);
  }

  void block_step(Track& tr, index_t i);
  void scalar_step(Track& tr, index_t i, index_t& next);

  const Source& source_;
  std::span<const index_t> rows_;
  std::span<const index_t> cols_;
  const AcaOptions& options_;
  index_t row_points_;
  index_t column_points_;
  index_t m_;
  index_t n_;
  std::vector<char> row_point_used_;
  std::vector<Track> tracks_;
  index_t fetched_column_ = -1;
  index_t rows_evaluated_ = 0;
  index_t columns_evaluated_ = 0;
  std::int64_t check_sequence_ = 0;
};

// One block step of an active track from its residual row of row point i in hand: the pivot
// is its largest 3 x 3 block, the update of rank up to 3 is kept in unew. Leaves the track
// inactive when converged, failed when the rank would outgrow the limit.
void Cross::block_step(Track& tr, index_t i) {
  tr.new_rank = 0;
  index_t j = -1;
  const double norm = row_norm(tr, j);
  if (j < 0 || norm <= row_point_threshold(tr) || norm == 0.0) {
    tr.active = false;
    return;
  }
  residual_column(tr, j);
  for (int b = 0; b < 3; ++b) {
    tr.column_used[static_cast<std::size_t>(3 * j + b)] = 1;
  }
  for (int d = 0; d < 3; ++d) {
    tr.row_used[static_cast<std::size_t>(3 * i + d)] = 1;
  }
  // The pivot block P = residual(i, j), taken from the row; R ~ column P^+ row.
  double pivot[9];
  for (int b = 0; b < 3; ++b) {
    for (int d = 0; d < 3; ++d) {
      pivot[d + 3 * b] = tr.row[at(3, d, 3 * j + b)];
    }
  }
  std::vector<double> w, s, z;
  jacobi_svd(3, 3, pivot, 3, w, s, z);
  index_t r = 0;
  while (r < 3 && s[static_cast<std::size_t>(r)] > 1e-10 * s[0]) {
    ++r;
  }
  if (tr.result->low_rank.rank + r > rank_limit()) {
    tr.failed = true;
    tr.active = false;
    return;
  }
  tr.unew.assign(static_cast<std::size_t>(m_ * r), 0.0);
  std::vector<double> vnew(static_cast<std::size_t>(n_ * r), 0.0);
  for (index_t q = 0; q < r; ++q) {
    const double inv = 1.0 / s[static_cast<std::size_t>(q)];
    for (int b = 0; b < 3; ++b) {
      const double f = z[at(3, b, q)] * inv;
      for (index_t row = 0; row < m_; ++row) {
        tr.unew[at(m_, row, q)] += tr.column[at(m_, row, b)] * f;
      }
    }
    for (int d = 0; d < 3; ++d) {
      const double f = w[at(3, d, q)];
      for (index_t c = 0; c < n_; ++c) {
        vnew[at(n_, c, q)] += tr.row[at(3, d, c)] * f;
      }
    }
  }
  const double step = append(tr, tr.unew, vnew, r);
  tr.new_rank = r;
  if (step <= options_.eps * std::sqrt(tr.norm2)) tr.active = false;
}

// One scalar step: the scalar row of point i with the largest residual, rank 1; next is the
// row point of the unused scalar row with the largest entry of the new column.
void Cross::scalar_step(Track& tr, index_t i, index_t& next) {
  next = -1;
  int d_best = -1;
  index_t c_best = -1;
  double largest = 0.0;
  double norm2 = 0.0;  // of the scalar row holding the largest entry
  for (int d = 0; d < 3; ++d) {
    if (tr.row_used[static_cast<std::size_t>(3 * i + d)] != 0) {
      continue;
    }
    double row2 = 0.0;
    for (index_t c = 0; c < n_; ++c) {
      row2 += tr.row[at(3, d, c)] * tr.row[at(3, d, c)];
    }
    for (index_t c = 0; c < n_; ++c) {
      if (tr.column_used[static_cast<std::size_t>(c)] != 0) {
        continue;
      }
      const double x = std::abs(tr.row[at(3, d, c)]);
      if (x > largest) {
        largest = x;
        d_best = d;
        c_best = c;
        norm2 = row2;
      }
    }
  }
  const double threshold = options_.eps * std::sqrt(tr.norm2) / std::sqrt(static_cast<double>(m_));
  if (d_best < 0 || std::sqrt(norm2) <= threshold) {
    tr.active = false;
    return;
  }
  residual_column(tr, c_best / 3);
  tr.row_used[static_cast<std::size_t>(3 * i + d_best)] = 1;
  tr.column_used[static_cast<std::size_t>(c_best)] = 1;
  const int b = static_cast<int>(c_best % 3);
  const double pivot = tr.row[at(3, d_best, c_best)];
  if (tr.result->low_rank.rank + 1 > rank_limit()) {
    tr.failed = true;
    tr.active = false;
    return;
  }
  std::vector<double> unew(static_cast<std::size_t>(m_));
  std::vector<double> vnew(static_cast<std::size_t>(n_));
  for (index_t row = 0; row < m_; ++row) {
    unew[static_cast<std::size_t>(row)] = tr.column[at(m_, row, b)] / pivot;
  }
  for (index_t c = 0; c < n_; ++c) {
    vnew[static_cast<std::size_t>(c)] = tr.row[at(3, d_best, c)];
  }
  const double step = append(tr, unew, vnew, 1);
  if (step <= options_.eps * std::sqrt(tr.norm2)) {
    tr.active = false;
    return;
  }
  double best = -1.0;
  for (index_t row = 0; row < m_; ++row) {
    if (tr.row_used[static_cast<std::size_t>(row)] != 0) {
      continue;
    }
    const double x = std::abs(unew[static_cast<std::size_t>(row)]);
    if (x > best) {
      best = x;
      next = row / 3;
    }
  }
}

void Cross::run() {
  if (row_points_ == 0 || column_points_ == 0) {
    return;
  }
  index_t i = 0;
  take_row(i);
  for (Track& tr : tracks_) tr.active = true;  // the first row is always stepped on
  for (;;) {
    index_t next = -1;
    if (options_.pivoting == Pivoting::scalar && tracks_.size() == 1) {
      Track& tr = tracks_[0];
      if (tr.active) scalar_step(tr, i, next);
    } else {
      // Each active matrix steps on the row; the next row point has the largest share of the
      // new columns of the matrices still active, each relative to its matrix's norm.
      for (Track& tr : tracks_) {
        if (tr.active) block_step(tr, i);
      }
      double best = -1.0;
      for (index_t p = 0; p < row_points_; ++p) {
        if (row_point_used_[static_cast<std::size_t>(p)] != 0) {
          continue;
        }
        double t = 0.0;
        bool any = false;
        for (const Track& tr : tracks_) {
          if (!tr.active || tr.new_rank == 0 || !(tr.norm2 > 0.0)) continue;
          any = true;
          double share = 0.0;
          for (index_t q = 0; q < tr.new_rank; ++q) {
            for (int d = 0; d < 3; ++d) {
              const double x = tr.unew[at(m_, 3 * p + d, q)];
              share += x * x;
            }
          }
          t += tracks_.size() == 1 ? share : share / tr.norm2;
        }
        if (any && t > best) {
          best = t;
          next = p;
        }
      }
    }
    bool all_failed = true;
    bool any_active = false;
    for (const Track& tr : tracks_) {
      all_failed = all_failed && tr.failed;
      any_active = any_active || tr.active;
    }
    if (all_failed) {
      return;
    }
    if (!any_active || next < 0) {
      i = check_rows();
      if (i < 0) {
        return;
      }
      continue;  // the residual rows of i are in hand
    }
    i = next;
    take_row(i);
  }
}

// Recompresses a converged result, or stores it dense where that saves nothing.
void finish(AcaResult& result, const AcaOptions& options) {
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
}

// Runs the cross approximation of the source's matrices; those whose rank outgrew the limit
// are stored dense from one more call of the source.
void approximate(const Source& source,
                 std::span<const index_t> rows,
                 std::span<const index_t> cols,
                 const AcaOptions& options,
                 AcaResult* results) {
  if (!(options.eps > 0.0)) {
    throw std::invalid_argument("adaptive cross approximation: the tolerance must be positive");
  }
  const int count = source.matrices();
  Cross cross(source, rows, cols, options, results);
  cross.run();
  double entries =
      9.0 * (static_cast<double>(cross.rows_evaluated()) * static_cast<double>(cols.size()) +
             static_cast<double>(cross.columns_evaluated()) * static_cast<double>(rows.size()));
  bool any_failed = false;
  for (int t = 0; t < count; ++t) any_failed = any_failed || cross.failed(t);
  std::vector<double> dense[2];
  if (any_failed) {
    double* out[2] = {nullptr, nullptr};
    for (int t = 0; t < count; ++t) {
      dense[t].assign(9 * rows.size() * cols.size(), 0.0);
      out[t] = dense[t].data();
    }
    source.dense(rows, cols, out);
    entries += 9.0 * static_cast<double>(rows.size()) * static_cast<double>(cols.size());
  }
  for (int t = 0; t < count; ++t) {
    AcaResult& r = results[t];
    r.rows_evaluated = cross.rows_evaluated();
    r.columns_evaluated = cross.columns_evaluated();
    r.entries_evaluated = entries;
    if (cross.failed(t)) {
      r.dense = true;
      r.low_rank = LowRank{};
      r.dense_entries = std::move(dense[t]);
    } else {
      finish(r, options);
    }
  }
}

}  // namespace

AcaResult aca(const EntryGenerator& generator,
              std::span<const index_t> rows,
              std::span<const index_t> cols,
              const AcaOptions& options) {
  AcaResult result;
  approximate(SingleSource(generator), rows, cols, options, &result);
  return result;
}

std::array<AcaResult, 2> aca_pair(const PairedEntryGenerator& generator,
                                  std::span<const index_t> rows,
                                  std::span<const index_t> cols,
                                  const AcaOptions& options) {
  AcaOptions o = options;
  o.pivoting = Pivoting::block;
  std::array<AcaResult, 2> results;
  approximate(PairSource(generator), rows, cols, o, results.data());
  return results;
}

}  // namespace bem::hmatrix
