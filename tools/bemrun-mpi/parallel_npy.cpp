#include "tools/bemrun-mpi/parallel_npy.h"

#include <mpi.h>

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/bemrun-mpi/scalapack.h"
#include "tools/bemrun/npy.h"
#include "tools/bemrun/output_file.h"

namespace bemrun_mpi {
namespace {

void check(const ProcessGrid& grid, int code, const std::string& what, const std::string& file) {
  int failed = code == MPI_SUCCESS ? 0 : 1, any = 0;
  MPI_Allreduce(&failed, &any, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  if (any == 0) return;
  stop_unless_all(grid, failed == 0, [&] {
    char text[MPI_MAX_ERROR_STRING];
    int length = 0;
    MPI_Error_string(code, text, &length);
    std::fprintf(stderr, "bemrun-mpi: rank %d: cannot %s %s: %.*s\n", grid.rank, what.c_str(),
                 file.c_str(), length, text);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  });
}

// A column panel of the matrix held in whole columns, one column block per process, and the
// file view of its columns.
class ColumnPanels {
 public:
  ColumnPanels(const ProcessGrid& line, int n)
      : n_(n), width_(std::min(n, kBlock * line.size)), panel_(line, n, width_, "rigidez panel") {
    buffer_.resize(static_cast<std::size_t>(std::max<index_t>(1, n_ * panel_.col_axis().count())));
  }

  // Copies columns first .. first + width - 1 of a (on `grid`) into the panel.
  int fetch(const ProcessGrid& grid, const DistributedMatrix& a, int first) {
    const int width = std::min(width_, n_ - first), one = 1, column = first + 1;
    pdgemr2d_(&n_, &width, a.data(), &one, &column, a.desc(), panel_.data(), &one, &one,
              panel_.desc(), &grid.context);
    return width;
  }

  // The held columns of the panel's first `width`, each put in file row order in the buffer,
  // in increasing file column; returns the file type that places them.
  MPI_Datatype pack(int first,
                    int width,
                    const std::function<index_t(index_t)>& file_row,
                    const std::function<index_t(index_t)>& file_col,
                    int& count) {
    std::vector<std::pair<index_t, index_t>> columns;
    for (index_t lc = 0; lc < panel_.col_axis().count(); ++lc) {
      const index_t c = panel_.col_axis().global(lc);
      if (c < width) columns.emplace_back(file_col(first + c), lc);
    }
    std::sort(columns.begin(), columns.end());
    std::vector<MPI_Aint> places;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const double* from = panel_.data() + columns[k].second * panel_.ld();
      double* to = buffer_.data() + static_cast<index_t>(k) * n_;
      for (index_t r = 0; r < n_; ++r) to[file_row(r)] = from[r];
      places.push_back(static_cast<MPI_Aint>(columns[k].first) * n_ * 8);
    }
    count = static_cast<int>(columns.size()) * n_;
    MPI_Datatype column = MPI_DATATYPE_NULL, view = MPI_DATATYPE_NULL;
    MPI_Type_contiguous(n_, MPI_DOUBLE, &column);
    MPI_Type_create_hindexed_block(static_cast<int>(places.size()), 1, places.data(), column,
                                   &view);
    MPI_Type_commit(&view);
    MPI_Type_free(&column);
    return view;
  }

  const double* buffer() const { return buffer_.data(); }

 private:
  int n_, width_;
  DistributedMatrix panel_;
  std::vector<double> buffer_;
};

}  // namespace

void write_npy_collective(const ProcessGrid& grid,
                          const std::filesystem::path& path,
                          bool force,
                          const DistributedMatrix& a,
                          const std::function<index_t(index_t)>& file_row,
                          const std::function<index_t(index_t)>& file_col) {
  // Rank 0 names the temporary file beside the output's target, as bemrun's outputs are named.
  std::string name;
  if (grid.root()) name = bemrun::temporary_output(path).string();
  int length = static_cast<int>(name.size());
  MPI_Bcast(&length, 1, MPI_INT, 0, MPI_COMM_WORLD);
  name.resize(static_cast<std::size_t>(length));
  MPI_Bcast(name.data(), length, MPI_CHAR, 0, MPI_COMM_WORLD);
  const std::filesystem::path temporary = name;

  MPI_File file;
  check(grid,
        MPI_File_open(MPI_COMM_WORLD, name.c_str(), MPI_MODE_CREATE | MPI_MODE_WRONLY,
                      MPI_INFO_NULL, &file),
        "create", name);
  const int n = a.rows();
  const std::string header =
      bemrun::npy_header(static_cast<std::size_t>(n), static_cast<std::size_t>(n));
  int code = MPI_SUCCESS;
  if (grid.root()) {
    code = MPI_File_write_at(file, 0, header.data(), static_cast<int>(header.size()), MPI_BYTE,
                             MPI_STATUS_IGNORE);
  }
  check(grid, code, "write the header of", name);

  ProcessGrid line = make_line_grid();
  {
    ColumnPanels panels(line, n);
    for (int first = 0; first < n; first += kBlock * line.size) {
      const int width = panels.fetch(grid, a, first);
      int count = 0;
      MPI_Datatype view = panels.pack(first, width, file_row, file_col, count);
      check(grid,
            MPI_File_set_view(file, static_cast<MPI_Offset>(header.size()), MPI_DOUBLE,
                              count > 0 ? view : MPI_DOUBLE, "native", MPI_INFO_NULL),
            "set the view of", name);
      check(grid, MPI_File_write_all(file, panels.buffer(), count, MPI_DOUBLE, MPI_STATUS_IGNORE),
            "write", name);
      MPI_Type_free(&view);
    }
  }
  release_grid(line);
  check(grid, MPI_File_close(&file), "close", name);

  if (grid.root()) {
    try {
      bemrun::place_output(temporary, path, force);
    } catch (const std::exception& error) {
      abort_job(grid, error.what());
    }
  }
  MPI_Barrier(MPI_COMM_WORLD);
}

}  // namespace bemrun_mpi
