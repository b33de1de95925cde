// bemrun-mpi: rigidez of a Gmsh or model data file's mesh computed by all processes of an MPI job,
// as the library named on the command line computes it, written as a .npy file.
#include <mpi.h>

#include <array>
#include <cstdio>
#include <exception>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "hostlib/check_report.h"
#include "hostlib/checks.h"
#include "hostlib/hmatrix_route.h"
#include "hostlib/library_registry.h"
#include "hostlib/mesh_input.h"
#include "hostlib/output_file.h"
#include "hostlib/result_files.h"
#include "hostlib/rigid_body.h"
#include "tools/bemrun-mpi/arguments.h"
#include "tools/bemrun-mpi/distributed_path.h"

namespace {

using bemrun_mpi::Arguments;
using bemrun_mpi::ProcessGrid;

struct PeakMemory {
  double largest = 0.0, smallest = 0.0;
  int largest_rank = 0;
};

PeakMemory gather_peak_memory(const ProcessGrid& grid) {
  const double mine = bemrun_mpi::peak_memory_bytes();
  std::vector<double> all(static_cast<std::size_t>(grid.size));
  MPI_Gather(&mine, 1, MPI_DOUBLE, all.data(), 1, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  PeakMemory peak{all[0], all[0], 0};
  for (int r = 1; r < grid.size; ++r) {
    const double m = all[static_cast<std::size_t>(r)];
    if (m > peak.largest) peak = {m, peak.smallest, r};
    if (m < peak.smallest) peak.smallest = m;
  }
  return peak;
}

template <class Traits>
void run(const ProcessGrid& grid, const Arguments& arguments) {
  const hostlib::Options& options = arguments.options;
  hostlib::LoadedMesh loaded;
  bemrun_mpi::rank0_first(grid,
                          [&] { loaded = hostlib::load_mesh(options.model, options.physical); });
  const hostlib::Mesh& mesh = loaded.mesh;
  // Without the matrix (--no-matrix, -o /dev/null) no .npy file is reserved or written.
  const std::filesystem::path output =
      options.no_matrix ? std::filesystem::path() : options.output_path();
  // Every output is checked before the work, so that a long job does not end in a refusal. All
  // are written under temporary names and put in place together by rank 0 at the end, so a job
  // that fails leaves the earlier files as they were.
  hostlib::OutputSet outputs(options.force);
  std::filesystem::path temporary;
  if (grid.root()) {
    hostlib::check_run_outputs(options);
    if (!output.empty()) temporary = outputs.reserve(output);
  }
  bem::Problem p;
  const double base = bemrun_mpi::load_checked_problem<Traits>(grid, mesh, options, p);
  const hostlib::LibraryInfo& library = hostlib::library_of<Traits>();
  if (grid.root()) hostlib::print_mesh_notes("bemrun-mpi", loaded, library);
  // The rigid body's stiffness needs only rigidez T, T the six rigid motions, and the checks
  // only a few more products and the largest absolute row sum.
  std::vector<std::vector<double>> vectors;
  if (options.about) {
    for (int j = 0; j < 6; ++j) vectors.push_back(hostlib::rigid_motion(mesh, *options.about, j));
  }
  const std::size_t first_check = vectors.size();
  if (options.check) {
    for (std::vector<double>& u : hostlib::check_vectors(mesh)) vectors.push_back(std::move(u));
  }
  bemrun_mpi::Progress progress(grid.root() && !options.quiet);
  const double start = MPI_Wtime();
  bemrun_mpi::ResultFigures figures = bemrun_mpi::distributed_element_path<Traits>(
      grid, p, base, output, temporary, vectors, options.check, progress);
  const double seconds = MPI_Wtime() - start;
  const PeakMemory peak = gather_peak_memory(grid);
  if (!grid.root()) return;
  hostlib::RunSummary summary =
      hostlib::summary_of(options, mesh, library, options.library, p.fator, seconds);
  summary.library_note = " (built in)";
  const double mib = 1024.0 * 1024.0;
  char text[160];
  std::snprintf(text, sizeof text, "%d (grid %d x %d, blocks of %d)", grid.size, grid.nprow,
                grid.npcol, bemrun_mpi::kBlock);
  summary.setup_lines.push_back({"processes", text});
  std::snprintf(text, sizeof text, "%.1f MiB per process at most (rank %d), %.1f MiB at least",
                peak.largest / mib, peak.largest_rank, peak.smallest / mib);
  summary.measured_lines.push_back({"peak memory", text});
  hostlib::print_summary(stdout, summary);
  std::optional<hostlib::RigidBodyStiffness> rigid;
  if (options.about) {
    std::array<std::vector<double>, 6> columns;
    for (std::size_t j = 0; j < 6; ++j) columns[j] = std::move(figures.products[j]);
    rigid = hostlib::rigid_body_from_forces(mesh, *options.about, std::move(columns));
    hostlib::print_rigid_body(stdout, *rigid, options.emod_given);
    // The .vtu's contact tractions on rank 0, as bemrun's (the sparse mtrans, cheap).
    if (options.vtk) hostlib::add_contact_tractions(*rigid, mesh, options, library);
  }
  if (options.check) {
    hostlib::CheckProducts products;
    products.products.assign(std::make_move_iterator(figures.products.begin() +
                                                     static_cast<std::ptrdiff_t>(first_check)),
                             std::make_move_iterator(figures.products.end()));
    products.max_row_sum = figures.max_row_sum;
    hostlib::print_checks(stdout, mesh, p.opcao, options.emod, options.pois, library, products);
  }
  summary.rigid_body = rigid ? &*rigid : nullptr;
  hostlib::write_side_outputs(outputs, options.json, options.vtk, mesh, summary);
  outputs.place_all();
  hostlib::print_outputs(options, static_cast<long long>(p.ngl));
}

void dispatch(const ProcessGrid& grid, const Arguments& arguments) {
  hostlib::visit_traits(*arguments.library, [&]<class Traits>(std::type_identity<Traits>) {
    run<Traits>(grid, arguments);
  });
}

}  // namespace

int main(int argc, char** argv) {
  bemrun_mpi::start_job(&argc, &argv);
  ProcessGrid grid = bemrun_mpi::make_grid();
  Arguments arguments;
  try {
    arguments = bemrun_mpi::parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const hostlib::UsageError& error) {
    if (grid.root()) {
      std::fprintf(stderr, "bemrun-mpi: %s\n(bemrun-mpi --help shows the usage)\n", error.what());
    }
    MPI_Barrier(MPI_COMM_WORLD);  // every process parses the same arguments
    bemrun_mpi::release_grid(grid);
    bemrun_mpi::finish_job();
    return 2;
  }
  if (arguments.options.help) {
    if (grid.root()) std::fputs(bemrun_mpi::usage_text().c_str(), stdout);
  } else if (arguments.options.version) {
    if (grid.root()) std::printf("bemrun-mpi %s\n", VELDRA_VERSION);
  } else {
    try {
      dispatch(grid, arguments);
    } catch (const std::bad_alloc&) {
      bemrun_mpi::abort_job(grid,
                            "not enough memory for the matrices of " + arguments.options.model);
    } catch (const std::exception& error) {
      bemrun_mpi::abort_job(grid, error.what());
    }
  }
  bemrun_mpi::release_grid(grid);
  bemrun_mpi::finish_job();
  return 0;
}
