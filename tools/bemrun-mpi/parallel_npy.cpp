#include "tools/bemrun-mpi/parallel_npy.h"

#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "hostlib/npy.h"
#include "tools/bemrun-mpi/scalapack.h"

namespace bemrun_mpi {
namespace {

namespace fs = std::filesystem;

// Collective: when some process has a `reason`, the lowest such process reports it, naming the
// output, removes the unfinished file, and the job ends with status 1.
void stop_on_failure(const ProcessGrid& grid,
                     const std::string& reason,
                     const fs::path& output,
                     const fs::path& temporary) {
  stop_unless_all(grid, reason.empty(), [&] {
    const std::string message = output.string() + ": " + reason;
    if (grid.size > 1) {
      std::fprintf(stderr, "bemrun-mpi: rank %d: %s\n", grid.rank, message.c_str());
    } else {
      std::fprintf(stderr, "bemrun-mpi: %s\n", message.c_str());
    }
    std::error_code ignored;
    fs::remove(temporary, ignored);
  });
}

std::string mpi_error(int code) {
  char text[MPI_MAX_ERROR_STRING];
  int length = 0;
  MPI_Error_string(code, text, &length);
  return std::string(text, static_cast<std::size_t>(length));
}

// Why a write of `expected` items of `type` fell short, or "" when it wrote them all: MPI-IO
// may return success for a write that the file system cut short.
std::string short_write(int code, MPI_Status& status, MPI_Datatype type, int expected) {
  if (code != MPI_SUCCESS) return "cannot write the output file: " + mpi_error(code);
  int written = 0;
  MPI_Get_count(&status, type, &written);
  if (written == expected) return "";
  return "cannot write the output file: only " + std::to_string(written) + " of " +
         std::to_string(expected) + " items were written (is the disk full?)";
}

// Creates `temporary` with its final size in blocks of its own, so that a disk too small for it
// is found, with the system's reason, before any process writes; "" when done.
std::string create_at_full_size(const fs::path& temporary, MPI_Offset bytes) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::string("cannot create the output file: ") + std::strerror(errno);
  int error = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
  // A file system that cannot reserve space: the writes and the size are checked instead.
  if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) error = 0;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return "";
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return std::string("cannot write the output file: ") + std::strerror(error);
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
                          const fs::path& output,
                          const fs::path& temporary,
                          const DistributedMatrix& a,
                          const std::function<index_t(index_t)>& file_row,
                          const std::function<index_t(index_t)>& file_col) {
  std::string name = temporary.string();
  int length = static_cast<int>(name.size());
  MPI_Bcast(&length, 1, MPI_INT, 0, MPI_COMM_WORLD);
  name.resize(static_cast<std::size_t>(length));
  MPI_Bcast(name.data(), length, MPI_CHAR, 0, MPI_COMM_WORLD);
  const fs::path file_name = name;

  const int n = a.rows();
  const std::string header =
      hostlib::npy_header(static_cast<std::size_t>(n), static_cast<std::size_t>(n));
  const MPI_Offset bytes = static_cast<MPI_Offset>(header.size()) +
                           static_cast<MPI_Offset>(n) * static_cast<MPI_Offset>(n) * 8;
  stop_on_failure(grid, grid.root() ? create_at_full_size(file_name, bytes) : std::string(), output,
                  file_name);

  MPI_File file;
  int code = MPI_File_open(MPI_COMM_WORLD, name.c_str(), MPI_MODE_WRONLY, MPI_INFO_NULL, &file);
  stop_on_failure(grid,
                  code == MPI_SUCCESS ? "" : "cannot open the output file: " + mpi_error(code),
                  output, file_name);
  std::string reason;
  if (grid.root()) {
    MPI_Status status;
    code = MPI_File_write_at(file, 0, header.data(), static_cast<int>(header.size()), MPI_BYTE,
                             &status);
    reason = short_write(code, status, MPI_BYTE, static_cast<int>(header.size()));
  }
  stop_on_failure(grid, reason, output, file_name);

  ProcessGrid line = make_line_grid();
  {
    ColumnPanels panels(line, n);
    for (int first = 0; first < n; first += kBlock * line.size) {
      const int width = panels.fetch(grid, a, first);
      int count = 0;
      MPI_Datatype view = panels.pack(first, width, file_row, file_col, count);
      code = MPI_File_set_view(file, static_cast<MPI_Offset>(header.size()), MPI_DOUBLE,
                               count > 0 ? view : MPI_DOUBLE, "native", MPI_INFO_NULL);
      stop_on_failure(grid,
                      code == MPI_SUCCESS ? "" : "cannot write the output file: " + mpi_error(code),
                      output, file_name);
      MPI_Status status;
      code = MPI_File_write_all(file, panels.buffer(), count, MPI_DOUBLE, &status);
      stop_on_failure(grid, short_write(code, status, MPI_DOUBLE, count), output, file_name);
      MPI_Type_free(&view);
    }
  }
  release_grid(line);
  code = MPI_File_sync(file);
  stop_on_failure(grid,
                  code == MPI_SUCCESS ? "" : "cannot write the output file: " + mpi_error(code),
                  output, file_name);
  code = MPI_File_close(&file);
  stop_on_failure(grid,
                  code == MPI_SUCCESS ? "" : "cannot close the output file: " + mpi_error(code),
                  output, file_name);

  // A write that failed past the last one that succeeded leaves the file short.
  reason.clear();
  if (grid.root()) {
    std::error_code ec;
    const auto size = fs::file_size(file_name, ec);
    if (ec) {
      reason = "cannot inspect the written file: " + ec.message();
    } else if (static_cast<MPI_Offset>(size) != bytes) {
      reason = "cannot write the output file: it holds " + std::to_string(size) + " of " +
               std::to_string(bytes) + " bytes (is the disk full?)";
    }
  }
  stop_on_failure(grid, reason, output, file_name);
}

}  // namespace bemrun_mpi
