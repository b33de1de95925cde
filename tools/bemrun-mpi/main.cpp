// bemrun-mpi: rigidez of a model data file's mesh computed by all processes of an MPI job, as
// the library named on the command line computes it, written as a .npy file.
#include <mpi.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "libs/bemdeep/traits.h"
#include "libs/bemfull/traits.h"
#include "libs/bemsurf/traits.h"
#include "tools/bemrun-mpi/arguments.h"
#include "tools/bemrun-mpi/distributed_path.h"
#include "tools/bemrun/npy.h"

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
  const bemrun::Options& options = arguments.options;
  bemrun::Mesh mesh;
  bemrun_mpi::rank0_first(grid, [&] { mesh = bemrun::read_model_file(options.model); });
  const std::filesystem::path output = options.output_path();
  if (grid.root()) bemrun::check_writable(output);
  bem::Problem p;
  const double base = bemrun_mpi::load_checked_problem<Traits>(grid, mesh, options, p);
  bemrun_mpi::Progress progress(grid.root());
  const double start = MPI_Wtime();
  bemrun_mpi::distributed_element_path<Traits>(grid, p, base, output, progress);
  const double seconds = MPI_Wtime() - start;
  const PeakMemory peak = gather_peak_memory(grid);
  if (!grid.root()) return;
  const double mib = 1024.0 * 1024.0;
  std::printf("library            : %s (built in)\n", options.library.c_str());
  std::printf("function           : %s\n", Traits::routine);
  std::printf("points             : %d (boundary %d, internal 0)\n", mesh.npt(), mesh.npt());
  std::printf("elements           : %d\n", mesh.nelem());
  std::printf("degrees of freedom : %lld\n", static_cast<long long>(p.ngl));
  std::printf("opcao              : %d\n", p.opcao);
  std::printf("fator (after call) : %.15g\n", p.fator);
  std::printf("emod, pois         : %.15g, %.15g\n", options.emod, options.pois);
  std::printf("processes          : %d (grid %d x %d, blocks of %d)\n", grid.size, grid.nprow,
              grid.npcol, bemrun_mpi::kBlock);
  std::printf("call time          : %.3f s\n", seconds);
  std::printf("peak memory        : %.1f MiB per process at most (rank %d), %.1f MiB at least\n",
              peak.largest / mib, peak.largest_rank, peak.smallest / mib);
  std::printf("output             : %s (%lld x %lld, float64, Fortran order)\n",
              output.string().c_str(), static_cast<long long>(p.ngl),
              static_cast<long long>(p.ngl));
}

void dispatch(const ProcessGrid& grid, const Arguments& arguments) {
  switch (arguments.library) {
    case bemrun_mpi::Library::bemfull:
      run<bem::KelvinTraits>(grid, arguments);
      break;
    case bemrun_mpi::Library::bemdeep:
      run<bem::MindlinTraits>(grid, arguments);
      break;
    case bemrun_mpi::Library::bemsurf:
      run<bem::BoussinesqCerrutiTraits>(grid, arguments);
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bemrun_mpi::start_job(&argc, &argv);
  ProcessGrid grid = bemrun_mpi::make_grid();
  Arguments arguments;
  try {
    arguments = bemrun_mpi::parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const bemrun::UsageError& error) {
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
