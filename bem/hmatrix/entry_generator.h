// The entries an H-matrix is built from: a matrix of 3 x 3 blocks, one block row for each row
// point (a source point) and one block column for each column point (an unknown's point).
#pragma once

#include <span>

#include "../matrix.h"

namespace bem::hmatrix {

// Point indices count from 0 in the caller's numbering. All outputs are column-major.
// The functions are called concurrently from several threads on one object: they must be
// thread-safe and give the same values whatever the calling thread.
class EntryGenerator {
 public:
  virtual ~EntryGenerator() = default;

  virtual index_t row_points() const = 0;
  virtual index_t column_points() const = 0;

  // The 3 rows of row point i against the column points cols: out is 3 x 3|cols|, leading
  // dimension 3, column 3c + b holding direction b of column point cols[c].
  virtual void row_block(index_t i, std::span<const index_t> cols, double* out) const = 0;

  // The 3 columns of column point j against the row points rows: out is 3|rows| x 3, leading
  // dimension 3|rows|, row 3r + a holding direction a of row point rows[r].
  virtual void column_block(index_t j, std::span<const index_t> rows, double* out) const = 0;

  // The whole block rows x cols: out is 3|rows| x 3|cols|, leading dimension 3|rows|. The
  // default fills it column block by column block.
  virtual void dense_block(std::span<const index_t> rows,
                           std::span<const index_t> cols,
                           double* out) const;
};

// Two matrices of the same points whose entries come from one computation (g and h from one
// element integration): every call gives the same block of both. Thread-safe as above.
class PairedEntryGenerator {
 public:
  virtual ~PairedEntryGenerator() = default;

  virtual index_t row_points() const = 0;
  virtual index_t column_points() const = 0;

  // As EntryGenerator's, into `first` and `second` (same shapes and leading dimensions).
  virtual void row_block(index_t i,
                         std::span<const index_t> cols,
                         double* first,
                         double* second) const = 0;
  virtual void column_block(index_t j,
                            std::span<const index_t> rows,
                            double* first,
                            double* second) const = 0;
  virtual void dense_block(std::span<const index_t> rows,
                           std::span<const index_t> cols,
                           double* first,
                           double* second) const = 0;
};

}  // namespace bem::hmatrix
