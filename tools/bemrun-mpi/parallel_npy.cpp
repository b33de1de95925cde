#include "tools/bemrun-mpi/parallel_npy.h"

#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/bemrun/npy.h"

namespace bemrun_mpi {
namespace {

// Columns packed and written per collective call.
constexpr index_t kColumnsPerWrite = 64;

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

// Local indices 0 .. count - 1 sorted by their place in the file, with those places.
std::vector<std::pair<index_t, index_t>> in_file_order(
    const bem::CyclicAxis& axis, const std::function<index_t(index_t)>& to_file) {
  std::vector<std::pair<index_t, index_t>> places;
  for (index_t l = 0; l < axis.count(); ++l) places.emplace_back(to_file(axis.global(l)), l);
  std::sort(places.begin(), places.end());
  return places;
}

// The file type of this process's entries: its held rows of each of its held columns, both in
// increasing file order (a file view must not go back). `rows` and `cols` receive the local
// indices in that order.
MPI_Datatype held_entries_type(const DistributedMatrix& a,
                               const std::function<index_t(index_t)>& file_row,
                               const std::function<index_t(index_t)>& file_col,
                               std::vector<index_t>& rows,
                               std::vector<index_t>& cols) {
  const index_t mloc = a.row_axis().count(), nloc = a.col_axis().count(), n = a.rows();
  std::vector<int> displacements;
  rows.clear();
  for (const auto& [r, lr] : in_file_order(a.row_axis(), file_row)) {
    displacements.push_back(static_cast<int>(r));
    rows.push_back(lr);
  }
  MPI_Datatype column = MPI_DATATYPE_NULL, column_extent = MPI_DATATYPE_NULL,
               all = MPI_DATATYPE_NULL;
  MPI_Type_create_indexed_block(static_cast<int>(mloc), 1, displacements.data(), MPI_DOUBLE,
                                &column);
  MPI_Type_create_resized(column, 0, static_cast<MPI_Aint>(n) * 8, &column_extent);
  std::vector<MPI_Aint> columns;
  cols.clear();
  for (const auto& [c, lc] : in_file_order(a.col_axis(), file_col)) {
    columns.push_back(static_cast<MPI_Aint>(c) * n * 8);
    cols.push_back(lc);
  }
  MPI_Type_create_hindexed_block(static_cast<int>(nloc), 1, columns.data(), column_extent, &all);
  MPI_Type_commit(&all);
  MPI_Type_free(&column);
  MPI_Type_free(&column_extent);
  return all;
}

}  // namespace

void write_npy_collective(const ProcessGrid& grid,
                          const std::filesystem::path& path,
                          const DistributedMatrix& a,
                          const std::function<index_t(index_t)>& file_row,
                          const std::function<index_t(index_t)>& file_col) {
  int pid = static_cast<int>(getpid());
  MPI_Bcast(&pid, 1, MPI_INT, 0, MPI_COMM_WORLD);
  std::filesystem::path temporary = path;
  temporary += ".writing-" + std::to_string(pid);
  const std::string name = temporary.string();

  MPI_File file;
  check(grid,
        MPI_File_open(MPI_COMM_WORLD, name.c_str(), MPI_MODE_CREATE | MPI_MODE_WRONLY,
                      MPI_INFO_NULL, &file),
        "create", name);
  const auto n = static_cast<std::size_t>(a.rows());
  const std::string header = bemrun::npy_header(n, n);
  int code = MPI_SUCCESS;
  if (grid.root()) {
    code = MPI_File_write_at(file, 0, header.data(), static_cast<int>(header.size()), MPI_BYTE,
                             MPI_STATUS_IGNORE);
  }
  check(grid, code, "write the header of", name);

  const index_t mloc = a.row_axis().count(), nloc = a.col_axis().count();
  std::vector<index_t> rows, cols;
  MPI_Datatype held = held_entries_type(a, file_row, file_col, rows, cols);
  const bool empty = mloc == 0 || nloc == 0;
  check(grid,
        MPI_File_set_view(file, static_cast<MPI_Offset>(header.size()), MPI_DOUBLE,
                          empty ? MPI_DOUBLE : held, "native", MPI_INFO_NULL),
        "set the view of", name);

  long long mine = (nloc + kColumnsPerWrite - 1) / kColumnsPerWrite, calls = 0;
  MPI_Allreduce(&mine, &calls, 1, MPI_LONG_LONG, MPI_MAX, MPI_COMM_WORLD);
  std::vector<double> buffer(
      static_cast<std::size_t>(std::max<index_t>(1, mloc * kColumnsPerWrite)));
  for (long long call = 0; call < calls; ++call) {
    const index_t first = call * kColumnsPerWrite;
    const index_t count = empty ? 0 : std::clamp<index_t>(nloc - first, 0, kColumnsPerWrite);
    for (index_t c = 0; c < count; ++c) {
      const double* column = a.data() + cols[static_cast<std::size_t>(first + c)] * a.ld();
      for (index_t k = 0; k < mloc; ++k) {
        buffer[static_cast<std::size_t>(c * mloc + k)] = column[rows[static_cast<std::size_t>(k)]];
      }
    }
    code = MPI_File_write_all(file, buffer.data(), static_cast<int>(count * mloc), MPI_DOUBLE,
                              MPI_STATUS_IGNORE);
    check(grid, code, "write", name);
  }
  MPI_Type_free(&held);
  check(grid, MPI_File_close(&file), "close", name);

  if (grid.root()) {
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
      std::filesystem::remove(temporary, error);
      abort_job(grid, "cannot write " + path.string() +
                          ": the finished file could not be "
                          "renamed onto it");
    }
  }
  MPI_Barrier(MPI_COMM_WORLD);
}

}  // namespace bemrun_mpi
